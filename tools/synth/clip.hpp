// A rendered clip in floating point, and the level work done on it before it is
// written: loudness measurement, normalisation, and the checks that refuse a clip
// that is silent, clips, or clicks where a music track loops.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace synth {

struct Clip {
    std::vector<std::vector<float>> channels;  // planar, every channel the same length

    std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
    double seconds() const;
};

struct LevelStats {
    double peak = 0.0;           // largest absolute sample, linear
    double rms = 0.0;            // over the whole clip, all channels
    double loudestWindow = 0.0;  // weighted RMS of the loudest 100 ms window
    double meanLoudness = 0.0;   // weighted RMS over the whole clip
};

// Loudness uses a rough ear weighting (low cut, presence lift) so that a bass
// thump and a bright zap of equal measure sound about equally loud.
LevelStats measure(const Clip& clip);

struct LevelTarget {
    double peakDb;          // the clip is raised or lowered to peak here...
    double loudnessDb;      // ...unless that would make it louder than this
    bool useLoudestWindow;  // short effects: loudest window; music: whole-track mean
};

// Scales the clip to the target, or by fixedGainDb when the recipe sets its own
// level. Throws RecipeError when the clip is silent or would clip. Returns the gain.
double setLevel(Clip& clip, const LevelTarget& target, std::optional<double> fixedGainDb);

// Short fade at the very end so a clip cut mid-tail does not end on a step.
void fadeOutEnd(Clip& clip, double seconds);

struct SeamReport {
    double jump = 0.0;           // largest |first - last| sample step over the channels
    double neighbourhood = 0.0;  // RMS of the sample steps within 20 ms either side
    bool clean = true;
};

// A loop is clean when stepping from the last sample to the first is no bigger than
// the steps the music itself typically takes around that point.
SeamReport checkSeam(const Clip& clip);

}  // namespace synth
