// Keeps the runs worth watching again: when a run stops (its results show, or
// the player pauses it, or the game quits) and it went further than the kept
// best of its mode, or than the kept best of its day in a daily run, its
// recording is kept with the runner's track, which the next try of the day
// shows as its ghost. Kept daily runs of days before the last seven go.
#pragma once

#include <map>
#include <string>

#include "platform/behaviour.h"
#include "platform/registry.h"
#include "platform/runs.h"

namespace rundown {

class RunKeeper : public rd::Behaviour {
public:
    // The track's steps: a sample each this many seconds of play (and whenever the picture changes).
    float sampleEvery = 1.0f / 30;

    static void describe(rd::Describe<RunKeeper>& d) { d.field("sampleEvery", &RunKeeper::sampleEvery); }

protected:
    void onFirstFrame() override;
    void update() override;
    void onQuit() override;

private:
    void sample();
    // Keeps the run as it stands now when it beats what is kept.
    void keepIfBest();

    rd::RunTrack track_;
    std::map<std::string, int> poseIndex_;
    double lastSample_ = -1;
    bool died_ = false;
    bool stopped_ = false;
    int keptAt_ = -1;  // the distance last kept, so that a run stopped twice where it was is kept once
};

}  // namespace rundown
