// rundown-server: the daily run's scoreboard. It answers the game's
// submissions at once, keeps them in SQLite (a file in its data folder) or in
// PostgreSQL (--db postgresql://...), plays each run again with its own
// build of the game, headless, and ranks the distance the replay reaches.
// It listens on 127.0.0.1; TLS and a public address come from a reverse proxy.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "daily_rules.h"
#include "log.h"
#include "platform/app.h"
#include "platform/log.h"
#include "service.h"
#include "store.h"
#include "verify.h"

namespace fs = std::filesystem;
using namespace rundown::server;

namespace {

// A variable that is set but empty counts as unset. With HOME=/home/a and no XDG_DATA_HOME the
// result is /home/a/.local/share/rundown-server; with neither, a folder relative to the working
// directory.
std::string defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/rundown-server";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/rundown-server";
    return "rundown-server-data";
}

// Gives a name like box-4211-ab12cd: the process id tells servers on one host apart, and six
// characters of a fresh run id guard against a process id used again. The last byte of the buffer
// stays zero, so a cut host name still ends.
std::string workerName() {
    char host[256] = {0};
    gethostname(host, sizeof host - 1);
    return std::string(host) + "-" + std::to_string(getpid()) + "-" + newRunId().substr(0, 6);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"The daily run's scoreboard: every run is played again before it is ranked"};
    std::string host = "127.0.0.1", dataDir, db, assets, gameUrl, publicUrl;
    int port = 8787;
    double requestsPerMinute = 300, submitsPerMinute = 12;
    bool trustProxy = false, noVerify = false;
    int daysBack = 7;
    cli.add_option("--host", host, "The address to listen on (default 127.0.0.1; a reverse proxy faces the world)");
    cli.add_option("--port", port, "The port to listen on (default 8787; 0 picks a free one and prints it)")
        ->check(CLI::Range(0, 65535));
    cli.add_option("--data-dir", dataDir, "Where the SQLite database lives");
    cli.add_option("--db", db, "postgresql://... to keep the runs in PostgreSQL, shared by several servers");
    cli.add_option("--assets", assets, "The game's data (default: the build's or the install's)");
    cli.add_option("--game-url", gameUrl, "Where the browser build is served, for the page's links to watch a run");
    cli.add_option("--public-url", publicUrl, "The address players reach this server at (default: the Host asked for)");
    cli.add_option("--rate-limit", requestsPerMinute, "Requests a minute from one address (0: no limit)")
        ->check(CLI::Range(0.0, 1e9));
    cli.add_option("--submit-limit", submitsPerMinute, "Runs submitted a minute from one address (0: no limit)")
        ->check(CLI::Range(0.0, 1e9));
    cli.add_flag("--trust-proxy", trustProxy, "Take the caller's address from X-Forwarded-For (behind a proxy only)");
    cli.add_option("--days-back", daysBack, "How many days back a run is still taken")->check(CLI::Range(0, 366));
    cli.add_flag("--no-verify", noVerify, "Answer requests only; other servers on the same database verify");
    // Returns from main here on --help or a bad option, before any folder or database is touched.
    CLI11_PARSE(cli, argc, argv);

    if (dataDir.empty()) dataDir = defaultDataDir();
    if (assets.empty()) assets = rd::defaultAssetsDir();
    std::error_code ec;
    // A folder that already exists is no error. The folder is made even when --db keeps the runs
    // elsewhere.
    fs::create_directories(dataDir, ec);
    if (ec) {
        std::fprintf(stderr, "rundown-server: cannot make %s: %s\n", dataDir.c_str(), ec.message().c_str());
        return 1;
    }
    const std::string where = db.empty() ? dataDir + "/scores.sqlite" : db;

    // Signals go to one thread that waits for them; every other thread blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // A new thread inherits the mask of the one that starts it, so this must come before any
    // thread is started; one left unblocked could take the signal and end the process without the
    // orderly stop below.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the caller has closed then gives an error instead of killing the
    // process.
    signal(SIGPIPE, SIG_IGN);

    // The request handlers use front and the verifier thread uses back, so the two never share a
    // store object. With --no-verify back stays null, which later means no verifier thread.
    std::unique_ptr<Store> front, back;
    try {
        front = openStore(where);
        if (!noVerify) back = openStore(where);
    } catch (const StoreError& e) {
        std::fprintf(stderr, "rundown-server: %s\n", e.what());
        return 1;
    }
    // The engine's own log lines (a replay's) stay out of the server's.
    rd::Log::setEcho(false);

    ServiceConfig config;
    config.requestsPerMinute = requestsPerMinute;
    config.submitsPerMinute = submitsPerMinute;
    config.trustProxy = trustProxy;
    config.gameUrl = gameUrl;
    config.publicUrl = publicUrl;
    // The function itself is handed over, not today's number, so a server that runs past midnight
    // UTC can follow the day.
    config.today = utcToday;
    Service service(*front, config);
    httplib::Server server;
    service.install(server);

    std::atomic<bool> stopping{false};
    std::mutex waitMutex;
    std::condition_variable wake;
    std::thread verifier;
    if (back) {
        verifier = std::thread([&] {
            VerifyConfig vc;
            vc.assetsDir = assets;
            vc.daysBack = daysBack;
            vc.dayOf = dailyDayOf;
            Verifier v(vc);
            const std::string worker = workerName();
            const VerifyFn verify = [&](const Job& job) {
                // The day is asked for again at each run, so the span of days still taken moves on
                // while the server runs.
                Verdict verdict = v.verify(job.recording, utcToday());
                logLine("run " + job.id +
                        (verdict.ranked ? " ranked at " + std::to_string(verdict.distance)
                                        : " refused: " + verdict.reason));
                return verdict;
            };
            // Remembers an outage between rounds, so the log gets one line when it begins and one
            // when it ends, not one a second.
            bool failing = false;
            while (!stopping) {
                std::chrono::milliseconds pause(0);
                try {
                    // After a round that did work the pause stays zero and the next begins at
                    // once; only a round that found none waits 50 ms.
                    if (!back->verifyOne(worker, verify)) pause = std::chrono::milliseconds(50);
                    if (failing) logLine("store: answering again");
                    failing = false;
                } catch (const std::exception& e) {
                    if (!failing) logLine(std::string("store: ") + e.what() + "; trying again every second");
                    failing = true;
                    pause = std::chrono::milliseconds(1000);
                }
                if (pause.count() > 0) {
                    std::unique_lock<std::mutex> lock(waitMutex);
                    // The predicate ends the wait early on shutdown and sends a spurious wakeup
                    // back to waiting. As the wait is timed, stopping is looked at again after at
                    // most the pause.
                    wake.wait_for(lock, pause, [&] { return stopping.load(); });
                }
            }
        });
    }
    std::thread signals([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        // Set before the server is stopped, because main reads it once listening ends to tell a
        // requested stop from a failure.
        stopping = true;
        server.stop();
    });
    // Detached because sigwait may never return: when the port cannot be bound, main ends without
    // any signal having come.
    signals.detach();

    // Both ways of binding end in one test: a port below zero means failure. Otherwise port holds
    // the real number, also when 0 was asked for, and the line printed below can name it.
    if (port == 0) port = server.bind_to_any_port(host.c_str());
    else if (!server.bind_to_port(host.c_str(), port)) port = -1;
    int code = 0;
    if (port < 0) {
        std::fprintf(stderr, "rundown-server: cannot listen on %s\n", host.c_str());
        code = 1;
    } else {
        // The tests and scripts read this line to find the port.
        std::printf("rundown-server listening on http://%s:%d\n", host.c_str(), port);
        // Standard output into a pipe is buffered in blocks, so without the flush a waiting script
        // would not see the line.
        std::fflush(stdout);
        // For --db only the word PostgreSQL is logged, as a connection string can hold a password.
        logLine(std::string("keeping runs in ") + (db.empty() ? where : "PostgreSQL") +
                (back ? "" : "; verifying none"));
        // Blocks here for the server's whole working life.
        if (!server.listen_after_bind()) code = stopping ? 0 : 1;
    }
    // Reached after a failed bind too, where no signal has set the flag; without it the join below
    // would wait forever. A run being verified is finished first, since the loop looks at the flag
    // only between rounds. The join must come before main returns: the thread uses main's locals,
    // and destroying a joinable std::thread ends the program.
    stopping = true;
    wake.notify_all();
    if (verifier.joinable()) verifier.join();
    return code;
}
