// The goals a benchmark measures itself against: each measured value is
// checked beside its limit as it is found, and the benchmark's exit code says
// whether every goal was met, so that `make bench` fails on a missed one. A
// goal that could not be measured (a benchmark skipped for want of an X
// server, say) counts as missed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Goal {
    std::string what;
    std::string measured;  // the value and its limit, or why there is none
    bool met = false;
};

inline std::vector<Goal>& goals() {
    static std::vector<Goal> list;
    return list;
}

inline bool check(const std::string& what, bool met, const std::string& measured) {
    goals().push_back({what, measured, met});
    return met;
}

inline std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

inline bool atMost(const std::string& what, double value, double limit, const char* unit = "") {
    return check(what, value <= limit, number(value) + unit + " (goal at most " + number(limit) + unit + ")");
}

inline bool atLeast(const std::string& what, double value, double limit, const char* unit = "") {
    return check(what, value >= limit, number(value) + unit + " (goal at least " + number(limit) + unit + ")");
}

inline void notMeasured(const std::string& what, const std::string& why) { check(what, false, "not measured: " + why); }

// Keeps each benchmark's counters as the console shows them (the last run of
// a benchmark, the one it reports), for the goals to read once all have run.
class CounterReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            std::string name = r.benchmark_name();
            name = name.substr(0, name.find('/'));
            if (r.error_occurred) {
                errors_[name] = r.error_message;
                continue;
            }
            auto& counters = counters_[name];
            for (const auto& [key, counter] : r.counters) counters[key] = counter.value;
        }
    }
    // Checks one counter of one benchmark against its limit; a benchmark that
    // did not run (or stopped with an error) leaves the goal unmeasured.
    void atMost(const std::string& what, const std::string& name, const std::string& counter, double limit,
                const char* unit = "") {
        if (const double* v = find(what, name, counter)) bench::atMost(what, *v, limit, unit);
    }

private:
    const double* find(const std::string& what, const std::string& name, const std::string& counter) {
        if (auto e = errors_.find(name); e != errors_.end()) {
            notMeasured(what, e->second);
            return nullptr;
        }
        auto b = counters_.find(name);
        if (b == counters_.end()) return nullptr;  // not asked for (--benchmark_filter)
        auto c = b->second.find(counter);
        if (c == b->second.end()) {
            notMeasured(what, name + " gave no " + counter);
            return nullptr;
        }
        return &c->second;
    }
    std::map<std::string, std::map<std::string, double>> counters_;
    std::map<std::string, std::string> errors_;
};

// Prints every goal with its verdict; the process's exit code: 0 when all were met.
inline int report(const char* benchmark) {
    int missed = 0;
    std::printf("\n%s goals:\n", benchmark);
    for (const Goal& g : goals()) {
        std::printf("  %-7s %s: %s\n", g.met ? "met" : "MISSED", g.what.c_str(), g.measured.c_str());
        missed += g.met ? 0 : 1;
    }
    if (goals().empty()) std::printf("  none measured\n");
    std::fflush(stdout);
    return missed == 0 ? 0 : 1;
}

// A benchmark's main: runs the benchmarks the command line asks for, then
// `check` puts the goals to what they reported; the process's exit code.
inline int run(int argc, char** argv, const char* benchmark, const std::function<void(CounterReporter&)>& check) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    check(reporter);
    return report(benchmark);
}

}  // namespace bench
