// Building blocks of the sound synthesizer: a seeded noise source, band-limited
// oscillators, envelopes, filters and the small effects (delay, reverb) that the
// effect and music renderers wire together.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

inline constexpr int kSampleRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;

double dbToGain(double db);
double gainToDb(double gain);
double midiToHz(double midi);
// A curve from 1 down to 0 over x in [0, 1], exponential-like but exact at both ends.
double fall(double x);

// Parses "C4", "F#3", "Bb2" into a MIDI note number (C4 = 60). Throws
// std::invalid_argument naming the token when it is not a note.
int parseNote(const std::string& token);

// Fixed-seed generator so every render of a recipe gives the same bytes.
class Rng {
public:
    explicit Rng(std::uint64_t seed = 1);
    std::uint64_t nextU64();
    // Uniform in [-1, 1).
    float nextSigned();
    // Uniform in [0, 1).
    double nextUnit();

private:
    std::uint64_t state_;
};

enum class Wave { Square, Saw, Triangle, Sine, Noise };

// Throws std::invalid_argument for an unknown name.
Wave parseWave(const std::string& name);

// One oscillator. Square and saw use polyBLEP so high notes do not alias into a
// harsh buzz; noise is value noise re-drawn at the given rate, so a low rate gives
// a rumbling crunch and a rate at or above the sample rate gives white noise.
class Oscillator {
public:
    Oscillator(Wave wave, double duty, std::uint64_t seed, double startPhase = 0.0);
    float next(double freqHz);
    void setDuty(double duty) { duty_ = duty; }

private:
    Wave wave_;
    double duty_;
    double phase_;
    Rng rng_;
    float noiseFrom_ = 0.0F;
    float noiseTo_ = 0.0F;
};

// Attack-decay-sustain-release with curved decay and release that land exactly
// on their target, so a note never ends on a step.
struct Adsr {
    double attack = 0.005;
    double decay = 0.1;
    double sustain = 0.7;
    double release = 0.1;

    // Level at time t after note-on for a note whose release starts at gate.
    double level(double t, double gate) const;
    // Time after note-on at which the level reaches zero for good.
    double end(double gate) const { return gate + release; }
};

// Topology-preserving state-variable filter: stays stable while its cutoff moves,
// which the pitch-swept effects rely on.
class Svf {
public:
    enum class Mode { Low, High, Band };
    Svf(Mode mode = Mode::Low) : mode_(mode) {}
    void set(double cutoffHz, double q);
    float process(float in);

private:
    Mode mode_;
    double a1_ = 0.0, a2_ = 0.0, a3_ = 0.0, k_ = 1.0;
    double ic1_ = 0.0, ic2_ = 0.0;
};

// Direct-form biquad, used for the fixed loudness-weighting filters.
class Biquad {
public:
    static Biquad highPass(double cutoffHz, double q);
    static Biquad highShelf(double cutoffHz, double gainDb);
    float process(float in);

private:
    double b0_ = 1.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    double x1_ = 0.0, x2_ = 0.0, y1_ = 0.0, y2_ = 0.0;
};

// Feedback delay with a darkening low-pass in the loop, mono in and out.
class Delay {
public:
    Delay(double seconds, double feedback, double dampHz);
    float process(float in);

private:
    std::vector<float> line_;
    std::size_t pos_ = 0;
    double feedback_;
    Svf damp_;
};

// Small stereo room reverb (parallel damped combs into series all-passes).
class Reverb {
public:
    Reverb(double size, double damping);
    void process(float in, float& outL, float& outR);

private:
    struct Comb {
        std::vector<float> line;
        std::size_t pos = 0;
        float store = 0.0F;
    };
    struct AllPass {
        std::vector<float> line;
        std::size_t pos = 0;
    };
    float runComb(Comb& c, float in);
    static float runAllPass(AllPass& a, float in);

    std::vector<Comb> combsL_, combsR_;
    std::vector<AllPass> allPassL_, allPassR_;
    float feedback_;
    float damp_;
};

}  // namespace synth
