/*
 * Measures, scales, fades and checks clips held as planar float channels. setLevel calls measure,
 * derives one gain for the whole clip, and either applies it in place or throws before touching a
 * sample. No state survives between calls, so figures taken before a scale or a fade describe the
 * old samples and have to be measured again. The length of the first channel stands for all of
 * them, which is why channels must be equally long.
 */
#include "clip.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "recipe_json.hpp"
#include "synth_dsp.hpp"

namespace synth {

double Clip::seconds() const { return static_cast<double>(frames()) / kSampleRate; }

LevelStats measure(const Clip& clip) {
    LevelStats stats;
    std::size_t n = clip.frames();
    if (n == 0) return stats;
    // At 44100 Hz the window is 4410 frames and the hop 1102, so neighbouring windows overlap by
    // about three quarters.
    constexpr std::size_t kWindow = kSampleRate / 10;
    constexpr std::size_t kHop = kSampleRate / 40;
    std::vector<double> weighted(n, 0.0);  // weighted power summed over channels
    double sumSquares = 0.0;
    for (const auto& ch : clip.channels) {
        // Filters carry state from sample to sample, so each channel starts with fresh ones;
        // shared ones would leak one channel's tail into the next.
        Biquad lowCut = Biquad::highPass(80.0, 0.5);
        Biquad presence = Biquad::highShelf(1500.0, 4.0);
        for (std::size_t i = 0; i < n; ++i) {
            double x = ch[i];
            stats.peak = std::max(stats.peak, std::fabs(x));
            sumSquares += x * x;
            double w = presence.process(lowCut.process(static_cast<float>(x)));
            weighted[i] += w * w;
        }
    }
    double channels = static_cast<double>(clip.channels.size());
    stats.rms = std::sqrt(sumSquares / (static_cast<double>(n) * channels));
    // Running sums make the windowed loudness one pass over the clip.
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + weighted[i] / channels;
    stats.meanLoudness = std::sqrt(prefix[n] / static_cast<double>(n));
    // A clip shorter than 100 ms is judged as one window of its own length.
    std::size_t window = std::min(kWindow, n);
    auto windowLoudness = [&](std::size_t start) {
        return std::sqrt((prefix[start + window] - prefix[start]) / static_cast<double>(window));
    };
    for (std::size_t start = 0; start + window <= n; start += kHop)
        stats.loudestWindow = std::max(stats.loudestWindow, windowLoudness(start));
    // The hops can stop short of the end, so one more window sits flush with it. With n = 5000 the
    // loop only tries start 0, and this one starts at 590.
    stats.loudestWindow = std::max(stats.loudestWindow, windowLoudness(n - window));
    return stats;
}

double setLevel(Clip& clip, const LevelTarget& target, std::optional<double> fixedGainDb) {
    LevelStats stats = measure(clip);
    // Anything under -80 dBFS before levelling is a recipe that produces nothing:
    // raising it would only raise rounding noise.
    if (stats.peak < dbToGain(-80.0)) {
        std::ostringstream s;
        if (stats.peak == 0.0) s << "is silent (not a single sample above zero)";
        else s << "is silent (peak " << gainToDb(stats.peak) << " dBFS before levelling)";
        throw RecipeError(s.str());
    }
    double gain = 1.0;
    if (fixedGainDb) {
        gain = dbToGain(*fixedGainDb);
    } else {
        double loud = target.useLoudestWindow ? stats.loudestWindow : stats.meanLoudness;
        // The silence check above keeps this divisor above zero. For peak 0.5, loudness 0.25 and
        // targets of -3 and -11 dB, the peak allows a gain of 1.42 and the loudness 1.13, so 1.13
        // wins.
        gain = dbToGain(target.peakDb) / stats.peak;
        if (loud > 0.0) gain = std::min(gain, dbToGain(target.loudnessDb) / loud);
    }
    // These limits also bind a fixed gain, and they are tested before scaling so that a refused
    // clip stays unchanged.
    double peakAfter = stats.peak * gain;
    if (peakAfter < dbToGain(-60.0)) {
        std::ostringstream s;
        s << "is silent (peak " << gainToDb(peakAfter) << " dBFS)";
        throw RecipeError(s.str());
    }
    if (peakAfter >= 1.0) {
        std::ostringstream s;
        s.setf(std::ios::fixed);
        s.precision(2);
        s << "clips (peak " << gainToDb(peakAfter) << " dBFS, must stay below 0 dBFS)";
        throw RecipeError(s.str());
    }
    for (auto& ch : clip.channels) {
        for (float& x : ch) x = static_cast<float>(x * gain);
    }
    return gain;
}

void fadeOutEnd(Clip& clip, double seconds) {
    std::size_t n = clip.frames();
    std::size_t len = std::min(n, static_cast<std::size_t>(seconds * kSampleRate));
    for (auto& ch : clip.channels) {
        for (std::size_t i = 0; i < len; ++i) {
            // Counting from i + 1 brings x to exactly 1 on the last sample, where the cosine is
            // practically zero.
            double x = static_cast<double>(i + 1) / static_cast<double>(len);
            float& sample = ch[n - len + i];
            sample = static_cast<float>(sample * std::cos(0.5 * kPi * x));
        }
    }
}

SeamReport checkSeam(const Clip& clip) {
    SeamReport report;
    std::size_t n = clip.frames();
    if (n < 4) return report;
    // The cap keeps both step indexes in range: n = 4 gives a span of 1, which reads samples 0 to
    // 3.
    std::size_t span = std::min<std::size_t>(n / 2 - 1, kSampleRate / 50);  // 20 ms each side
    double sumSquares = 0.0;
    std::size_t count = 0;
    for (const auto& ch : clip.channels) {
        report.jump = std::max(report.jump, static_cast<double>(std::fabs(ch[0] - ch[n - 1])));
        for (std::size_t i = 1; i <= span; ++i) {
            double before = ch[n - i] - ch[n - i - 1];
            double after = ch[i] - ch[i - 1];
            sumSquares += before * before + after * after;
            count += 2;
        }
    }
    report.neighbourhood = std::sqrt(sumSquares / static_cast<double>(count));
    // A seam step four times the typical step around it stands out as a click; the
    // small floor keeps near-silent seams from failing on rounding.
    report.clean = report.jump <= 4.0 * report.neighbourhood + 1e-3;
    return report;
}

}  // namespace synth
