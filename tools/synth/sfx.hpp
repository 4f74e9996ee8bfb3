// Sound-effect recipes: a clip length and a stack of layers, each an oscillator
// with pitch slide, arpeggio steps, vibrato, envelope and filters, plus an
// optional echo over the whole effect.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "clip.hpp"
#include "synth_dsp.hpp"

namespace synth {

// A value that may move from one end of its layer to the other.
struct Sweep {
    double from = 0.0;
    double to = 0.0;
    bool moves() const { return from != to; }
    double at(double x) const;  // geometric in between, as pitch and cutoff are heard
};

struct EffectLayer {
    Wave wave = Wave::Square;
    double duty = 0.5;
    double dutyEnd = 0.5;
    double start = 0.0;
    double seconds = 0.0;  // filled in from the clip length when left out
    Sweep freq;
    bool linearSlide = false;
    double slideSeconds = 0.0;  // 0: the slide spans the whole layer
    std::vector<double> arpSemitones;
    double arpStepSeconds = 0.0;
    bool arpLoop = false;
    double vibratoRate = 0.0;
    double vibratoDepth = 0.0;  // semitones
    Adsr env;
    double gain = 1.0;
    double drive = 0.0;
    std::optional<Sweep> lowPass;
    std::optional<Sweep> highPass;
    double q = 0.707;
    double phase = 0.0;
    std::uint64_t seed = 1;
};

struct EffectRecipe {
    double seconds = 0.0;
    std::vector<EffectLayer> layers;
    bool echo = false;
    double echoSeconds = 0.0;
    double echoFeedback = 0.0;
    double echoMix = 0.0;
    double drive = 0.0;            // saturation of the whole mix, relative to its peak: evens out spiky effects
    std::optional<double> gainDb;  // fixed level instead of normalising
};

// Throws RecipeError naming the JSON path of the fault.
EffectRecipe parseEffect(const nlohmann::json& json);
Clip renderEffect(const EffectRecipe& recipe);

}  // namespace synth
