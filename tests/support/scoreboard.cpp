/*
 * Starts the processes the scoreboard tests talk to and turns their outcome into plain values.
 * PostgresCluster builds a database folder with initdb and runs pg_ctl through asOwner, which
 * switches user when the tests are root; a failed step leaves its reason in why_. ServerProcess
 * launches the server and learns its port from what it prints. The remaining functions run the
 * game headless to record or replay a run and build the JSON to submit. A cluster has to be
 * running before createDatabase is called or its url is used.
 */
#include "support/scoreboard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace rdtest {

namespace {

const std::string kPgBin = "/usr/lib/postgresql/15/bin/";

// A file that is missing or cannot be opened reads as an empty string, so pollers can call this
// before the file exists.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// Binding to port 0 makes the kernel choose a free port, which getsockname then reads back. The
// result is 0 when either call fails.
int freePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// Each failed step fills why_ and returns with running_ still false, so a test can skip or fail
// with the reason instead of catching an exception.
PostgresCluster::PostgresCluster() {
    if (!fs::exists(kPgBin + "initdb")) {
        why_ = "no PostgreSQL 15 in " + kPgBin + " (scripts/install-deps installs it)";
        return;
    }
    char tmpl[] = "/tmp/rundown-pg-XXXXXX";
    if (!mkdtemp(tmpl)) {
        why_ = "no temporary folder";
        return;
    }
    // Set only once the folder exists, because the destructor removes whatever dir_ names.
    dir_ = tmpl;
    asRoot_ = geteuid() == 0;
    // mkdtemp makes a folder only its owner can enter, so it is handed to postgres before initdb
    // runs as that user.
    if (asRoot_) {
        passwd* pg = getpwnam("postgres");
        if (!pg || chown(dir_.c_str(), pg->pw_uid, pg->pw_gid) != 0) {
            why_ = "the tests run as root and there is no user postgres to run PostgreSQL as";
            return;
        }
    }
    // Trust authentication and the role name postgres are what let url() connect without a
    // password. Skipping the sync to disk is fine for data thrown away after the test.
    RunResult init = asOwner({kPgBin + "initdb", "-D", dir_ + "/data", "--auth=trust", "--username=postgres",
                              "--encoding=UTF8", "--no-sync", "--no-instructions"});
    if (init.exitCode != 0) {
        why_ = "initdb failed: " + init.output;
        return;
    }
    // Chosen once and kept, so a stop() followed by start() comes back on the same port and URLs
    // already given out stay valid.
    port_ = freePort();
    start();
}

PostgresCluster::~PostgresCluster() {
    if (running_) stop();
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

// The command must not be empty, its first element being the program. As root, {"initdb", "-D",
// "x"} becomes runuser -u postgres -- initdb -D x.
RunResult PostgresCluster::asOwner(const std::vector<std::string>& command) {
    std::vector<std::string> args(command.begin() + 1, command.end());
    std::string program = command.front();
    if (asRoot_) {
        args.insert(args.begin(), {"-u", "postgres", "--", program});
        program = "/usr/sbin/runuser";
    }
    // In the background with its output in files: the server that pg_ctl
    // starts lives on, and must hold no pipe of ours open.
    const std::string out = dir_ + "/command.out";
    RunResult r;
    {
        Background b(program, args, out, out + ".err");
        // Longer than the 60 s given to pg_ctl, so pg_ctl gives up first and can say why. If this
        // limit passes, exitCode is -1 and leaving the block kills the command.
        r.exitCode = b.waitFor(120);
    }
    r.output = readAll(out) + readAll(out + ".err");
    return r;
}

bool PostgresCluster::start() {
    // Its own port and socket folder, so it meets no other PostgreSQL.
    const std::string options = "-p " + std::to_string(port_) + " -k " + dir_ + " -c listen_addresses=127.0.0.1";
    // With -w, pg_ctl returns only when the server accepts connections or the 60 s are over, so
    // exit code 0 means it can be used at once.
    RunResult r = asOwner(
        {kPgBin + "pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/log", "-w", "-t", "60", "-o", options, "start"});
    running_ = r.exitCode == 0;
    if (!running_) why_ = "pg_ctl start failed: " + r.output + readAll(dir_ + "/log");
    return running_;
}

bool PostgresCluster::stop() {
    // pg_ctl signals the postmaster by the pid in its own folder: only ours.
    RunResult r = asOwner({kPgBin + "pg_ctl", "-D", dir_ + "/data", "-w", "-t", "60", "-m", "immediate", "stop"});
    // Cleared whatever pg_ctl answered, so the destructor does not try to stop it a second time.
    running_ = false;
    return r.exitCode == 0;
}

std::string PostgresCluster::url(const std::string& database) const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + database + "?connect_timeout=5";
}

bool PostgresCluster::createDatabase(const std::string& name) {
    // CREATE DATABASE needs a connection to an existing database, hence the default url(). -X
    // keeps a personal psqlrc out of it. The name goes into the SQL unquoted, so it has to be a
    // plain identifier, which PostgreSQL folds to lower case.
    RunResult r = runProgramWithin(60, "/usr/bin/psql",
                                   {"-X", "-q", "-v", "ON_ERROR_STOP=1", url(), "-c", "CREATE DATABASE " + name});
    if (r.exitCode != 0) why_ = "cannot create the database " + name + ": " + r.output;
    return r.exitCode == 0;
}

ServerProcess::ServerProcess(const std::string& dataDir, const std::vector<std::string>& extraArgs, int port) {
    // Numbers the output files across the whole test process, so a second server on the same data
    // folder does not overwrite the first one's log.
    static int n = 0;
    ++n;
    out_ = dataDir + "/server-" + std::to_string(n) + ".out";
    err_ = dataDir + "/server-" + std::to_string(n) + ".log";
    std::vector<std::string> args = {"--port", std::to_string(port), "--data-dir",
                                     dataDir,  "--assets",           RUNDOWN_ASSETS_OUT};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    process_ = std::make_unique<Background>(RUNDOWN_SERVER_BIN, args, out_, err_);
    // Up to 300 looks 100 ms apart make about 30 s. The loop also ends as soon as the process
    // does, leaving port_ at 0 and started() false.
    for (int i = 0; i < 300 && process_->waitFor(0) < 0; ++i) {
        std::string out = readAll(out_);
        // The newline after the last colon shows that the port is written out in full: ":431" is
        // waited on, ":43117" with its line end gives 43117.
        if (size_t at = out.rfind(':'); at != std::string::npos && out.find('\n', at) != std::string::npos) {
            port_ = std::atoi(out.c_str() + at + 1);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

ServerProcess::~ServerProcess() {
    if (process_ && process_->waitFor(0) < 0) stop();
}

int ServerProcess::stop() {
    process_->signal(SIGTERM);
    int code = process_->waitFor(10);
    if (code < 0) process_->kill();
    return code;
}

std::string ServerProcess::log() const { return readAll(err_); }

// On failure, error is set and distance stays -1. The files are read into strings because the
// folder vanishes on return.
BotRun recordBotRun(const std::vector<std::string>& gameArgs, int frames) {
    BotRun run;
    TempDir dir;
    std::vector<std::string> args = {"--headless",       "--data-dir",        dir.path(),     "--assets",
                                     RUNDOWN_ASSETS_OUT, "--autoplay",        "--frames",     std::to_string(frames),
                                     "--record",         dir.file("run.rec"), "--print-state"};
    args.insert(args.end(), gameArgs.begin(), gameArgs.end());
    RunResult r = runProgram(RUNDOWN_GAME_BIN, args, dir.file("state.json"));
    if (r.exitCode != 0) {
        run.error = "the game failed: " + r.output;
        return run;
    }
    // Parsing without exceptions gives a discarded value for bad JSON, which is reported as an
    // error below.
    nlohmann::json state = nlohmann::json::parse(dir.read("state.json"), nullptr, false);
    if (state.is_discarded() || !state["run"].contains("distance")) {
        run.error = "no distance in --print-state: " + dir.read("state.json");
        return run;
    }
    run.distance = state["run"]["distance"].get<long long>();
    run.recording = dir.read("run.rec");
    // If there is no runs folder, ec is set, the loop is not entered and kept stays empty.
    std::error_code ec;
    for (fs::directory_iterator it(dir.file("runs"), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind("daily-", 0) == 0) run.kept = readAll(it->path().string());
    return run;
}

// Called by the server tests' table of tampered runs, which cppcheck does not see through.
// cppcheck-suppress unusedFunction
long long replayDistance(const std::string& recording) {
    // A fresh folder, so the replay sees nothing saved by the run that made the recording.
    TempDir dir;
    dir.write("run.rec", recording);
    RunResult r = runProgram(RUNDOWN_GAME_BIN,
                             {"--headless", "--data-dir", dir.path(), "--assets", RUNDOWN_ASSETS_OUT, "--replay",
                              dir.file("run.rec"), "--print-state"},
                             dir.file("state.json"));
    nlohmann::json state = nlohmann::json::parse(dir.read("state.json"), nullptr, false);
    if (r.exitCode != 0 || state.is_discarded() || !state["run"].contains("distance")) return -1;
    return state["run"]["distance"].get<long long>();
}

std::vector<std::string> dailyGameArgs(int variant) { return {"--daily", "--seed", std::to_string(variant + 1)}; }

// A negative distance leaves the key out altogether, while 0 is sent. The strings must be valid
// UTF-8, since dump() throws otherwise.
std::string submissionBody(const std::string& name, const std::string& device, const std::string& recording,
                           long long claimedDistance) {
    nlohmann::json j{{"name", name}, {"device", device}, {"run", recording}};
    if (claimedDistance >= 0) j["distance"] = claimedDistance;
    return j.dump();
}

}  // namespace rdtest
