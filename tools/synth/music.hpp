// Music recipes: a tempo, a set of instruments (tone voices for lead, bass and pad;
// drum voices), note patterns written one token per step, and the song order as
// a list of pattern names. Rendered as a seamless loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "clip.hpp"
#include "synth_dsp.hpp"

namespace synth {

enum class Voice { Tone, Kick, Snare, Hat, Clap, Crash };

struct Instrument {
    std::string name;
    std::string role;  // lead, bass, pad or drums: what part the instrument plays
    Voice voice = Voice::Tone;
    double step = 0.25;  // beats per token in this instrument's lanes
    double gain = 0.5;
    double pan = 0.0;
    double delaySend = 0.0;
    double reverbSend = 0.0;
    double duck = 0.0;  // how far the kick pushes this instrument down

    // Tone voices.
    Wave wave = Wave::Saw;
    double duty = 0.5;
    int unison = 1;
    double detuneCents = 0.0;
    double width = 0.0;  // stereo spread of the unison voices
    double sub = 0.0;    // sine an octave below, for weight
    Adsr env;
    double gate = 1.0;  // fraction of the written length held before release
    double lowPass = 18000.0;
    double highPass = 0.0;
    double q = 0.707;
    double filterEnvHz = 0.0;  // cutoff lift at note start, falling over filterDecay
    double filterDecay = 0.2;
    double vibratoRate = 0.0;
    double vibratoDepth = 0.0;
    double vibratoDelay = 0.0;
    double drive = 0.0;
    int transpose = 0;
    bool chords = false;  // lane tokens are chord symbols voiced near `center`
    int center = 60;
    double arpStep = 0.0;  // beats; 0 plays chords as chords
    bool arpUpDown = false;

    // Drum voices.
    double pitch = 0.0;
    double pitchEnd = 0.0;
    double decay = 0.0;
    double tone = 0.0;
    double noiseHz = 0.0;
    double click = 0.0;
};

struct Note {
    double startBeat = 0.0;
    double lengthBeats = 0.0;
    std::vector<int> midi;  // empty for drum hits
    double velocity = 1.0;
};

struct Lane {
    std::size_t instrument = 0;
    std::vector<Note> notes;  // already repeated to fill the pattern
};

struct Pattern {
    std::string name;
    double beats = 0.0;
    std::vector<Lane> lanes;
};

struct SongEntry {
    std::size_t pattern = 0;
    int transpose = 0;
};

struct MusicRecipe {
    double bpm = 120.0;
    int beatsPerBar = 4;
    int channels = 1;  // mono keeps the web download small
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns;
    std::vector<SongEntry> order;
    double delayBeats = 0.75;
    double delayFeedback = 0.3;
    double delayMix = 0.0;
    double reverbSize = 0.5;
    double reverbDamping = 0.5;
    double reverbMix = 0.0;
    std::uint64_t seed = 1;
    std::optional<double> gainDb;

    double totalBeats() const;
    double seconds() const { return totalBeats() * 60.0 / bpm; }
};

// Throws RecipeError naming the JSON path (and token) of the fault.
MusicRecipe parseMusic(const nlohmann::json& json);

// The clip is exactly seconds() long; everything that rings past the end
// (releases, echoes, reverb) is wrapped onto the start, as it is heard when the
// track loops.
Clip renderMusic(const MusicRecipe& recipe);

}  // namespace synth
