// Reading music recipes: instruments with their defaults per voice, note and
// drum lanes written one token per step, chord symbols voiced near a centre,
// patterns filled by repeating their lanes, and the song order. Every fault
// names its JSON path.
#include "music.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <sstream>

#include "recipe_json.hpp"

namespace synth {

// Turns a JSON recipe into a MusicRecipe in which lanes and song entries refer to instruments and
// patterns by index instead of by name. The reading order matters: parseMusic reads the
// instruments first because readPattern looks up lane keys among them, then the patterns, then the
// song order that names those patterns. Note, wave and chord errors travel as
// std::invalid_argument until a caller that knows the JSON key passes their text to fail, which
// must not return. totalBeats indexes the patterns unchecked, so it relies on the indices resolved
// here.
double MusicRecipe::totalBeats() const {
    double beats = 0.0;
    for (const SongEntry& e : order) beats += patterns[e.pattern].beats;
    return beats;
}

namespace {

// Shared by unmarked tone tokens and plain 'x' hits, so both kinds of lane leave the same room
// below an accent at 1.0.
constexpr double kDefaultVelocity = 0.8;

Voice parseVoice(const JsonReader& r, const std::string& role) {
    std::string name = r.string("voice", role == "drums" ? "" : "tone");
    if (name == "tone") return Voice::Tone;
    if (name == "kick") return Voice::Kick;
    if (name == "snare") return Voice::Snare;
    if (name == "hat") return Voice::Hat;
    if (name == "clap") return Voice::Clap;
    if (name == "crash") return Voice::Crash;
    if (name.empty()) r.fail("voice", "is missing (drums need kick, snare, hat, clap or crash)");
    r.fail("voice", "unknown voice '" + name + "' (tone, kick, snare, hat, clap or crash)");
}

// An absent key gives the fallback unchanged. A present one goes through parseNote, whose
// exception carries no path, so it is turned into a fault on this key.
int readNoteKey(const JsonReader& r, const char* key, int fallback) {
    if (!r.has(key)) return fallback;
    try {
        return parseNote(r.string(key));
    } catch (const std::invalid_argument& e) {
        r.fail(key, e.what());
    }
}

// The role is read before the voice because the voice's default depends on it, and the voice
// before everything whose default or meaning it decides. Keys of both voice families are accepted,
// but only the family in use is read; the other fields keep their struct defaults.
Instrument readInstrument(const JsonReader& r, const std::string& name) {
    r.allowOnly({"role",    "voice",    "step",   "gain",      "pan",     "delay", "reverb",    "duck",
                 "wave",    "duty",     "unison", "detune",    "width",   "sub",   "env",       "gate",
                 "lowpass", "highpass", "q",      "filterEnv", "vibrato", "drive", "transpose", "chords",
                 "center",  "arp",      "pitch",  "pitchEnd",  "decay",   "tone",  "noise",     "click"});
    Instrument in;
    in.name = name;
    in.role = r.string("role");
    if (in.role != "lead" && in.role != "bass" && in.role != "pad" && in.role != "drums")
        r.fail("role", "must be lead, bass, pad or drums");
    in.voice = parseVoice(r, in.role);
    // Equal sides mean a mismatch: a tone voice with the drums role gives true == true, and a kick
    // with the bass role gives false == false.
    if ((in.voice == Voice::Tone) == (in.role == "drums"))
        r.fail("voice", "drums use drum voices, the other roles use tone");
    // With these defaults a four-beat bar takes 8 tone tokens or 16 drum characters. The lower
    // bound keeps the step positive, so each token moves time forward.
    in.step = r.numberIn("step", in.voice == Voice::Tone ? 0.5 : 0.25, 1.0 / 64.0, 64.0);
    in.gain = r.numberIn("gain", 0.5, 0.0, 4.0);
    in.pan = r.numberIn("pan", 0.0, -1.0, 1.0);
    in.delaySend = r.numberIn("delay", 0.0, 0.0, 1.0);
    in.reverbSend = r.numberIn("reverb", 0.0, 0.0, 1.0);
    in.duck = r.numberIn("duck", 0.0, 0.0, 1.0);
    in.drive = r.numberIn("drive", 0.0, 0.0, 20.0);
    if (in.voice == Voice::Tone) {
        try {
            in.wave = parseWave(r.string("wave", "saw"));
        } catch (const std::invalid_argument& e) {
            r.fail("wave", e.what());
        }
        in.duty = r.numberIn("duty", 0.5, 0.02, 0.98);
        // The range is checked before the cast, which then drops any fraction: 3.7 becomes 3
        // voices.
        in.unison = static_cast<int>(r.numberIn("unison", 1.0, 1.0, 8.0));
        in.detuneCents = r.numberIn("detune", 0.0, 0.0, 100.0);
        in.width = r.numberIn("width", 0.0, 0.0, 1.0);
        in.sub = r.numberIn("sub", 0.0, 0.0, 2.0);
        in.env = readEnvelope(r, "env", Adsr{0.005, 0.15, 0.6, 0.12});
        in.gate = r.numberIn("gate", 1.0, 0.05, 1.0);
        in.lowPass = r.numberIn("lowpass", 18000.0, 20.0, 20000.0);
        in.highPass = r.numberIn("highpass", 0.0, 0.0, 10000.0);
        in.q = r.numberIn("q", 0.707, 0.3, 10.0);
        // The amount has no default, so it must be given once the object exists. The decay stays
        // above zero because renderTone divides by it.
        if (r.has("filterEnv")) {
            JsonReader f = r.object("filterEnv");
            f.allowOnly({"amount", "decay"});
            in.filterEnvHz = f.numberIn("amount", 0.0, 20000.0);
            in.filterDecay = f.numberIn("decay", 0.2, 0.001, 10.0);
        }
        // Rate and depth are both required here. The depth is in semitones, since renderTone
        // raises 2 to depth / 12.
        if (r.has("vibrato")) {
            JsonReader v = r.object("vibrato");
            v.allowOnly({"rate", "depth", "delay"});
            in.vibratoRate = v.numberIn("rate", 0.0, 30.0);
            in.vibratoDepth = v.numberIn("depth", 0.0, 2.0);
            in.vibratoDelay = v.numberIn("delay", 0.0, 0.0, 5.0);
        }
        in.transpose = static_cast<int>(r.numberIn("transpose", 0.0, -48.0, 48.0));
        // The type is tested first because get<bool>() on another type would throw the JSON
        // library's own error, without the recipe path.
        if (r.has("chords")) {
            if (!r.member("chords").is_boolean()) r.fail("chords", "must be true or false");
            in.chords = r.member("chords").get<bool>();
        }
        in.center = readNoteKey(r, "center", 60);
        // The step cannot be zero once the object is present. renderMusic relies on that, taking
        // an arpStep above zero as the sign that the arpeggio is on.
        if (r.has("arp")) {
            JsonReader a = r.object("arp");
            a.allowOnly({"step", "mode"});
            in.arpStep = a.numberIn("step", 1.0 / 64.0, 16.0);
            std::string mode = a.string("mode", "up");
            if (mode != "up" && mode != "updown") a.fail("mode", "must be \"up\" or \"updown\"");
            in.arpUpDown = mode == "updown";
        }
    } else {
        struct DrumDefaults {
            double pitch, pitchEnd, decay, tone, noise, click;
        };
        DrumDefaults d{};
        // Values follow the field order of DrumDefaults: pitch, pitchEnd, decay, tone, noise,
        // click. The kick's pair makes it drop from 150 to 48 Hz.
        switch (in.voice) {
            case Voice::Kick: d = {150.0, 48.0, 0.32, 0.0, 0.0, 0.25}; break;
            case Voice::Snare: d = {185.0, 185.0, 0.17, 0.35, 1800.0, 0.0}; break;
            case Voice::Hat: d = {420.0, 420.0, 0.05, 0.35, 7500.0, 0.0}; break;
            case Voice::Clap: d = {0.0, 0.0, 0.15, 0.0, 1200.0, 0.0}; break;
            case Voice::Crash: d = {380.0, 380.0, 1.4, 0.25, 4500.0, 0.0}; break;
            case Voice::Tone: break;
        }
        in.pitch = r.numberIn("pitch", d.pitch, 0.0, 10000.0);
        // Only the kick has an end pitch of its own. The others default to the pitch just read, so
        // that line must come first: a snare with pitch 200 gets 200 here, not 185.
        in.pitchEnd = r.numberIn("pitchEnd", in.voice == Voice::Kick ? d.pitchEnd : in.pitch, 0.0, 10000.0);
        // The lower bound matters to renderDrum, which divides time by the decay.
        in.decay = r.numberIn("decay", d.decay, 0.005, 10.0);
        in.tone = r.numberIn("tone", d.tone, 0.0, 1.0);
        in.noiseHz = r.numberIn("noise", d.noise, 0.0, 20000.0);
        in.click = r.numberIn("click", d.click, 0.0, 2.0);
    }
    return in;
}

struct ChordQuality {
    const char* name;
    // Semitones above the root. A ninth is written as 2 instead of 14 because voiceChord throws
    // the octave away and picks its own.
    std::vector<int> intervals;
};

// Splits the token into a letter, an optional accidental and a quality, then places each pitch
// class near the centre. With centre 60, "Am" has classes 9, 0 and 4; 69 lies too far up and drops
// to 57, giving 57, 60, 64. Throws std::invalid_argument for anything it cannot read.
std::vector<int> voiceChord(const std::string& token, int center) {
    static const std::vector<ChordQuality> kQualities = {
        {"", {0, 4, 7}},       {"m", {0, 3, 7}},        {"7", {0, 4, 7, 10}},     {"maj7", {0, 4, 7, 11}},
        {"m7", {0, 3, 7, 10}}, {"sus2", {0, 2, 7}},     {"sus4", {0, 5, 7}},      {"dim", {0, 3, 6}},
        {"aug", {0, 4, 8}},    {"add9", {0, 2, 4, 7}},  {"madd9", {0, 2, 3, 7}},  {"6", {0, 4, 7, 9}},
        {"m6", {0, 3, 7, 9}},  {"9", {0, 2, 4, 7, 10}}, {"m9", {0, 2, 3, 7, 10}}, {"5", {0, 7}},
    };
    // Indexed from the letter A, in semitones above C, which is why the zero sits at the third
    // place.
    static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};
    if (token.empty() || token[0] < 'A' || token[0] > 'G')
        throw std::invalid_argument("'" + token + "' is not a chord");
    int root = kSemitone[token[0] - 'A'];
    std::size_t i = 1;
    // At most one accidental is taken; a second one becomes part of the quality and is rejected
    // there. The root may leave 0..11, as "Cb" does with -1, and is brought back further down.
    if (i < token.size() && (token[i] == '#' || token[i] == 'b')) {
        root += token[i] == '#' ? 1 : -1;
        ++i;
    }
    std::string quality = token.substr(i);
    // The whole suffix has to match, so the table's order is free: "m7" cannot be taken for "m".
    for (const ChordQuality& q : kQualities) {
        if (quality != q.name) continue;
        // Each chord tone goes to the octave nearest the centre: close voicings that
        // move smoothly from chord to chord without hand-written inversions.
        std::vector<int> notes;
        for (int interval : q.intervals) {
            // The remainder of a negative number is negative in C++, hence the added 12 and second
            // remainder: -1 becomes 11.
            int pc = ((root + interval) % 12 + 12) % 12;
            // This gives center to center + 11. The next line folds offsets 7 to 11 down an
            // octave, so notes end up from center - 5 to center + 6, and a tone exactly six away
            // stays above.
            int m = center + (((pc - center) % 12) + 12) % 12;
            if (m - center > 6) m -= 12;
            notes.push_back(m);
        }
        // Folding can put the root above the other tones. Sorting makes the first note the lowest,
        // which renderTone uses for its sub oscillator, and lets arpeggios climb; std::unique also
        // needs equal notes side by side.
        std::sort(notes.begin(), notes.end());
        notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
        return notes;
    }
    throw std::invalid_argument("'" + token + "' has an unknown chord quality '" + quality + "'");
}

// Lane text: a string, a list of strings (joined), or {"step": beats, "notes": ...}.
std::string laneText(const JsonReader& pattern, const std::string& key, const nlohmann::json& v, double& step) {
    // The space after each part keeps neighbouring tokens apart: "C4 D4" and "E4" join to three
    // tokens, not to "D4E4". Lists inside lists are refused.
    auto join = [&](const nlohmann::json& x) {
        if (x.is_string()) return x.get<std::string>();
        if (x.is_array()) {
            std::string all;
            for (const auto& part : x) {
                if (!part.is_string()) pattern.fail(key, "lists of notes must hold strings");
                all += part.get<std::string>() + " ";
            }
            return all;
        }
        pattern.fail(key, "must be a note string, a list of note strings or {\"step\", \"notes\"}");
    };
    if (v.is_object()) {
        JsonReader o(v, pattern.where(key));
        o.allowOnly({"step", "notes"});
        // The caller passes in the instrument's step, which serves as the default, and gets the
        // lane's own step back through the reference.
        step = o.numberIn("step", step, 1.0 / 64.0, 64.0);
        return join(o.member("notes"));
    }
    return join(v);
}

// Each token except "|" takes one step: a note starts, "." lengthens the last one and "-" ends it.
// At step 0.5, "C4 . - E4" gives C4 at beat 0 for 1 beat, E4 at 1.5 for 0.5, and laneBeats 2.
std::vector<Note> parseToneLane(const std::string& text, const Instrument& in, double step,
                                const std::function<void(const std::string&)>& fail, double& laneBeats) {
    std::vector<Note> notes;
    std::istringstream words(text);
    std::string token;
    double beat = 0.0;
    // True only after a note has been pushed, which is what makes notes.back() valid below. A "."
    // at the start of a lane or after "-" is therefore silence.
    bool sounding = false;
    std::size_t index = 0;
    while (words >> token) {
        if (token == "|") continue;
        // Counted after bar lines are skipped, so a reported token number starts at 1 and ignores
        // them.
        ++index;
        if (token == ".") {
            if (sounding) notes.back().lengthBeats += step;
        } else if (token == "-") {
            sounding = false;
        } else {
            Note note;
            note.startBeat = beat;
            note.lengthBeats = step;
            note.velocity = kDefaultVelocity;
            std::string body = token;
            if (body.back() == '!') {
                note.velocity = 1.0;
                body.pop_back();
            } else if (body.back() == '?') {
                note.velocity = 0.5;
                body.pop_back();
            }
            try {
                // Explicit stacks win over chord symbols, even on a chord lane. The notes keep
                // their written order, so the first one written decides the sub oscillator's
                // pitch.
                if (body.find('+') != std::string::npos) {
                    std::size_t pos = 0;
                    while (pos <= body.size()) {
                        std::size_t plus = body.find('+', pos);
                        // On the last piece plus is npos and the length is huge; substr cuts it at
                        // the end of the string.
                        note.midi.push_back(parseNote(body.substr(pos, plus - pos)));
                        if (plus == std::string::npos) break;
                        pos = plus + 1;
                    }
                } else if (in.chords) {
                    note.midi = voiceChord(body, in.center);
                } else {
                    note.midi.push_back(parseNote(body));
                }
            } catch (const std::invalid_argument& e) {
                fail("token " + std::to_string(index) + ": " + e.what());
            }
            notes.push_back(note);
            sounding = true;
        }
        beat += step;
    }
    laneBeats = beat;
    return notes;
}

// Each character is a step, so spaces and bar lines are free. At step 0.25, "x..o" gives hits at
// beats 0 and 0.75 with velocities 0.8 and 0.45, and laneBeats 1.
std::vector<Note> parseDrumLane(const std::string& text, double step,
                                const std::function<void(const std::string&)>& fail, double& laneBeats) {
    std::vector<Note> notes;
    double beat = 0.0;
    std::size_t index = 0;
    for (char c : text) {
        // isspace is undefined for negative values other than EOF, which a plain char can hold for
        // non-ASCII text.
        if (std::isspace(static_cast<unsigned char>(c)) || c == '|') continue;
        ++index;
        double velocity = 0.0;
        switch (c) {
            case 'X': velocity = 1.0; break;
            case 'x': velocity = kDefaultVelocity; break;
            case 'o': velocity = 0.45; break;
            case '.':
            case '-': break;
            default:
                fail("step " + std::to_string(index) + ": '" + std::string(1, c) +
                     "' is not a hit (X accent, x hit, o ghost, . or - rest)");
        }
        // A velocity still at zero means a rest: no note is stored, but the beat moves on.
        if (velocity > 0.0) notes.push_back(Note{beat, step, {}, velocity});
        beat += step;
    }
    laneBeats = beat;
    return notes;
}

Pattern readPattern(const JsonReader& r, const std::string& name, const std::vector<Instrument>& instruments,
                    int beatsPerBar) {
    Pattern p;
    p.name = name;
    // Bars may be fractional: 0.25 bars of 4 beats make a one-beat pattern.
    p.beats = r.numberIn("bars", 0.25, 256.0) * beatsPerBar;
    for (auto it = r.value().begin(); it != r.value().end(); ++it) {
        const std::string& key = it.key();
        if (key == "bars") continue;
        auto found =
            std::find_if(instruments.begin(), instruments.end(), [&](const Instrument& in) { return in.name == key; });
        if (found == instruments.end()) r.fail(key, "is not one of the instruments");
        const Instrument& in = *found;
        // A copy, so that a lane's own step does not change the instrument for other lanes.
        double step = in.step;
        std::string text = laneText(r, key, it.value(), step);
        auto fail = [&](const std::string& problem) { r.fail(key, problem); };
        double laneBeats = 0.0;
        std::vector<Note> once = in.voice == Voice::Tone ? parseToneLane(text, in, step, fail, laneBeats)
                                                         : parseDrumLane(text, step, fail, laneBeats);
        if (laneBeats <= 0.0) r.fail(key, "has no steps");
        // An 8-beat pattern takes a 4-beat lane twice, while a 3-beat lane gives 2.67 and is
        // refused. The tolerance absorbs rounding from steps such as a third of a beat, and the
        // second test refuses a ratio that rounds to zero.
        double repeats = p.beats / laneBeats;
        if (std::fabs(repeats - std::round(repeats)) > 1e-6 || std::round(repeats) < 1.0) {
            std::ostringstream s;
            s << "covers " << laneBeats << " beats, which does not fill the pattern's " << p.beats
              << " beats a whole number of times";
            r.fail(key, s.str());
        }
        Lane lane;
        lane.instrument = static_cast<std::size_t>(found - instruments.begin());
        // The lane is repeated after parsing, so a leading "." does not extend the last note of
        // the previous pass. Copying each note keeps the original times intact: in pass two of a
        // 4-beat lane, beat 1.5 becomes 5.5.
        for (int k = 0; k < static_cast<int>(std::round(repeats)); ++k)
            for (Note n : once) {
                n.startBeat += k * laneBeats;
                lane.notes.push_back(n);
            }
        p.lanes.push_back(std::move(lane));
    }
    return p;
}

}  // namespace

MusicRecipe parseMusic(const nlohmann::json& json) {
    JsonReader r(json, "");
    r.allowOnly({"about", "bpm", "beatsPerBar", "channels", "seed", "instruments", "patterns", "order", "delay",
                 "reverb", "gainDb"});
    MusicRecipe m;
    // No default, so the tempo must be given. Its lower bound also keeps the division in seconds()
    // valid.
    m.bpm = r.numberIn("bpm", 30.0, 300.0);
    m.beatsPerBar = static_cast<int>(r.numberIn("beatsPerBar", 4.0, 1.0, 16.0));
    m.channels = static_cast<int>(r.numberIn("channels", 1.0, 1.0, 2.0));
    // The upper limit lies below 2^53, so each whole number up to it survives the trip through
    // double exactly.
    m.seed = static_cast<std::uint64_t>(r.numberIn("seed", 1.0, 0.0, 1e15));
    JsonReader instruments = r.object("instruments");
    // nlohmann::json iterates objects in key order, not in file order. Renaming an instrument can
    // therefore change the indices, and with them the seeds renderMusic derives.
    for (auto it = instruments.value().begin(); it != instruments.value().end(); ++it)
        m.instruments.push_back(readInstrument(JsonReader(it.value(), instruments.where(it.key())), it.key()));
    if (m.instruments.empty()) r.fail("instruments", "is empty");
    JsonReader patterns = r.object("patterns");
    for (auto it = patterns.value().begin(); it != patterns.value().end(); ++it)
        m.patterns.push_back(
            readPattern(JsonReader(it.value(), patterns.where(it.key())), it.key(), m.instruments, m.beatsPerBar));
    const nlohmann::json& order = r.member("order");
    // An empty order would give a loop of zero samples, and renderMusic takes remainders by the
    // loop length.
    if (!order.is_array() || order.empty()) r.fail("order", "must be a non-empty list of pattern names");
    for (std::size_t i = 0; i < order.size(); ++i) {
        const nlohmann::json& e = order[i];
        std::string where = "order[" + std::to_string(i) + "]";
        SongEntry entry;
        std::string name;
        if (e.is_string()) {
            name = e.get<std::string>();
        } else if (e.is_object()) {
            JsonReader o(e, where);
            o.allowOnly({"pattern", "transpose"});
            name = o.string("pattern");
            entry.transpose = static_cast<int>(o.numberIn("transpose", 0.0, -24.0, 24.0));
        } else {
            // Thrown directly because the path points at a list element, which is not a key of the
            // reader.
            throw RecipeError(where + ": must be a pattern name or {\"pattern\", \"transpose\"}");
        }
        auto found =
            std::find_if(m.patterns.begin(), m.patterns.end(), [&](const Pattern& p) { return p.name == name; });
        if (found == m.patterns.end()) throw RecipeError(where + ": no pattern named '" + name + "'");
        entry.pattern = static_cast<std::size_t>(found - m.patterns.begin());
        m.order.push_back(entry);
    }
    // Without this object the mix stays 0 and the echo is skipped; an empty object turns it on at
    // 0.5. The feedback limit below 1 makes repeats die away.
    if (r.has("delay")) {
        JsonReader d = r.object("delay");
        d.allowOnly({"beats", "feedback", "mix"});
        m.delayBeats = d.numberIn("beats", 0.75, 1.0 / 16.0, 8.0);
        m.delayFeedback = d.numberIn("feedback", 0.3, 0.0, 0.85);
        m.delayMix = d.numberIn("mix", 0.5, 0.0, 1.0);
    }
    if (r.has("reverb")) {
        JsonReader v = r.object("reverb");
        v.allowOnly({"size", "damping", "mix"});
        m.reverbSize = v.numberIn("size", 0.5, 0.0, 1.0);
        m.reverbDamping = v.numberIn("damping", 0.5, 0.0, 1.0);
        m.reverbMix = v.numberIn("mix", 0.5, 0.0, 1.0);
    }
    // Stays unset when absent, so "not given" can be told from 0 dB.
    if (r.has("gainDb")) m.gainDb = r.numberIn("gainDb", -60.0, 24.0);
    return m;
}

}  // namespace synth
