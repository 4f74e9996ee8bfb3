// The goals a benchmark measures itself against: each figure is reported as a
// counter beside its limit, one line says whether it is met, and the program
// exits non-zero when any goal of the run was missed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace bench {

inline int& goalsMissed() {
    static int missed = 0;
    return missed;
}

// `value` must be at most `limit`; the counter `name` holds the value and
// `name`_goal the limit.
inline bool atMost(benchmark::State& state, const std::string& name, double value, double limit) {
    const bool met = value <= limit;
    state.counters[name] = value;
    state.counters[name + "_goal"] = limit;
    std::fprintf(stderr, "goal %-36s %10.3f  at most %8.3f  %s\n", name.c_str(), value, limit, met ? "met" : "NOT MET");
    if (!met) ++goalsMissed();
    return met;
}

// For main(): 1 once a goal was missed.
inline int goalsExitCode() {
    if (goalsMissed() > 0) std::fprintf(stderr, "%d goal%s not met\n", goalsMissed(), goalsMissed() == 1 ? "" : "s");
    return goalsMissed() > 0 ? 1 : 0;
}

}  // namespace bench
