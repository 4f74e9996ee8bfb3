// Verifying a submitted run: the recording is read as warily as any stranger's
// file, checked against the board's rules (this build's version, a daily run
// in its day's world, two hours of game time, the input a person can make) and
// then played again headless by this server's own build of the game. What the replay
// reaches at the end of the recording is what is ranked; nothing the
// submission claims counts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "store.h"

namespace rd {
struct Recording;
}

namespace rundown::server {

struct VerifyConfig {
    std::string assetsDir;
    // How many days back a run is still taken (sent later from a phone offline).
    int daysBack = 7;
    // The day a recording plays (-1: no daily run; -2: not its day's world, with why).
    std::function<int(const rd::Recording&, std::string& why)> dayOf;
};

// The checks made before a replay: false with the refusal when the recording
// breaks a rule; otherwise `out` holds it and `day` the day it is for.
bool checkRecording(const std::string& text, int today, const VerifyConfig& config, rd::Recording& out, int& day,
                    Verdict& refusal);

class Verifier {
public:
    explicit Verifier(VerifyConfig config) : config_(std::move(config)) {}
    // `today` in days since 1970-01-01 (UTC).
    Verdict verify(const std::string& recording, int today);

private:
    VerifyConfig config_;
};

// Today in days since 1970-01-01, UTC.
int utcToday();

}  // namespace rundown::server
