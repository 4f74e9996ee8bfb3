// The scoreboard under load on loopback: 1,000 runs sent by 50 clients at once
// to rundown-server on SQLite, on PostgreSQL with one server process and with
// two sharing the database. Reports the runs verified a second and the 50th
// and 99th percentile of the time from a run's answer to its being ranked;
// its goal is that every run is ranked at the distance the bot reached.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "goals.h"
#include "support/scoreboard.h"
#include "support/temp_dir.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// The clients draw run numbers from one shared counter, so 50 is the number of threads and not a
// fixed share of 20 runs each.
constexpr int kRuns = 1000;
constexpr int kClients = 50;

// A few runs the bot played today; each client sends them round.
struct Runs {
    std::vector<rdtest::BotRun> runs;
    std::string error;
};
// Recorded once, on the first call, and shared by the benchmarks in this process, so the recording
// falls outside their timed loops. The first recording that fails ends the loop, and its error
// makes Load skip.
const Runs& dailyRuns() {
    static const Runs r = [] {
        Runs out;
        for (int i = 0; i < 4; ++i) {
            // The second argument goes 1200, 1800, 2400, 3000, so the four recordings differ.
            rdtest::BotRun run = rdtest::recordBotRun(rdtest::dailyGameArgs(i), 60 * (20 + 10 * i));
            if (!run.error.empty()) {
                out.error = run.error;
                break;
            }
            out.runs.push_back(run);
        }
        return out;
    }();
    return r;
}

// Sorts its own copy, so the caller's order is kept. The index is p times the count, cut to a
// whole number: 1000 values at 0.99 give index 990. The cap keeps p = 1 inside the vector, and an
// empty one gives 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void Load(benchmark::State& state, bool postgres, int servers) {
    const Runs& runs = dailyRuns();
    if (!runs.error.empty()) return state.SkipWithError(runs.error.c_str());
    // Declared before the cluster and the servers, so it is destroyed after them.
    rdtest::TempDir dir;
    std::unique_ptr<rdtest::PostgresCluster> pg;
    std::vector<std::string> args = {"--submit-limit", "0", "--rate-limit", "0"};
    if (postgres) {
        pg = std::make_unique<rdtest::PostgresCluster>();
        if (!pg->running() || !pg->createDatabase("scores")) return state.SkipWithError(pg->why().c_str());
        args.push_back("--db");
        args.push_back(pg->url("scores"));
    }
    // Each server gets the same directory and arguments, so two servers on PostgreSQL share one
    // database URL.
    std::vector<std::unique_ptr<rdtest::ServerProcess>> procs;
    for (int i = 0; i < servers; ++i) {
        procs.push_back(std::make_unique<rdtest::ServerProcess>(dir.path(), args));
        if (!procs.back()->started()) return state.SkipWithError(("no server: " + procs.back()->log()).c_str());
    }

    std::mutex mutex;
    std::vector<double> toRanked;
    // Set up outside the state loop and not reset there, so the counting relies on the single
    // iteration the benchmarks register. The mutex guards toRanked and lastRanked.
    std::atomic<int> next{0}, wrong{0}, failed{0};
    Clock::time_point start, lastRanked;
    for (auto _ : state) {
        start = Clock::now();
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back([&, c] {
                // A client stays with one server for posting and polling. With two servers, even
                // clients use the first and odd ones the second, 25 each.
                httplib::Client http("127.0.0.1", procs[size_t(c) % procs.size()]->port());
                http.set_read_timeout(60, 0);
                // Each client sends its share, then follows its runs until they are ranked.
                std::vector<std::tuple<std::string, Clock::time_point, long long>> mine;
                // The atomic increment gives each run number to one client only; a faster client
                // simply takes more.
                for (int i; (i = next++) < kRuns;) {
                    const rdtest::BotRun& run = runs.runs[size_t(i) % runs.runs.size()];
                    char device[33];
                    // 32 hex digits and the terminator fill the 33 bytes. Run 0 gets 31 zeros and
                    // a 1, so each run has a device of its own.
                    std::snprintf(device, sizeof device, "%032x", i + 1);
                    auto res = http.Post("/api/v1/runs",
                                         rdtest::submissionBody("Bot " + std::to_string(i % 97), device, run.recording),
                                         "application/json");
                    // A run not accepted is never followed, so it is missing from toRanked and
                    // counts as lost in the total.
                    if (!res || res->status != 202) {
                        ++failed;
                        continue;
                    }
                    mine.emplace_back(json::parse(res->body)["id"].get<std::string>(), Clock::now(), run.distance);
                }
                // Runs are followed one after another, so a time ends when this client sees the
                // result, which includes waiting for its earlier runs.
                for (const auto& [id, at, distance] : mine) {
                    for (;;) {
                        auto res = http.Get("/api/v1/runs/" + id);
                        // A failed request or unreadable body leaves the status empty, which is
                        // polled again like a pending one.
                        json j = res && res->status == 200 ? json::parse(res->body, nullptr, false) : json();
                        std::string status = j.is_object() ? j.value("status", "") : "";
                        if (status == "pending" || status.empty()) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                            continue;
                        }
                        // Any other final status counts as wrong, but its time is still recorded
                        // below, so it isn't also counted as lost.
                        if (status != "ranked" || j.value("distance", -1LL) != distance) ++wrong;
                        std::lock_guard<std::mutex> lock(mutex);
                        toRanked.push_back(std::chrono::duration<double>(Clock::now() - at).count());
                        lastRanked = std::max(lastRanked, Clock::now());
                        break;
                    }
                }
            });
        // After the joins the results can be read without the mutex.
        for (auto& t : clients) t.join();
    }
    // With no finished run lastRanked keeps its default, hence the check for a positive span
    // below.
    const double seconds = std::chrono::duration<double>(lastRanked - start).count();
    state.counters["runs"] = double(toRanked.size());
    // With 3 posts refused and 2 runs at another distance, toRanked holds 997, giving 2 + 3 = 5.
    state.counters["wrong_or_lost"] = double(wrong + (kRuns - int(toRanked.size())));
    state.counters["verified_per_s"] = seconds > 0 ? double(toRanked.size()) / seconds : 0;
    state.counters["p50_to_ranked_s"] = percentile(toRanked, 0.50);
    state.counters["p99_to_ranked_s"] = percentile(toRanked, 0.99);
}

void SqliteOneServer(benchmark::State& state) { Load(state, false, 1); }
void PostgresOneServer(benchmark::State& state) { Load(state, true, 1); }
void PostgresTwoServers(benchmark::State& state) { Load(state, true, 2); }
// Real time, because the work happens in client threads and server processes while this thread
// waits in join.
BENCHMARK(SqliteOneServer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(PostgresOneServer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(PostgresTwoServers)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, "server_bench", [](bench::CounterReporter& r) {
        // These strings repeat the benchmark function names and Load's counter key, so a rename
        // must reach both.
        for (const char* name : {"SqliteOneServer", "PostgresOneServer", "PostgresTwoServers"})
            r.atMost(std::string("runs not ranked at the bot's distance, ") + name, name, "wrong_or_lost", 0);
    });
}
