/*
 * Provides the per-sample signal blocks and the conversions for notes, levels and wave names.
 * Oscillator, Svf, Biquad, Delay and Reverb carry state between calls, so each needs its own
 * instance per signal and one call per sample in time order. Adsr::level depends only on its
 * arguments and the envelope's fields, so it can be asked for any time. An Svf needs set() before
 * process(); Delay does this for its own filter in the constructor.
 */
#include "synth_dsp.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace synth {

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

// The logarithm has no finite value at zero, so silence is reported as a floor of -200 dB.
double gainToDb(double gain) { return gain <= 0.0 ? -200.0 : 20.0 * std::log10(gain); }

double midiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

int parseNote(const std::string& token) {
    // Semitones above the C of the same octave. Octave numbers change at C, which is why A is 9
    // and not 0.
    static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    std::size_t i = 0;
    if (token.empty()) throw std::invalid_argument("empty note");
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(token[i])));
    if (letter < 'A' || letter > 'G') throw std::invalid_argument("'" + token + "' is not a note");
    int semitone = kSemitone[letter - 'A'];
    ++i;
    // Accidentals add up and may cross the octave: "F##4" gives 67, the same as G4, and "Cb4"
    // gives 59, the same as B3. The first letter is already consumed, so a 'b' here is a flat.
    while (i < token.size() && (token[i] == '#' || token[i] == 'b')) {
        semitone += token[i] == '#' ? 1 : -1;
        ++i;
    }
    bool negative = false;
    if (i < token.size() && token[i] == '-') {
        negative = true;
        ++i;
    }
    if (i >= token.size()) throw std::invalid_argument("'" + token + "' has no octave");
    int octave = 0;
    for (; i < token.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(token[i])))
            throw std::invalid_argument("'" + token + "' is not a note");
        octave = octave * 10 + (token[i] - '0');
    }
    if (negative) octave = -octave;
    // The + 1 puts C-1 at 0, so C4 is 60 and the highest accepted note is G9 at 127.
    int midi = (octave + 1) * 12 + semitone;
    if (midi < 0 || midi > 127) throw std::invalid_argument("'" + token + "' is out of range");
    return midi;
}

Rng::Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL) {}

std::uint64_t Rng::nextU64() {
    // splitmix64: tiny, fast and well mixed even for neighbouring seeds.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The largest
// result is therefore just below 1.
double Rng::nextUnit() { return static_cast<double>(nextU64() >> 11) * (1.0 / 9007199254740992.0); }

float Rng::nextSigned() { return static_cast<float>(nextUnit() * 2.0 - 1.0); }

Wave parseWave(const std::string& name) {
    if (name == "square") return Wave::Square;
    if (name == "saw") return Wave::Saw;
    if (name == "triangle") return Wave::Triangle;
    if (name == "sine") return Wave::Sine;
    if (name == "noise") return Wave::Noise;
    throw std::invalid_argument("unknown wave '" + name + "' (square, saw, triangle, sine or noise)");
}

namespace {

double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

}  // namespace

Oscillator::Oscillator(Wave wave, double duty, std::uint64_t seed, double startPhase)
    : wave_(wave), duty_(duty), phase_(startPhase - std::floor(startPhase)), rng_(seed) {
    // Noise is drawn as a line between two random values, so both ends must exist before the first
    // sample.
    noiseFrom_ = rng_.nextSigned();
    noiseTo_ = rng_.nextSigned();
}

float Oscillator::next(double freqHz) {
    double dt = std::clamp(freqHz / kSampleRate, 0.0, 0.5);
    double p = phase_;
    double v = 0.0;
    switch (wave_) {
        case Wave::Sine: v = std::sin(2.0 * kPi * p); break;
        case Wave::Triangle:
            // Starts at zero and rises, like the sine, so notes begin without a step.
            v = p < 0.25 ? 4.0 * p : (p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0);
            break;
        case Wave::Saw: {
            // Shifted half a cycle so the ramp starts at zero.
            double q = p + 0.5;
            if (q >= 1.0) q -= 1.0;
            // The saw jumps down at its wrap, so the correction is subtracted; the square adds it
            // at its rising edge.
            v = 2.0 * q - 1.0 - polyBlep(q, dt);
            break;
        }
        case Wave::Square: {
            double d = std::clamp(duty_, 0.02, 0.98);
            v = p < d ? 1.0 : -1.0;
            v += polyBlep(p, dt);
            // Phase measured from the falling edge: with d = 0.25, p = 0.25 gives q = 0 after the
            // wrap.
            double q = p + 1.0 - d;
            if (q >= 1.0) q -= 1.0;
            v -= polyBlep(q, dt);
            // A narrow pulse carries a DC offset that would thump at note edges.
            v -= 2.0 * d - 1.0;
            break;
        }
        case Wave::Noise: {
            if (freqHz >= kSampleRate * 0.5 || freqHz <= 0.0) {
                v = rng_.nextSigned();
            } else {
                v = noiseFrom_ + (noiseTo_ - noiseFrom_) * p;
            }
            break;
        }
    }
    phase_ += wave_ == Wave::Noise ? std::clamp(freqHz / kSampleRate, 0.0, 1.0) : dt;
    while (phase_ >= 1.0) {
        phase_ -= 1.0;
        // The old end becomes the new start, so the noise bends at a redraw but does not jump.
        if (wave_ == Wave::Noise) {
            noiseFrom_ = noiseTo_;
            noiseTo_ = rng_.nextSigned();
        }
    }
    return static_cast<float>(v);
}

// A plain exp(-4x) would still be at about 0.018 when x is 1. Subtracting that tail and rescaling
// makes the curve end at exactly 0; halfway it stands at about 0.12.
double fall(double x) {
    constexpr double kCurve = 4.0;
    static const double kTail = std::exp(-kCurve);
    if (x >= 1.0) return 0.0;
    if (x <= 0.0) return 1.0;
    return (std::exp(-kCurve * x) - kTail) / (1.0 - kTail);
}

double Adsr::level(double t, double gate) const {
    auto held = [this](double u) {
        if (u < 0.0) return 0.0;
        // With a zero attack this test fails for every u from 0 up, so the division is not
        // reached.
        if (u < attack) return u / attack;
        double d = u - attack;
        if (decay <= 0.0 || d >= decay) return sustain;
        return sustain + (1.0 - sustain) * fall(d / decay);
    };
    if (t < gate) return held(t);
    // The release starts from the level reached at the gate, even in mid-attack: with attack 0.1
    // and gate 0.05 it falls from 0.5, not from sustain.
    double atGate = held(gate);
    if (release <= 0.0) return 0.0;
    return atGate * fall((t - gate) / release);
}

void Svf::set(double cutoffHz, double q) {
    // tan() grows without bound as the cutoff nears half the sample rate, so the cutoff is held at
    // 45% of it. Only coefficients change here; the filter's state is kept, so the cutoff can move
    // while sound runs.
    double fc = std::clamp(cutoffHz, 10.0, kSampleRate * 0.45);
    double g = std::tan(kPi * fc / kSampleRate);
    k_ = 1.0 / std::max(q, 0.1);
    a1_ = 1.0 / (1.0 + g * (g + k_));
    a2_ = g * a1_;
    a3_ = g * a2_;
}

// Solves both integrators for the current sample: v1 is the band-pass output and v2 the low-pass.
// The high-pass is what remains of the input after taking both away, with v1 weighted by the
// damping k_. The state advances in the same way in all three modes.
float Svf::process(float in) {
    double v3 = in - ic2_;
    double v1 = a1_ * ic1_ + a2_ * v3;
    double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2.0 * v1 - ic1_;
    ic2_ = 2.0 * v2 - ic2_;
    switch (mode_) {
        case Mode::Low: return static_cast<float>(v2);
        case Mode::Band: return static_cast<float>(v1);
        case Mode::High: break;
    }
    return static_cast<float>(in - k_ * v1 - v2);
}

Biquad Biquad::highPass(double cutoffHz, double q) {
    Biquad b;
    double w = 2.0 * kPi * cutoffHz / kSampleRate;
    double alpha = std::sin(w) / (2.0 * q);
    double c = std::cos(w);
    double a0 = 1.0 + alpha;
    // Coefficients are divided by a0 here so that process() needs no division. The three b values
    // sum to zero, which blocks a constant offset completely.
    b.b0_ = (1.0 + c) / 2.0 / a0;
    b.b1_ = -(1.0 + c) / a0;
    b.b2_ = b.b0_;
    b.a1_ = -2.0 * c / a0;
    b.a2_ = (1.0 - alpha) / a0;
    return b;
}

Biquad Biquad::highShelf(double cutoffHz, double gainDb) {
    Biquad b;
    // Dividing by 40 instead of 20 gives the square root of the shelf's gain. The formulas reach a
    // * a at the top and 1 at the bottom: 6 dB gives a of about 1.41 and a top gain of about 2.
    double a = std::pow(10.0, gainDb / 40.0);
    double w = 2.0 * kPi * cutoffHz / kSampleRate;
    double c = std::cos(w);
    double alpha = std::sin(w) / 2.0 * std::sqrt(2.0);
    double sa = 2.0 * std::sqrt(a) * alpha;
    double a0 = (a + 1.0) - (a - 1.0) * c + sa;
    b.b0_ = a * ((a + 1.0) + (a - 1.0) * c + sa) / a0;
    b.b1_ = -2.0 * a * ((a - 1.0) + (a + 1.0) * c) / a0;
    b.b2_ = a * ((a + 1.0) + (a - 1.0) * c - sa) / a0;
    b.a1_ = 2.0 * ((a - 1.0) - (a + 1.0) * c) / a0;
    b.a2_ = ((a + 1.0) - (a - 1.0) * c - sa) / a0;
    return b;
}

float Biquad::process(float in) {
    double y = b0_ * in + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    // The older slot must be filled first, or both would hold the newest sample.
    x2_ = x1_;
    x1_ = in;
    y2_ = y1_;
    y1_ = y;
    return static_cast<float>(y);
}

Delay::Delay(double seconds, double feedback, double dampHz)
    : line_(static_cast<std::size_t>(std::max(1.0, std::round(seconds * kSampleRate))), 0.0F),
      feedback_(std::clamp(feedback, 0.0, 0.95)) {
    damp_.set(dampHz, 0.707);
}

float Delay::process(float in) {
    // The slot is read before it is overwritten, so it yields the input from one full line ago.
    // The low-pass sits only in the feedback path, so the first repeat is unfiltered and later
    // ones get darker.
    float out = line_[pos_];
    line_[pos_] = in + static_cast<float>(feedback_) * damp_.process(out);
    pos_ = (pos_ + 1) % line_.size();
    return out;
}

Reverb::Reverb(double size, double damping) {
    static const int kCombs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int kAllPasses[4] = {556, 441, 341, 225};
    constexpr int kSpread = 23;
    for (int n : kCombs) {
        combsL_.push_back(Comb{std::vector<float>(static_cast<std::size_t>(n), 0.0F)});
        // The right channel's lines are 23 samples longer, so one mono input gives two different
        // tails.
        combsR_.push_back(Comb{std::vector<float>(static_cast<std::size_t>(n + kSpread), 0.0F)});
    }
    for (int n : kAllPasses) {
        allPassL_.push_back(AllPass{std::vector<float>(static_cast<std::size_t>(n), 0.0F)});
        allPassR_.push_back(AllPass{std::vector<float>(static_cast<std::size_t>(n + kSpread), 0.0F)});
    }
    // Maps size to a feedback of 0.7 to 0.98, so the combs decay even at the largest size; 0.5
    // gives 0.84.
    feedback_ = static_cast<float>(0.7 + 0.28 * std::clamp(size, 0.0, 1.0));
    damp_ = static_cast<float>(0.4 * std::clamp(damping, 0.0, 1.0));
}

float Reverb::runComb(Comb& c, float in) {
    float out = c.line[c.pos];
    // One-pole low-pass on the recirculated signal: a higher damp_ keeps more of the previous
    // value, so highs fade sooner than lows.
    c.store = out * (1.0F - damp_) + c.store * damp_;
    c.line[c.pos] = in + c.store * feedback_;
    c.pos = (c.pos + 1) % c.line.size();
    return out;
}

float Reverb::runAllPass(AllPass& a, float in) {
    float buffered = a.line[a.pos];
    float out = buffered - in;
    a.line[a.pos] = in + buffered * 0.5F;
    a.pos = (a.pos + 1) % a.line.size();
    return out;
}

void Reverb::process(float in, float& outL, float& outR) {
    // Scaled down first because eight combs with strong feedback add up. The outputs are
    // overwritten and hold only the reverberated sound, so the caller has to mix in the dry
    // signal.
    float x = in * 0.015F;
    float l = 0.0F;
    float r = 0.0F;
    for (std::size_t i = 0; i < combsL_.size(); ++i) {
        l += runComb(combsL_[i], x);
        r += runComb(combsR_[i], x);
    }
    for (std::size_t i = 0; i < allPassL_.size(); ++i) {
        l = runAllPass(allPassL_[i], l);
        r = runAllPass(allPassR_[i], r);
    }
    outL = l * 3.0F;
    outR = r * 3.0F;
}

}  // namespace synth
