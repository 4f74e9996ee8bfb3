// Rendering music recipes: tone and drum voices into stereo buses with their
// sends, the kick's ducking across the loop seam, the shared echo and reverb,
// and everything that rings past the end wrapped onto the start.
#include "music.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace synth {

namespace {

// Mixes a recipe into buses that cover the loop plus a tail, then folds the tail back onto the
// loop. renderMusic first fills the kick envelope, because writeVoice reads it for each sample
// that renderTone and renderDrum produce. It then plays the song order note by note, runs the
// echo, and runs the reverb after it because the echo adds to the reverb send. Fading and folding
// come last, once everything that can ring has been added.
struct PanGains {
    float left;
    float right;
};

// Equal power, scaled so the centre sends 1 to each side.
PanGains panGains(double pan) {
    // Maps -1..1 to a quarter turn: hard left gives about 1.414 and 0, so the power over both
    // sides stays constant.
    double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
    return {static_cast<float>(std::cos(angle) * std::sqrt(2.0)), static_cast<float>(std::sin(angle) * std::sqrt(2.0))};
}

// The vectors share one length and one time axis, counted in samples from the start of the loop.
// Writers must stay below that length themselves.
struct Buses {
    std::vector<float> left, right, delaySend, reverbSend;
    std::vector<float> kickEnvelope;  // 0..1, how hard the kick is pushing other parts down
};

// Spreads neighbouring inputs, such as consecutive note counts, into unrelated seeds. The result
// depends on the two arguments alone, and the unsigned overflow wraps by definition.
std::uint64_t mixSeed(std::uint64_t a, std::uint64_t b) {
    Rng r(a * 0x100000001B3ULL ^ (b + 0x9E3779B97F4A7C15ULL));
    return r.nextU64();
}

void writeVoice(const Instrument& in, PanGains pan, Buses& b, std::size_t at, float l, float r) {
    // Ducking comes before the sends are taken, so echoes and reverb of a ducked sound drop with
    // it. A duck of 0.5 under a full envelope halves the sample.
    if (in.duck > 0.0) {
        float g = 1.0F - static_cast<float>(in.duck) * b.kickEnvelope[at];
        l *= g;
        r *= g;
    }
    b.left[at] += l * pan.left;
    b.right[at] += r * pan.right;
    // The sends are mono and taken before panning, so an instrument's pan does not change how much
    // it feeds the effects.
    float mid = 0.5F * (l + r);
    b.delaySend[at] += mid * static_cast<float>(in.delaySend);
    b.reverbSend[at] += mid * static_cast<float>(in.reverbSend);
}

// Builds one oscillator for each pitch and unison voice, then shapes their sum sample by sample:
// sub, drive, low-pass, high-pass, and the amplitude last. Velocity and envelope therefore change
// the loudness but not how hard the drive works.
void renderTone(const Instrument& in, Buses& b, std::size_t start, double gateSeconds, const std::vector<int>& midi,
                double velocity, std::uint64_t seed) {
    struct Part {
        Oscillator osc;
        double hz;
        float left, right;
    };
    std::vector<Part> parts;
    Rng phases(seed);
    const int unison = std::max(1, in.unison);
    // When false, only the left channel is driven and filtered and the right one copies it, which
    // saves half of that work.
    const bool stereo = in.width > 0.0 && unison > 1;
    for (int m : midi) {
        for (int u = 0; u < unison; ++u) {
            // Three voices get spreads -1, 0 and 1. With a detune of 10 cents, the outer ones sit
            // 0.1 semitone below and above the note.
            double spread = unison > 1 ? 2.0 * u / (unison - 1) - 1.0 : 0.0;
            double hz = midiToHz(m + spread * in.detuneCents / 100.0);
            PanGains g = stereo ? panGains(spread * in.width) : PanGains{1.0F, 1.0F};
            // Random phases keep unison voices from starting in step, while a single voice starts
            // at 0. The phase is drawn before the oscillator's seed, and swapping the draws would
            // change the rendered sound.
            double phase = unison > 1 ? phases.nextUnit() : 0.0;
            parts.push_back(Part{Oscillator(in.wave, in.duty, phases.nextU64(), phase), hz, g.left, g.right});
        }
    }
    // Keeps chords and unison from growing with their size: four parts are scaled by 0.5.
    const float partScale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(parts.size())));
    Oscillator sub(Wave::Sine, 0.5, 1, 0.0);
    // One sub per note or chord, an octave below the first pitch in the list.
    const double subHz = midi.empty() ? 0.0 : midiToHz(midi.front() - 12);
    Svf lowL(Svf::Mode::Low), lowR(Svf::Mode::Low), highL(Svf::Mode::High), highR(Svf::Mode::High);
    // The default cutoff of 18000 Hz counts as open, so the filter is skipped unless an envelope
    // needs it.
    const bool useLow = in.lowPass < 17999.0 || in.filterEnvHz > 0.0;
    const bool useHigh = in.highPass > 0.0;
    if (useHigh) {
        highL.set(in.highPass, in.q);
        highR.set(in.highPass, in.q);
    }
    const double end = in.env.end(gateSeconds);
    // Cut at the end of the buffers. The inner min makes a start past the end give 0 samples
    // instead of wrapping the unsigned subtraction.
    const std::size_t count = std::min(b.left.size() - std::min(start, b.left.size()),
                                       static_cast<std::size_t>(std::ceil(end * kSampleRate)));
    // Scales tanh so that an input of 1 still comes out as 1: for drive 2, tanh gives 0.964 and
    // the factor is 1.037.
    const double driveNorm = in.drive > 0.0 ? 1.0 / std::tanh(in.drive) : 1.0;
    const PanGains pan = panGains(in.pan);
    constexpr std::size_t kControlEvery = 16;
    // Envelope and vibrato move slowly next to the audio, so they are worked out
    // every kControlEvery samples and interpolated in between.
    auto ampAt = [&](double t) { return in.env.level(t, gateSeconds) * velocity * in.gain; };
    // A frequency factor that fades in over 0.15 s after the delay. At full depth 1, the sine's
    // peak gives 2^(1/12), about 1.059, which is one semitone.
    auto ratioAt = [&](double t) {
        if (in.vibratoDepth <= 0.0) return 1.0;
        double fadeIn = std::clamp((t - in.vibratoDelay) / 0.15, 0.0, 1.0);
        return std::pow(2.0, in.vibratoDepth * fadeIn * std::sin(2.0 * kPi * in.vibratoRate * t) / 12.0);
    };
    double ampFrom = 0.0, ampTo = 0.0, ratioFrom = 1.0, ratioTo = 1.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const std::size_t phaseInBlock = i % kControlEvery;
        if (phaseInBlock == 0) {
            // The block's end value is taken at the start of the next block, so consecutive ramps
            // meet without a step.
            const double tNext = static_cast<double>(i + kControlEvery) / kSampleRate;
            ampFrom = ampAt(t);
            ampTo = ampAt(tNext);
            ratioFrom = ratioAt(t);
            ratioTo = ratioAt(tNext);
        }
        const double blend = static_cast<double>(phaseInBlock) / kControlEvery;
        const double ratio = ratioFrom + (ratioTo - ratioFrom) * blend;
        float l = 0.0F;
        float r = 0.0F;
        for (Part& p : parts) {
            float s = p.osc.next(p.hz * ratio);
            l += s * p.left;
            r += s * p.right;
        }
        l *= partScale;
        r *= partScale;
        if (in.sub > 0.0) {
            float s = sub.next(subHz * ratio) * static_cast<float>(in.sub);
            l += s;
            r += s;
        }
        if (in.drive > 0.0) {
            l = static_cast<float>(std::tanh(in.drive * l) * driveNorm);
            r = stereo ? static_cast<float>(std::tanh(in.drive * r) * driveNorm) : l;
        }
        if (useLow) {
            // The filter's coefficients change only at block starts. With a low-pass of 800, a
            // lift of 2000 and a decay of 0.2, the cutoff starts at 2800 Hz and is near 1536 Hz
            // after 0.2 s.
            if (i % kControlEvery == 0) {
                double cutoff = in.lowPass + in.filterEnvHz * std::exp(-t / in.filterDecay);
                lowL.set(cutoff, in.q);
                if (stereo) lowR.set(cutoff, in.q);
            }
            l = lowL.process(l);
            r = stereo ? lowR.process(r) : l;
        }
        if (useHigh) {
            l = highL.process(l);
            r = stereo ? highR.process(r) : l;
        }
        if (!stereo) r = l;
        const float amp = static_cast<float>(ampFrom + (ampTo - ampFrom) * blend);
        writeVoice(in, pan, b, start + i, l * amp, r * amp);
    }
}

// Renders one mono hit from its own noise generator. The length follows the decay, not the lane's
// step, so hits may overlap those after them.
void renderDrum(const Instrument& in, Buses& b, std::size_t start, double velocity, std::uint64_t seed) {
    Rng noise(seed);
    // Inharmonic square partials give hats and cymbals their metallic shimmer.
    static const std::array<double, 6> kMetal = {1.0, 1.4471, 1.617, 1.9265, 2.5028, 2.6637};
    std::vector<Oscillator> metal;
    // The starting phases come from the same generator as the noise, so the metal voices use up
    // its first six values before any hiss is drawn.
    if (in.voice == Voice::Hat || in.voice == Voice::Crash)
        for (std::size_t k = 0; k < kMetal.size(); ++k) metal.emplace_back(Wave::Square, 0.5, k + 1, noise.nextUnit());
    Svf high(Svf::Mode::High), low(Svf::Mode::Low), band(Svf::Mode::Band);
    double length = in.decay;
    switch (in.voice) {
        case Voice::Snare:
            high.set(in.noiseHz, 0.707);
            low.set(10000.0, 0.707);
            break;
        case Voice::Hat:
        case Voice::Crash: high.set(in.noiseHz, 0.9); break;
        case Voice::Clap:
            band.set(in.noiseHz, 1.8);
            // The clap's tail is timed from 0.03 s, so the hit needs that much more room to finish
            // its decay.
            length += 0.03;
            break;
        case Voice::Kick:
        case Voice::Tone: break;
    }
    // Counted in cycles and added up sample by sample, because the kick and snare change frequency
    // while they sound and the wave must stay continuous.
    double phase = 0.0;
    const std::size_t count = std::min(b.left.size() - std::min(start, b.left.size()),
                                       static_cast<std::size_t>(std::ceil(length * kSampleRate)));
    const double driveNorm = in.drive > 0.0 ? 1.0 / std::tanh(in.drive) : 1.0;
    const PanGains pan = panGains(in.pan);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        double s = 0.0;
        switch (in.voice) {
            case Voice::Kick: {
                // With the defaults the pitch starts at 150 Hz and is near 85.5 Hz after 35 ms, on
                // its way to 48.
                double hz = in.pitchEnd + (in.pitch - in.pitchEnd) * std::exp(-t / 0.035);
                phase += hz / kSampleRate;
                s = std::sin(2.0 * kPi * phase) * fall(t / in.decay);
                s += in.click * noise.nextSigned() * std::exp(-t / 0.0025);
                break;
            }
            case Voice::Snare: {
                // The body starts half again as high as its pitch, 277.5 Hz for 185, and settles
                // within a few hundredths of a second.
                double hz = in.pitch * (1.0 + 0.5 * std::exp(-t / 0.012));
                phase += hz / kSampleRate;
                double body = std::sin(2.0 * kPi * phase) * fall(t / (in.decay * 0.6));
                double hiss = low.process(high.process(noise.nextSigned())) * fall(t / in.decay);
                // The tone setting blends body against hiss: 0.35 gives 0.35 of body and 0.65 *
                // 1.6 = 1.04 of hiss.
                s = body * in.tone + hiss * (1.0 - in.tone) * 1.6;
                break;
            }
            case Voice::Hat:
            case Voice::Crash: {
                double shimmer = 0.0;
                for (std::size_t k = 0; k < metal.size(); ++k) shimmer += metal[k].next(in.pitch * kMetal[k]);
                // Dividing by the six partials averages them, so their sum does not outgrow the
                // noise it is blended with.
                double x = noise.nextSigned() * (1.0 - in.tone) + shimmer / 6.0 * in.tone;
                s = high.process(static_cast<float>(x)) * fall(t / in.decay);
                break;
            }
            case Voice::Clap: {
                double env = 0.0;
                // Three short bursts start at 0, 11 and 22 ms. The comparison counts as 0 or 1 and
                // silences a burst before its start, and taking the maximum keeps overlaps from
                // adding up.
                for (int burst = 0; burst < 3; ++burst)
                    env = std::max(env, fall((t - burst * 0.011) / 0.012) * (t >= burst * 0.011));
                env = std::max(env, 0.7 * fall((t - 0.03) / in.decay) * (t >= 0.022));
                s = band.process(noise.nextSigned()) * env * 2.5;
                break;
            }
            case Voice::Tone: break;
        }
        if (in.drive > 0.0) s = std::tanh(in.drive * s) * driveNorm;
        s *= std::min(1.0, t / 0.0004);  // no hit starts on a step
        float v = static_cast<float>(s * velocity * in.gain);
        writeVoice(in, pan, b, start + i, v, v);
    }
}

}  // namespace

Clip renderMusic(const MusicRecipe& m) {
    const double secondsPerBeat = 60.0 / m.bpm;
    // Each position is rounded from its absolute beat, so rounding errors do not build up along
    // the song. At 120 bpm, beat 3 falls at 1.5 s.
    auto beatToSample = [&](double beat) {
        return static_cast<std::size_t>(std::llround(beat * secondsPerBeat * kSampleRate));
    };
    const std::size_t loop = beatToSample(m.totalBeats());
    // Room for releases, echoes and reverb after the last beat; sound that lasts longer is cut
    // off.
    constexpr double kTailSeconds = 8.0;
    const std::size_t tail = static_cast<std::size_t>(kTailSeconds * kSampleRate);
    const std::size_t total = loop + tail;
    Buses b;
    b.left.assign(total, 0.0F);
    b.right.assign(total, 0.0F);
    b.delaySend.assign(total, 0.0F);
    b.reverbSend.assign(total, 0.0F);
    b.kickEnvelope.assign(total, 0.0F);

    // The kick pushes other parts down from the kicks of this pass and of the
    // passes either side, so the pumping carries across the loop seam.
    std::vector<double> kickBeats;
    {
        double offset = 0.0;
        for (const SongEntry& e : m.order) {
            const Pattern& p = m.patterns[e.pattern];
            // Any instrument with the kick voice counts. The hit's velocity is not kept, so a
            // ghost kick ducks as deeply as an accent.
            for (const Lane& lane : p.lanes)
                if (m.instruments[lane.instrument].voice == Voice::Kick)
                    for (const Note& n : lane.notes) kickBeats.push_back(offset + n.startBeat);
            offset += p.beats;
        }
    }
    const double loopBeats = m.totalBeats();
    const std::size_t duckLength = static_cast<std::size_t>(0.3 * kSampleRate);
    for (double kb : kickBeats) {
        // In a 16-beat loop, a kick at 15.9 also appears at -0.1, so its release reaches the first
        // beat. A kick at 0 appears again at 16 and ducks the tail that is later folded onto the
        // start.
        for (double shift : {-loopBeats, 0.0, loopBeats}) {
            double at = (kb + shift) * secondsPerBeat * kSampleRate;
            // Signed, since the copy from the previous pass may begin before sample 0; those
            // positions are skipped.
            long first = static_cast<long>(std::llround(at));
            for (std::size_t i = 0; i < duckLength; ++i) {
                long pos = first + static_cast<long>(i);
                if (pos < 0 || pos >= static_cast<long>(total)) continue;
                double t = static_cast<double>(i) / kSampleRate;
                // Rises over 4 ms, so the gain does not jump, then recovers over 260 ms.
                double env = t < 0.004 ? t / 0.004 : fall((t - 0.004) / 0.26);
                // Overlapping kicks take the larger value instead of the sum, so the gain computed
                // in writeVoice cannot turn negative.
                b.kickEnvelope[static_cast<std::size_t>(pos)] =
                    std::max(b.kickEnvelope[static_cast<std::size_t>(pos)], static_cast<float>(env));
            }
        }
    }

    double offset = 0.0;
    std::uint64_t noteCount = 0;
    for (const SongEntry& e : m.order) {
        const Pattern& p = m.patterns[e.pattern];
        for (const Lane& lane : p.lanes) {
            const Instrument& in = m.instruments[lane.instrument];
            for (const Note& n : lane.notes) {
                ++noteCount;
                const double beat = offset + n.startBeat;
                // The count runs through the whole song, so a pattern played twice gets fresh
                // noise and phases each time. Adding a note early on changes the seeds of those
                // that follow.
                const std::uint64_t seed = mixSeed(m.seed, lane.instrument * 1000003ULL + noteCount);
                if (in.voice != Voice::Tone) {
                    renderDrum(in, b, beatToSample(beat), n.velocity, seed);
                    continue;
                }
                std::vector<int> pitches;
                // Song and instrument transposition add up here, for tone voices only, and the sum
                // is held within the MIDI range.
                for (int midi : n.midi) pitches.push_back(std::clamp(midi + e.transpose + in.transpose, 0, 127));
                if (in.arpStep > 0.0 && pitches.size() > 1) {
                    std::vector<int> cycle = pitches;
                    // Adds the inner notes on the way down, so the ends are not struck twice: C E
                    // G B becomes C E G B G E. With two pitches there is nothing to add.
                    if (in.arpUpDown)
                        for (std::size_t k = pitches.size() - 2; k >= 1 && k < pitches.size(); --k)
                            cycle.push_back(pitches[k]);
                    std::size_t k = 0;
                    // The small margin keeps rounding from adding a sliver of a note at the end. A
                    // 1-beat note at step 0.4 gives lengths 0.4, 0.4 and 0.2, and each new note
                    // restarts the cycle.
                    for (double sub = 0.0; sub < n.lengthBeats - 1e-9; sub += in.arpStep, ++k) {
                        double len = std::min(in.arpStep, n.lengthBeats - sub);
                        renderTone(in, b, beatToSample(beat + sub), len * secondsPerBeat * in.gate,
                                   {cycle[k % cycle.size()]}, n.velocity, mixSeed(seed, k));
                    }
                } else {
                    renderTone(in, b, beatToSample(beat), n.lengthBeats * secondsPerBeat * in.gate, pitches, n.velocity,
                               seed);
                }
            }
        }
        offset += p.beats;
    }

    if (m.delayMix > 0.0) {
        // Ping-pong echo: the send enters on the left and bounces across.
        const std::size_t length = std::max<std::size_t>(1, beatToSample(m.delayBeats));
        std::vector<float> lineL(length, 0.0F), lineR(length, 0.0F);
        Svf dampL(Svf::Mode::Low), dampR(Svf::Mode::Low);
        dampL.set(4500.0, 0.707);
        dampR.set(4500.0, 0.707);
        const float fb = static_cast<float>(m.delayFeedback);
        const float mix = static_cast<float>(m.delayMix);
        std::size_t pos = 0;
        for (std::size_t i = 0; i < total; ++i) {
            float outL = lineL[pos];
            float outR = lineR[pos];
            // Each side is fed from the other. With feedback 0.3 the repeats come left at 1, right
            // at 0.3, left at 0.09, before the low-pass dulls each bounce further.
            lineL[pos] = b.delaySend[i] + fb * dampR.process(outR);
            lineR[pos] = fb * dampL.process(outL);
            pos = (pos + 1) % length;
            b.left[i] += outL * mix;
            b.right[i] += outR * mix;
            // Part of the echo also goes to the reverb, independent of the echo's own mix. This is
            // why the reverb has to run afterwards.
            b.reverbSend[i] += 0.3F * (outL + outR) * 0.5F;
        }
    }
    if (m.reverbMix > 0.0) {
        Reverb room(m.reverbSize, m.reverbDamping);
        const float mix = static_cast<float>(m.reverbMix);
        for (std::size_t i = 0; i < total; ++i) {
            float l = 0.0F, r = 0.0F;
            room.process(b.reverbSend[i], l, r);
            b.left[i] += l * mix;
            b.right[i] += r * mix;
        }
    }

    // Whatever rings past the end belongs to the start of the next time round. The
    // last half second of the tail window is faded so the wrap itself cannot step.
    const std::size_t fade = std::min(tail, static_cast<std::size_t>(kSampleRate / 2));
    for (std::size_t i = 0; i < fade; ++i) {
        float g = static_cast<float>(fall(static_cast<double>(i + 1) / fade));
        b.left[total - fade + i] *= g;
        b.right[total - fade + i] *= g;
    }
    // The remainder lets a short loop take the tail in several laps: 8 s over a 3 s loop lands on
    // its start three times. Writes stay below loop and reads at or above it, so no sample is
    // folded twice.
    for (std::size_t i = loop; i < total; ++i) {
        b.left[i % loop] += b.left[i];
        b.right[i % loop] += b.right[i];
    }
    b.left.resize(loop);
    b.right.resize(loop);

    Clip clip;
    if (m.channels == 1) {
        // Averaging instead of adding keeps a centred sound at its level.
        for (std::size_t i = 0; i < loop; ++i) b.left[i] = 0.5F * (b.left[i] + b.right[i]);
        clip.channels.push_back(std::move(b.left));
    } else {
        clip.channels.push_back(std::move(b.left));
        clip.channels.push_back(std::move(b.right));
    }
    return clip;
}

}  // namespace synth
