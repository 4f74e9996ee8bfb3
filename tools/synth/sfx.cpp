/*
 * Turns a JSON effect recipe into a mono clip in two stages. parseEffect checks the settings and
 * fills in defaults, reading the clip length first because it limits the start and length of the
 * layers. renderEffect then adds the layers into one shared buffer, saturates the mix and runs the
 * echo last. gainDb is carried in the recipe but not applied by renderEffect.
 */
#include "sfx.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "recipe_json.hpp"

namespace synth {

// Equal steps of x give equal ratios: from 100 to 400, x = 0.5 gives 200, where the straight line
// would give 250. The ratio and power need both ends above zero, so a sweep that touches 0 goes
// linearly.
double Sweep::at(double x) const {
    if (from > 0.0 && to > 0.0) return from * std::pow(to / from, x);
    return from + (to - from) * x;
}

namespace {

// An absent key gives nullopt, which renderLayer takes as no filter. A single number becomes a
// sweep with equal ends. The lower limit of 10 keeps both ends positive, so Sweep::at takes its
// geometric branch for cutoffs.
std::optional<Sweep> readCutoff(const JsonReader& r, const char* key) {
    if (!r.has(key)) return std::nullopt;
    const nlohmann::json& v = r.member(key);
    auto hz = [&](const nlohmann::json& x) {
        if (!x.is_number() || x.get<double>() < 10.0 || x.get<double>() > 20000.0)
            r.fail(key, "cutoffs must be numbers from 10 to 20000 Hz");
        return x.get<double>();
    };
    if (v.is_number()) {
        double f = hz(v);
        return Sweep{f, f};
    }
    if (v.is_array() && v.size() == 2) return Sweep{hz(v[0]), hz(v[1])};
    r.fail(key, "must be a cutoff in Hz or a [from, to] pair");
}

EffectLayer readLayer(const JsonReader& r, std::size_t index, double clipSeconds) {
    r.allowOnly({"wave",    "duty",  "dutyEnd",      "start",    "seconds", "freq",    "note",    "freqEnd",
                 "noteEnd", "slide", "slideSeconds", "arp",      "arpStep", "arpLoop", "vibrato", "env",
                 "gain",    "drive", "lowpass",      "highpass", "q",       "phase",   "seed"});
    EffectLayer layer;
    try {
        layer.wave = parseWave(r.string("wave"));
    } catch (const std::invalid_argument& e) {
        r.fail("wave", e.what());
    }
    layer.duty = r.numberIn("duty", 0.5, 0.02, 0.98);
    layer.dutyEnd = r.numberIn("dutyEnd", layer.duty, 0.02, 0.98);
    layer.start = r.numberIn("start", 0.0, 0.0, clipSeconds);
    // The range check above still accepts a start equal to the clip length, which would leave the
    // layer no time.
    if (layer.start >= clipSeconds) r.fail("start", "is at or after the end of the clip");
    layer.seconds = r.numberIn("seconds", clipSeconds - layer.start, 0.001, clipSeconds);
    // The tolerance absorbs rounding: 0.1 + 0.2 comes out slightly above 0.3 in doubles, yet that
    // layer fits a 0.3 s clip.
    if (layer.start + layer.seconds > clipSeconds + 1e-9) {
        std::ostringstream s;
        s << "the layer runs to " << layer.start + layer.seconds << " s, past the clip's " << clipSeconds << " s";
        r.fail("seconds", s.str());
    }
    double hz = 0.0;
    // Noise may leave out its pitch. hz then stays 0, which makes Oscillator::next draw a fresh
    // random value for each sample.
    if (!readPitch(r, "freq", "note", hz) && layer.wave != Wave::Noise)
        r.fail("freq", "is missing (give freq in Hz or note such as \"C5\")");
    layer.freq = Sweep{hz, hz};
    // Overwrites the end only when freqEnd or noteEnd is given; otherwise both ends stay equal and
    // the pitch holds still.
    readPitch(r, "freqEnd", "noteEnd", layer.freq.to);
    std::string slide = r.string("slide", "exp");
    if (slide != "exp" && slide != "linear") r.fail("slide", "must be \"exp\" or \"linear\"");
    layer.linearSlide = slide == "linear";
    layer.slideSeconds = r.numberIn("slideSeconds", 0.0, 0.0, 60.0);
    if (r.has("arp")) {
        const nlohmann::json& arp = r.member("arp");
        if (!arp.is_array() || arp.empty()) r.fail("arp", "must be a non-empty list of semitone offsets");
        for (const auto& step : arp) {
            if (!step.is_number()) r.fail("arp", "must be a list of semitone offsets");
            layer.arpSemitones.push_back(step.get<double>());
        }
        // Has no fallback, so arp requires arpStep. The minimum also keeps the divisor in
        // renderLayer above zero.
        layer.arpStepSeconds = r.numberIn("arpStep", 0.001, 10.0);
        if (r.has("arpLoop")) {
            if (!r.member("arpLoop").is_boolean()) r.fail("arpLoop", "must be true or false");
            layer.arpLoop = r.member("arpLoop").get<bool>();
        }
    }
    if (r.has("vibrato")) {
        JsonReader v = r.object("vibrato");
        v.allowOnly({"rate", "depth"});
        layer.vibratoRate = v.numberIn("rate", 0.0, 100.0);
        layer.vibratoDepth = v.numberIn("depth", 0.0, 24.0);
    }
    layer.env = readEnvelope(r, "env", Adsr{0.002, 0.0, 1.0, 0.02});
    // Ensures the attack is complete before the release starts. The default envelope needs 0.022
    // s, so a shorter layer has to bring its own env.
    if (layer.env.attack + layer.env.release > layer.seconds + 1e-9)
        r.fail("env", "attack and release together are longer than the layer");
    layer.gain = r.numberIn("gain", 1.0, 0.0, 8.0);
    layer.drive = r.numberIn("drive", 0.0, 0.0, 20.0);
    layer.lowPass = readCutoff(r, "lowpass");
    layer.highPass = readCutoff(r, "highpass");
    layer.q = r.numberIn("q", 0.707, 0.3, 20.0);
    layer.phase = r.numberIn("phase", 0.0, 0.0, 1.0);
    // The default differs per layer, so two noise layers do not play the same sequence. The limit
    // of 1e15 lies below 2^53, where a double still holds whole numbers exactly; a fraction is cut
    // off.
    layer.seed = static_cast<std::uint64_t>(r.numberIn("seed", static_cast<double>(index + 1), 0.0, 1e15));
    return layer;
}

}  // namespace

EffectRecipe parseEffect(const nlohmann::json& json) {
    JsonReader r(json, "");
    r.allowOnly({"seconds", "layers", "echo", "drive", "gainDb", "about"});
    EffectRecipe recipe;
    recipe.seconds = r.numberIn("seconds", 0.01, 20.0);
    const nlohmann::json& layers = r.member("layers");
    if (!layers.is_array() || layers.empty()) r.fail("layers", "must be a non-empty list");
    for (std::size_t i = 0; i < layers.size(); ++i)
        recipe.layers.push_back(
            readLayer(JsonReader(layers[i], "layers[" + std::to_string(i) + "]"), i, recipe.seconds));
    if (r.has("echo")) {
        JsonReader e = r.object("echo");
        e.allowOnly({"seconds", "feedback", "mix"});
        recipe.echo = true;
        recipe.echoSeconds = e.numberIn("seconds", 0.001, 5.0);
        recipe.echoFeedback = e.numberIn("feedback", 0.3, 0.0, 0.9);
        recipe.echoMix = e.numberIn("mix", 0.3, 0.0, 1.0);
    }
    recipe.drive = r.numberIn("drive", 0.0, 0.0, 20.0);
    if (r.has("gainDb")) recipe.gainDb = r.numberIn("gainDb", -60.0, 24.0);
    return recipe;
}

namespace {

void renderLayer(const EffectLayer& layer, std::vector<float>& out) {
    const std::size_t first = static_cast<std::size_t>(std::lround(layer.start * kSampleRate));
    if (first >= out.size()) return;
    // Start and length are rounded separately, so their sum can pass the end of the buffer: 10.5 +
    // 10.5 samples round to 11 + 11 = 22 in a clip of 21.
    const std::size_t count =
        std::min(out.size() - first, static_cast<std::size_t>(std::lround(layer.seconds * kSampleRate)));
    // The release is counted back from the end of the layer, so the fade reaches zero within the
    // layer's length.
    const double gate = std::max(0.0, layer.seconds - layer.env.release);
    const double slideSpan = layer.slideSeconds > 0.0 ? layer.slideSeconds : layer.seconds;
    Oscillator osc(layer.wave, layer.duty, layer.seed, layer.phase);
    Svf low(Svf::Mode::Low);
    Svf high(Svf::Mode::High);
    constexpr std::size_t kControlEvery = 16;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        // Stops at 1, so a slide shorter than the layer holds its final pitch for the rest.
        const double x = std::min(1.0, t / slideSpan);
        double f = layer.linearSlide ? layer.freq.from + (layer.freq.to - layer.freq.from) * x : layer.freq.at(x);
        if (!layer.arpSemitones.empty()) {
            // With offsets {0, 4, 7}, a step of 0.05 s and t = 0.16, the step is 3. Looping wraps
            // it to 0 and plays offset 0; otherwise it stays on the last entry, 7.
            auto step = static_cast<std::size_t>(t / layer.arpStepSeconds);
            step = layer.arpLoop ? step % layer.arpSemitones.size() : std::min(step, layer.arpSemitones.size() - 1);
            f *= std::pow(2.0, layer.arpSemitones[step] / 12.0);
        }
        if (layer.vibratoDepth > 0.0)
            f *= std::pow(2.0, layer.vibratoDepth * std::sin(2.0 * kPi * layer.vibratoRate * t) / 12.0);
        const double along = t / layer.seconds;
        if (layer.duty != layer.dutyEnd) osc.setDuty(layer.duty + (layer.dutyEnd - layer.duty) * along);
        double s = osc.next(f);
        // Dividing by tanh(drive) keeps an input of 1 at 1, so drive changes the shape without
        // lowering full-scale peaks.
        if (layer.drive > 0.0) s = std::tanh(layer.drive * s) / std::tanh(layer.drive);
        // Updates the filters every 16 samples, about 0.36 ms, to avoid a tan() per sample. Sample
        // 0 passes the test, so the coefficients are set before the first process().
        if (i % kControlEvery == 0) {
            if (layer.lowPass) low.set(layer.lowPass->at(along), layer.q);
            if (layer.highPass) high.set(layer.highPass->at(along), layer.q);
        }
        if (layer.lowPass) s = low.process(static_cast<float>(s));
        if (layer.highPass) s = high.process(static_cast<float>(s));
        out[first + i] += static_cast<float>(s * layer.env.level(t, gate) * layer.gain);
    }
}

}  // namespace

Clip renderEffect(const EffectRecipe& recipe) {
    Clip clip;
    clip.channels.assign(1,
                         std::vector<float>(static_cast<std::size_t>(std::lround(recipe.seconds * kSampleRate)), 0.0F));
    std::vector<float>& out = clip.channels[0];
    for (const EffectLayer& layer : recipe.layers) renderLayer(layer, out);
    if (recipe.drive > 0.0) {
        float peak = 0.0F;
        for (float x : out) peak = std::max(peak, std::fabs(x));
        // Samples are scaled by the peak before tanh and back afterwards, so the loudest keeps its
        // level while quieter ones rise. With drive 2 and peak 0.5, a sample of 0.25 becomes about
        // 0.395. A silent mix is skipped because it would divide by zero.
        if (peak > 0.0F) {
            const double norm = 1.0 / std::tanh(recipe.drive);
            for (float& x : out) x = static_cast<float>(peak * norm * std::tanh(recipe.drive * x / peak));
        }
    }
    if (recipe.echo) {
        Delay echo(recipe.echoSeconds, recipe.echoFeedback, 5000.0);
        // The dry sample stays at full level and the delayed signal is added on top. The buffer
        // does not grow, so repeats that fall past the clip's end are cut.
        for (float& x : out) x += static_cast<float>(recipe.echoMix) * echo.process(x);
    }
    return clip;
}

}  // namespace synth
