// Flashes as a player sees them, measured on the drawn frames: how much the
// brightness of any part of the screen a tenth of its size (the area the web
// guideline on flashing counts) changes from one frame to the next, and how
// many flashes (pairs of opposite changes of a tenth of full brightness or
// more, the darker side below 0.8) any such part makes in any second.
#pragma once

#include <vector>

#include "support/harness.h"

namespace rdtest {

class FlashMeter {
public:
    // Draws every frame of the harness from now on, in software, offscreen.
    explicit FlashMeter(GameHarness& game);
    // Steps the harness one frame and measures what it drew.
    void step(int frames = 1);

    // The largest change of an area's mean relative luminance (0 black to 1
    // white) between two frames in a row.
    double brightestChange() const;
    // The most flashes any area made within one second (60 frames).
    int mostFlashesInASecond() const;
    int frames() const { return static_cast<int>(series_.size()); }
    // Whether the measure could draw the frames.
    bool ok() const { return ok_; }

private:
    void measure();
    GameHarness& game_;
    bool ok_ = false;
    // Per frame, the mean luminance of every area.
    std::vector<std::vector<double>> series_;
};

}  // namespace rdtest
