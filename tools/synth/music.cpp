/*
 * Reads a music recipe from JSON and renders it to a loop that can repeat without a seam. Parsing
 * turns note text into lanes of timed notes, and names into indices, so that rendering has no
 * names to look up. Every note is then added to shared buses that run eight seconds past the loop.
 * Echo is worked out next, reverb after it because it is partly fed by the echoes, and finally the
 * overhang is folded back onto the start. Random values come from seeds derived from the recipe,
 * so the same recipe gives the same audio.
 */
#include "music.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <sstream>

#include "recipe_json.hpp"

namespace synth {

// Counts a pattern each time the order plays it: 16 beats twice and 8 beats once make 40.
// renderMusic takes the loop length from this, so it has to agree with how the note offsets
// advance there.
double MusicRecipe::totalBeats() const {
  double beats = 0.0;
  for (const SongEntry& e : order) beats += patterns[e.pattern].beats;
  return beats;
}

namespace {

constexpr double kDefaultVelocity = 0.8;

// Drums get an empty default so that a missing voice is reported as missing, while other roles
// fall back to "tone". The function ends without a return value, so it depends on fail throwing.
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

// Returns a MIDI number. A bad note name is reported against the recipe key that held it.
int readNoteKey(const JsonReader& r, const char* key, int fallback) {
  if (!r.has(key)) return fallback;
  try {
    return parseNote(r.string(key));
  } catch (const std::invalid_argument& e) {
    r.fail(key, e.what());
  }
}

Instrument readInstrument(const JsonReader& r, const std::string& name) {
  // One list covers tone and drum keys together, but the branches below read only those of the
  // instrument's own kind.
  r.allowOnly({"role", "voice", "step", "gain", "pan", "delay", "reverb", "duck", "wave", "duty", "unison",
               "detune", "width", "sub", "env", "gate", "lowpass", "highpass", "q", "filterEnv", "vibrato",
               "drive", "transpose", "chords", "center", "arp", "pitch", "pitchEnd", "decay", "tone", "noise",
               "click"});
  Instrument in;
  in.name = name;
  in.role = r.string("role");
  if (in.role != "lead" && in.role != "bass" && in.role != "pad" && in.role != "drums")
    r.fail("role", "must be lead, bass, pad or drums");
  in.voice = parseVoice(r, in.role);
  // Both sides equal means a mismatch: a tone with role drums gives true and true, a kick with
  // role lead gives false and false.
  if ((in.voice == Voice::Tone) == (in.role == "drums"))
    r.fail("voice", "drums use drum voices, the other roles use tone");
  // Steps are in beats: half a beat for tones, a quarter for drums. A lane can override it in
  // laneText.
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
    // The cast drops the fraction, so 2.9 gives 2 oscillators.
    in.unison = static_cast<int>(r.numberIn("unison", 1.0, 1.0, 8.0));
    in.detuneCents = r.numberIn("detune", 0.0, 0.0, 100.0);
    in.width = r.numberIn("width", 0.0, 0.0, 1.0);
    in.sub = r.numberIn("sub", 0.0, 0.0, 2.0);
    in.env = readEnvelope(r, "env", Adsr{0.005, 0.15, 0.6, 0.12});
    in.gate = r.numberIn("gate", 1.0, 0.05, 1.0);
    // The default lies above the 17999 Hz limit in renderTone, so the low-pass is skipped unless
    // the recipe lowers it or adds a filter envelope.
    in.lowPass = r.numberIn("lowpass", 18000.0, 20.0, 20000.0);
    in.highPass = r.numberIn("highpass", 0.0, 0.0, 10000.0);
    in.q = r.numberIn("q", 0.707, 0.3, 10.0);
    if (r.has("filterEnv")) {
      JsonReader f = r.object("filterEnv");
      f.allowOnly({"amount", "decay"});
      in.filterEnvHz = f.numberIn("amount", 0.0, 20000.0);
      in.filterDecay = f.numberIn("decay", 0.2, 0.001, 10.0);
    }
    if (r.has("vibrato")) {
      JsonReader v = r.object("vibrato");
      v.allowOnly({"rate", "depth", "delay"});
      in.vibratoRate = v.numberIn("rate", 0.0, 30.0);
      in.vibratoDepth = v.numberIn("depth", 0.0, 2.0);
      in.vibratoDelay = v.numberIn("delay", 0.0, 0.0, 5.0);
    }
    in.transpose = static_cast<int>(r.numberIn("transpose", 0.0, -48.0, 48.0));
    if (r.has("chords")) {
      if (!r.member("chords").is_boolean()) r.fail("chords", "must be true or false");
      in.chords = r.member("chords").get<bool>();
    }
    in.center = readNoteKey(r, "center", 60);
    if (r.has("arp")) {
      JsonReader a = r.object("arp");
      a.allowOnly({"step", "mode"});
      // A step above zero is what switches arpeggios on in renderMusic.
      in.arpStep = a.numberIn("step", 1.0 / 64.0, 16.0);
      std::string mode = a.string("mode", "up");
      if (mode != "up" && mode != "updown") a.fail("mode", "must be \"up\" or \"updown\"");
      in.arpUpDown = mode == "updown";
    }
  } else {
    struct DrumDefaults {
      double pitch, pitchEnd, decay, tone, noise, click;
    };
    // Values follow the field order: start pitch, end pitch, decay in seconds, tone share, noise
    // filter frequency, click level. They serve as defaults, and the recipe can override each of
    // them.
    DrumDefaults d{};
    switch (in.voice) {
      case Voice::Kick: d = {150.0, 48.0, 0.32, 0.0, 0.0, 0.25}; break;
      case Voice::Snare: d = {185.0, 185.0, 0.17, 0.35, 1800.0, 0.0}; break;
      case Voice::Hat: d = {420.0, 420.0, 0.05, 0.35, 7500.0, 0.0}; break;
      case Voice::Clap: d = {0.0, 0.0, 0.15, 0.0, 1200.0, 0.0}; break;
      case Voice::Crash: d = {380.0, 380.0, 1.4, 0.25, 4500.0, 0.0}; break;
      case Voice::Tone: break;
    }
    in.pitch = r.numberIn("pitch", d.pitch, 0.0, 10000.0);
    in.pitchEnd = r.numberIn("pitchEnd", in.voice == Voice::Kick ? d.pitchEnd : in.pitch, 0.0, 10000.0);
    in.decay = r.numberIn("decay", d.decay, 0.005, 10.0);
    in.tone = r.numberIn("tone", d.tone, 0.0, 1.0);
    in.noiseHz = r.numberIn("noise", d.noise, 0.0, 20000.0);
    in.click = r.numberIn("click", d.click, 0.0, 2.0);
  }
  return in;
}

struct ChordQuality {
  const char* name;
  std::vector<int> intervals;
};

// Turns a chord name into sorted MIDI notes around center. With center 60, "G" has pitch classes
// 7, 11 and 2, which land on 67, 71 and 62. The first two lie more than 6 above the centre and
// drop an octave, giving 55, 59, 62.
std::vector<int> voiceChord(const std::string& token, int center) {
  static const std::vector<ChordQuality> kQualities = {
      {"", {0, 4, 7}},         {"m", {0, 3, 7}},          {"7", {0, 4, 7, 10}},     {"maj7", {0, 4, 7, 11}},
      {"m7", {0, 3, 7, 10}},   {"sus2", {0, 2, 7}},       {"sus4", {0, 5, 7}},      {"dim", {0, 3, 6}},
      {"aug", {0, 4, 8}},      {"add9", {0, 2, 4, 7}},    {"madd9", {0, 2, 3, 7}},  {"6", {0, 4, 7, 9}},
      {"m6", {0, 3, 7, 9}},    {"9", {0, 2, 4, 7, 10}},   {"m9", {0, 2, 3, 7, 10}}, {"5", {0, 7}},
  };
  // Indexed by letter from A, as semitones above C, so A is 9 and C is 0.
  static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};
  if (token.empty() || token[0] < 'A' || token[0] > 'G') throw std::invalid_argument("'" + token + "' is not a chord");
  int root = kSemitone[token[0] - 'A'];
  std::size_t i = 1;
  if (i < token.size() && (token[i] == '#' || token[i] == 'b')) {
    root += token[i] == '#' ? 1 : -1;
    ++i;
  }
  std::string quality = token.substr(i);
  for (const ChordQuality& q : kQualities) {
    // The rest of the token must match in full, so "Am7" looks for "m7" and a bare "A" matches the
    // empty name, a major triad.
    if (quality != q.name) continue;
    // Each chord tone goes to the octave nearest the centre: close voicings that
    // move smoothly from chord to chord without hand-written inversions.
    std::vector<int> notes;
    for (int interval : q.intervals) {
      // The remainder of a negative number is negative in C++, so 12 is added and reduced again:
      // the root of "Cb" is -1 and becomes 11.
      int pc = ((root + interval) % 12 + 12) % 12;
      int m = center + (((pc - center) % 12) + 12) % 12;
      // Leaves notes from 5 below the centre to 6 above it.
      if (m - center > 6) m -= 12;
      notes.push_back(m);
    }
    // Sorted order matters later: arpeggios climb in it, and renderTone builds the sub oscillator
    // on the first note.
    std::sort(notes.begin(), notes.end());
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    return notes;
  }
  throw std::invalid_argument("'" + token + "' has an unknown chord quality '" + quality + "'");
}

// Lane text: a string, a list of strings (joined), or {"step": beats, "notes": ...}.
std::string laneText(const JsonReader& pattern, const std::string& key, const nlohmann::json& v, double& step) {
  auto join = [&](const nlohmann::json& x) {
    if (x.is_string()) return x.get<std::string>();
    if (x.is_array()) {
      std::string all;
      for (const auto& part : x) {
        if (!part.is_string()) pattern.fail(key, "lists of notes must hold strings");
        // The space keeps the last token of one string from joining the first of the next.
        all += part.get<std::string>() + " ";
      }
      return all;
    }
    pattern.fail(key, "must be a note string, a list of note strings or {\"step\", \"notes\"}");
  };
  if (v.is_object()) {
    JsonReader o(v, pattern.where(key));
    o.allowOnly({"step", "notes"});
    // step arrives holding the instrument's value and is replaced here for this lane only, so the
    // caller must read it after this call.
    step = o.numberIn("step", step, 1.0 / 64.0, 64.0);
    return join(o.member("notes"));
  }
  return join(v);
}

std::vector<Note> parseToneLane(const std::string& text, const Instrument& in, double step,
                                const std::function<void(const std::string&)>& fail, double& laneBeats) {
  // Each token except "|" takes one step. With a step of 0.5, "C4 . - E4!" gives C4 at beat 0
  // lasting 1 beat, a rest, and E4 at beat 1.5 with full velocity, and the lane is 2 beats long.
  std::vector<Note> notes;
  std::istringstream words(text);
  std::string token;
  double beat = 0.0;
  bool sounding = false;
  std::size_t index = 0;
  while (words >> token) {
    if (token == "|") continue;
    ++index;
    if (token == ".") {
      // Extends the last note. After a rest or at the start of a lane nothing is sounding, so a
      // "." there is silence; sounding is true only once a note has been stored, so back() has one
      // to return.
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
        // Tested before the chord branch, so a chord instrument can still spell out exact notes,
        // as in "C4+E4+G4".
        if (body.find('+') != std::string::npos) {
          std::size_t pos = 0;
          while (pos <= body.size()) {
            std::size_t plus = body.find('+', pos);
            // For the last part plus is npos, and substr cuts the oversized count at the end of
            // the string.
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
    // The beat also advances for rests and holds, so the final value is the length of the lane.
    beat += step;
  }
  laneBeats = beat;
  return notes;
}

std::vector<Note> parseDrumLane(const std::string& text, double step,
                                const std::function<void(const std::string&)>& fail, double& laneBeats) {
  // Works on characters, not words, so hits need no spaces between them. With a step of 0.25,
  // "X..x" gives an accent at beat 0, a hit at 0.75 and a lane of 1 beat.
  std::vector<Note> notes;
  double beat = 0.0;
  std::size_t index = 0;
  for (char c : text) {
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
    // A velocity of zero stands for a rest. The stored length is not used when drums are rendered,
    // since decay decides how long they ring.
    if (velocity > 0.0) notes.push_back(Note{beat, step, {}, velocity});
    beat += step;
  }
  laneBeats = beat;
  return notes;
}

// Every key but "bars" has to name an instrument. Its lane is parsed once and then repeated until
// it fills the pattern, so a short groove need not be written out.
Pattern readPattern(const JsonReader& r, const std::string& name, const std::vector<Instrument>& instruments,
                    int beatsPerBar) {
  Pattern p;
  p.name = name;
  p.beats = r.numberIn("bars", 0.25, 256.0) * beatsPerBar;
  for (auto it = r.value().begin(); it != r.value().end(); ++it) {
    const std::string& key = it.key();
    if (key == "bars") continue;
    auto found = std::find_if(instruments.begin(), instruments.end(),
                              [&](const Instrument& in) { return in.name == key; });
    if (found == instruments.end()) r.fail(key, "is not one of the instruments");
    const Instrument& in = *found;
    double step = in.step;
    std::string text = laneText(r, key, it.value(), step);
    auto fail = [&](const std::string& problem) { r.fail(key, problem); };
    double laneBeats = 0.0;
    std::vector<Note> once = in.voice == Voice::Tone ? parseToneLane(text, in, step, fail, laneBeats)
                                                    : parseDrumLane(text, step, fail, laneBeats);
    // Comes before the division below, which an empty lane would turn into infinity.
    if (laneBeats <= 0.0) r.fail(key, "has no steps");
    double repeats = p.beats / laneBeats;
    // In an 8-beat pattern a lane of 4 beats repeats twice, while lanes of 3 or 16 beats are
    // refused. The tolerance absorbs rounding from summed steps such as 1/3.
    if (std::fabs(repeats - std::round(repeats)) > 1e-6 || std::round(repeats) < 1.0) {
      std::ostringstream s;
      s << "covers " << laneBeats << " beats, which does not fill the pattern's " << p.beats
        << " beats a whole number of times";
      r.fail(key, s.str());
    }
    Lane lane;
    // Stored as an index into the instrument list, so that list must keep its order from here on.
    lane.instrument = static_cast<std::size_t>(found - instruments.begin());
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

// Reads instruments, then patterns, then the order, because lanes are matched to instruments by
// name and song entries to patterns.
MusicRecipe parseMusic(const nlohmann::json& json) {
  JsonReader r(json, "");
  r.allowOnly({"about", "bpm", "beatsPerBar", "channels", "seed", "instruments", "patterns", "order", "delay",
               "reverb", "gainDb"});
  MusicRecipe m;
  m.bpm = r.numberIn("bpm", 30.0, 300.0);
  m.beatsPerBar = static_cast<int>(r.numberIn("beatsPerBar", 4.0, 1.0, 16.0));
  m.channels = static_cast<int>(r.numberIn("channels", 1.0, 1.0, 2.0));
  // The upper limit is below 2 to the 53rd, so each whole number up to it passes through a double
  // unchanged.
  m.seed = static_cast<std::uint64_t>(r.numberIn("seed", 1.0, 0.0, 1e15));
  JsonReader instruments = r.object("instruments");
  // JSON objects iterate in key order, not file order. An instrument's index feeds the note seeds,
  // so adding or renaming one can change the noise of others.
  for (auto it = instruments.value().begin(); it != instruments.value().end(); ++it)
    m.instruments.push_back(readInstrument(JsonReader(it.value(), instruments.where(it.key())), it.key()));
  if (m.instruments.empty()) r.fail("instruments", "is empty");
  JsonReader patterns = r.object("patterns");
  for (auto it = patterns.value().begin(); it != patterns.value().end(); ++it)
    m.patterns.push_back(readPattern(JsonReader(it.value(), patterns.where(it.key())), it.key(), m.instruments,
                                     m.beatsPerBar));
  const nlohmann::json& order = r.member("order");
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
      throw RecipeError(where + ": must be a pattern name or {\"pattern\", \"transpose\"}");
    }
    auto found = std::find_if(m.patterns.begin(), m.patterns.end(), [&](const Pattern& p) { return p.name == name; });
    if (found == m.patterns.end()) throw RecipeError(where + ": no pattern named '" + name + "'");
    entry.pattern = static_cast<std::size_t>(found - m.patterns.begin());
    m.order.push_back(entry);
  }
  // Giving the object at all switches the echo on: even an empty one sets a mix of 0.5. The reverb
  // below works the same way.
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
  // When given, renderRecipe passes it to setLevel as a fixed gain in place of the music level
  // target.
  if (r.has("gainDb")) m.gainDb = r.numberIn("gainDb", -60.0, 24.0);
  return m;
}

namespace {

// Curve from 1 down to 0 over x in [0, 1], exact at both ends.
double fall(double x) {
  // A bare exponential would stop at exp(-4), about 0.018, and end on a step. Subtracting that
  // remainder and rescaling brings it to exactly 0; halfway along the curve is at about 0.12.
  constexpr double kCurve = 4.0;
  static const double kTail = std::exp(-kCurve);
  if (x >= 1.0) return 0.0;
  if (x <= 0.0) return 1.0;
  return (std::exp(-kCurve * x) - kTail) / (1.0 - kTail);
}

struct PanGains {
  float left;
  float right;
};

// Equal power, scaled so the centre sends 1 to each side.
PanGains panGains(double pan) {
  // Pan -1..1 becomes an angle from 0 to a quarter turn. Centre gives cos(45°) times the square
  // root of 2, which is 1 on both sides; hard left gives 1.414 and 0.
  double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
  return {static_cast<float>(std::cos(angle) * std::sqrt(2.0)), static_cast<float>(std::sin(angle) * std::sqrt(2.0))};
}

// Mix buffers for the whole song plus its tail. All five have the same length, because writeVoice
// uses one index for them all.
struct Buses {
  std::vector<float> left, right, delaySend, reverbSend;
  std::vector<float> kickEnvelope;  // 0..1, how hard the kick is pushing other parts down
};

// Derives a new seed from two numbers, so that neighbouring notes do not start from neighbouring
// generator states.
std::uint64_t mixSeed(std::uint64_t a, std::uint64_t b) {
  Rng r(a * 0x100000001B3ULL ^ (b + 0x9E3779B97F4A7C15ULL));
  return r.nextU64();
}

// Adds one sample to the buses; at must lie inside them, which the callers ensure by limiting
// their counts. Ducking needs a finished kickEnvelope and comes before the sends, so echoes and
// reverb are pushed down too: duck 0.6 at envelope 0.5 leaves a gain of 0.7. The sends take the
// signal before panning.
void writeVoice(const Instrument& in, PanGains pan, Buses& b, std::size_t at, float l, float r) {
  if (in.duck > 0.0) {
    float g = 1.0F - static_cast<float>(in.duck) * b.kickEnvelope[at];
    l *= g;
    r *= g;
  }
  b.left[at] += l * pan.left;
  b.right[at] += r * pan.right;
  float mid = 0.5F * (l + r);
  b.delaySend[at] += mid * static_cast<float>(in.delaySend);
  b.reverbSend[at] += mid * static_cast<float>(in.reverbSend);
}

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
  // Without stereo the right channel copies the left, so its filters need not run.
  const bool stereo = in.width > 0.0 && unison > 1;
  for (int m : midi) {
    for (int u = 0; u < unison; ++u) {
      // Spreads the voices evenly from -1 to 1. Three of them get -1, 0 and 1, so a detune of 10
      // cents puts them 0.1 semitone below, on, and 0.1 above the note.
      double spread = unison > 1 ? 2.0 * u / (unison - 1) - 1.0 : 0.0;
      double hz = midiToHz(m + spread * in.detuneCents / 100.0);
      PanGains g = stereo ? panGains(spread * in.width) : PanGains{1.0F, 1.0F};
      // Unison voices start at random phases; a single voice starts at 0. This draw precedes the
      // seed draw on the next line, and swapping them would change the sound of existing recipes.
      double phase = unison > 1 ? phases.nextUnit() : 0.0;
      parts.push_back(Part{Oscillator(in.wave, in.duty, phases.nextU64(), phase), hz, g.left, g.right});
    }
  }
  // Divides by the square root of the part count, so a three-note chord with two voices each has
  // its 6 parts scaled by about 0.41.
  const float partScale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(parts.size())));
  Oscillator sub(Wave::Sine, 0.5, 1, 0.0);
  // One octave below the first note, which is the lowest in a named chord but simply the first one
  // written in a "+" list.
  const double subHz = midi.empty() ? 0.0 : midiToHz(midi.front() - 12);
  Svf lowL(Svf::Mode::Low), lowR(Svf::Mode::Low), highL(Svf::Mode::High), highR(Svf::Mode::High);
  const bool useLow = in.lowPass < 17999.0 || in.filterEnvHz > 0.0;
  const bool useHigh = in.highPass > 0.0;
  if (useHigh) {
    highL.set(in.highPass, in.q);
    highR.set(in.highPass, in.q);
  }
  const double end = in.env.end(gateSeconds);
  // Stops at the end of the buffers. The inner min keeps the unsigned subtraction from wrapping
  // when a note starts past the end.
  const std::size_t count = std::min(b.left.size() - std::min(start, b.left.size()),
                                     static_cast<std::size_t>(std::ceil(end * kSampleRate)));
  // Rescales so that an input of 1 still comes out as 1. For drive 2, tanh gives 0.964 and the
  // factor is 1.037.
  const double driveNorm = in.drive > 0.0 ? 1.0 / std::tanh(in.drive) : 1.0;
  const PanGains pan = panGains(in.pan);
  constexpr std::size_t kControlEvery = 16;
  // Envelope and vibrato move slowly next to the audio, so they are worked out
  // every kControlEvery samples and interpolated in between.
  auto ampAt = [&](double t) { return in.env.level(t, gateSeconds) * velocity * in.gain; };
  auto ratioAt = [&](double t) {
    if (in.vibratoDepth <= 0.0) return 1.0;
    double fadeIn = std::clamp((t - in.vibratoDelay) / 0.15, 0.0, 1.0);
    // The depth is in semitones, hence the division by 12, and it grows from nothing over 0.15 s
    // once the delay has passed.
    return std::pow(2.0, in.vibratoDepth * fadeIn * std::sin(2.0 * kPi * in.vibratoRate * t) / 12.0);
  };
  double ampFrom = 0.0, ampTo = 0.0, ratioFrom = 1.0, ratioTo = 1.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const std::size_t phaseInBlock = i % kControlEvery;
    if (phaseInBlock == 0) {
      const double tNext = static_cast<double>(i + kControlEvery) / kSampleRate;
      ampFrom = ampAt(t);
      // The end value of one block is the start value of the next, so the level moves in connected
      // lines and does not step every 16 samples.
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
    // Added to both sides at equal level, outside the part scaling, so its weight does not shrink
    // with larger chords. It still passes through drive and filters.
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
      if (i % kControlEvery == 0) {
        // The sweep starts at lowPass plus the full amount and falls by a factor of e per
        // filterDecay. With 500 Hz, amount 2000 and decay 0.2, the cutoff is 2500 Hz at first and
        // about 1236 Hz after 0.2 s.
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
    // Applied after drive and filters, so a quieter note is not also less distorted.
    const float amp = static_cast<float>(ampFrom + (ampTo - ampFrom) * blend);
    writeVoice(in, pan, b, start + i, l * amp, r * amp);
  }
}

// Renders one hit, whose length comes from decay and not from the lane's step. Pitched parts add
// up phase sample by sample, which keeps the wave continuous while the frequency slides.
void renderDrum(const Instrument& in, Buses& b, std::size_t start, double velocity, std::uint64_t seed) {
  Rng noise(seed);
  // Inharmonic square partials give hats and cymbals their metallic shimmer.
  static const std::array<double, 6> kMetal = {1.0, 1.4471, 1.617, 1.9265, 2.5028, 2.6637};
  std::vector<Oscillator> metal;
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
    case Voice::Crash:
      high.set(in.noiseHz, 0.9);
      break;
    case Voice::Clap:
      band.set(in.noiseHz, 1.8);
      // Makes room for the tail of the clap, which only begins to fall 30 ms in.
      length += 0.03;
      break;
    case Voice::Kick:
    case Voice::Tone:
      break;
  }
  double phase = 0.0;
  const std::size_t count =
      std::min(b.left.size() - std::min(start, b.left.size()), static_cast<std::size_t>(std::ceil(length * kSampleRate)));
  const double driveNorm = in.drive > 0.0 ? 1.0 / std::tanh(in.drive) : 1.0;
  const PanGains pan = panGains(in.pan);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    double s = 0.0;
    switch (in.voice) {
      case Voice::Kick: {
        // Slides from pitch to pitchEnd with a 35 ms time constant: the default 150 to 48 Hz has
        // reached about 86 Hz after 35 ms.
        double hz = in.pitchEnd + (in.pitch - in.pitchEnd) * std::exp(-t / 0.035);
        phase += hz / kSampleRate;
        s = std::sin(2.0 * kPi * phase) * fall(t / in.decay);
        s += in.click * noise.nextSigned() * std::exp(-t / 0.0025);
        break;
      }
      case Voice::Snare: {
        // Starts at one and a half times the pitch and settles within a few hundredths of a
        // second.
        double hz = in.pitch * (1.0 + 0.5 * std::exp(-t / 0.012));
        phase += hz / kSampleRate;
        // The drum body dies away in 60 percent of the decay, leaving the noise to ring on alone.
        double body = std::sin(2.0 * kPi * phase) * fall(t / (in.decay * 0.6));
        double hiss = low.process(high.process(noise.nextSigned())) * fall(t / in.decay);
        s = body * in.tone + hiss * (1.0 - in.tone) * 1.6;
        break;
      }
      case Voice::Hat:
      case Voice::Crash: {
        double shimmer = 0.0;
        for (std::size_t k = 0; k < metal.size(); ++k) shimmer += metal[k].next(in.pitch * kMetal[k]);
        // Dividing by 6 averages the six partials, so tone blends two signals of similar range.
        double x = noise.nextSigned() * (1.0 - in.tone) + shimmer / 6.0 * in.tone;
        s = high.process(static_cast<float>(x)) * fall(t / in.decay);
        break;
      }
      case Voice::Clap: {
        double env = 0.0;
        // Three short bursts start at 0, 11 and 22 ms and last 12 ms each. The comparison is
        // needed because fall returns 1 for negative input, which would open a burst before its
        // time.
        for (int burst = 0; burst < 3; ++burst) env = std::max(env, fall((t - burst * 0.011) / 0.012) * (t >= burst * 0.011));
        // The longer tail joins with the third burst, holds at 0.7 until 30 ms and then falls over
        // the decay. Taking the larger value instead of the sum keeps the envelope at 1 or less.
        env = std::max(env, 0.7 * fall((t - 0.03) / in.decay) * (t >= 0.022));
        s = band.process(noise.nextSigned()) * env * 2.5;
        break;
      }
      case Voice::Tone:
        break;
    }
    if (in.drive > 0.0) s = std::tanh(in.drive * s) * driveNorm;
    // The ramp lasts 0.4 ms, about 18 samples.
    s *= std::min(1.0, t / 0.0004);  // no hit starts on a step
    float v = static_cast<float>(s * velocity * in.gain);
    writeVoice(in, pan, b, start + i, v, v);
  }
}

}  // namespace

Clip renderMusic(const MusicRecipe& m) {
  const double secondsPerBeat = 60.0 / m.bpm;
  // Rounds from the absolute beat each time, so rounding errors do not add up over a long song. At
  // 120 bpm, 16 beats are 8 s or 352800 samples.
  auto beatToSample = [&](double beat) { return static_cast<std::size_t>(std::llround(beat * secondsPerBeat * kSampleRate)); };
  const std::size_t loop = beatToSample(m.totalBeats());
  constexpr double kTailSeconds = 8.0;
  const std::size_t tail = static_cast<std::size_t>(kTailSeconds * kSampleRate);
  // Notes, echoes and reverb may ring past the loop into the tail, which is folded back at the
  // end.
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
    // Kick times are collected before any note is rendered, because writeVoice reads the envelope
    // as it goes and lanes can come in any order.
    double offset = 0.0;
    for (const SongEntry& e : m.order) {
      const Pattern& p = m.patterns[e.pattern];
      for (const Lane& lane : p.lanes)
        if (m.instruments[lane.instrument].voice == Voice::Kick)
          for (const Note& n : lane.notes) kickBeats.push_back(offset + n.startBeat);
      offset += p.beats;
    }
  }
  const double loopBeats = m.totalBeats();
  const std::size_t duckLength = static_cast<std::size_t>(0.3 * kSampleRate);
  for (double kb : kickBeats) {
    // In a 16-beat loop, a kick at beat 15.9 also counts at -0.1 and so still ducks the first
    // notes. The later copy ducks what rings into the tail.
    for (double shift : {-loopBeats, 0.0, loopBeats}) {
      double at = (kb + shift) * secondsPerBeat * kSampleRate;
      long first = static_cast<long>(std::llround(at));
      for (std::size_t i = 0; i < duckLength; ++i) {
        long pos = first + static_cast<long>(i);
        if (pos < 0 || pos >= static_cast<long>(total)) continue;
        double t = static_cast<double>(i) / kSampleRate;
        // Rises over 4 ms and falls over 260 ms, so it is back at 0 well inside the 0.3 s window.
        // Overlapping kicks take the larger value below, which keeps the envelope within 0..1.
        double env = t < 0.004 ? t / 0.004 : fall((t - 0.004) / 0.26);
        b.kickEnvelope[static_cast<std::size_t>(pos)] = std::max(b.kickEnvelope[static_cast<std::size_t>(pos)], static_cast<float>(env));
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
        // The running count gives repeated notes different noise. It covers all instruments, so
        // inserting a note changes the seeds of those after it.
        const std::uint64_t seed = mixSeed(m.seed, lane.instrument * 1000003ULL + noteCount);
        // Drums have no note pitches, so transposing a song entry leaves them as they are.
        if (in.voice != Voice::Tone) {
          renderDrum(in, b, beatToSample(beat), n.velocity, seed);
          continue;
        }
        std::vector<int> pitches;
        // Song and instrument transpositions add up, and the result is held within the MIDI range.
        for (int midi : n.midi) pitches.push_back(std::clamp(midi + e.transpose + in.transpose, 0, 127));
        if (in.arpStep > 0.0 && pitches.size() > 1) {
          // In updown mode the inner notes are appended in reverse: four notes play as 0 1 2 3 2
          // 1, so neither the top nor the bottom sounds twice in a row. Two notes need nothing
          // added.
          std::vector<int> cycle = pitches;
          if (in.arpUpDown)
            for (std::size_t k = pitches.size() - 2; k >= 1 && k < pitches.size(); --k) cycle.push_back(pitches[k]);
          std::size_t k = 0;
          // The small margin stops rounding from adding a sliver of a note at the end. A 1-beat
          // chord with step 0.3 gives three full notes and a last one of 0.1 beat.
          for (double sub = 0.0; sub < n.lengthBeats - 1e-9; sub += in.arpStep, ++k) {
            double len = std::min(in.arpStep, n.lengthBeats - sub);
            renderTone(in, b, beatToSample(beat + sub), len * secondsPerBeat * in.gate, {cycle[k % cycle.size()]},
                       n.velocity, mixSeed(seed, k));
          }
        } else {
          renderTone(in, b, beatToSample(beat), n.lengthBeats * secondsPerBeat * in.gate, pitches, n.velocity, seed);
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
      // Both lines are read before they are overwritten, which makes the delay exactly length
      // samples.
      float outL = lineL[pos];
      float outR = lineR[pos];
      // Each line is fed from the other one. A send is heard on the left after one delay, on the
      // right after two at the feedback level, then on the left again at its square; each crossing
      // also passes a low-pass.
      lineL[pos] = b.delaySend[i] + fb * dampR.process(outR);
      lineR[pos] = fb * dampL.process(outL);
      pos = (pos + 1) % length;
      b.left[i] += outL * mix;
      b.right[i] += outR * mix;
      // Echoes add to the reverb input, so this pass has to finish before the reverb runs.
      b.reverbSend[i] += 0.3F * (outL + outR) * 0.5F;
    }
  }
  if (m.reverbMix > 0.0) {
    Reverb room(m.reverbSize, m.reverbDamping);
    const float mix = static_cast<float>(m.reverbMix);
    // Runs through the tail as well, so the room can ring out past the loop end.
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
    // Using i + 1 makes the argument reach 1 on the last sample, where the gain is exactly 0.
    float g = static_cast<float>(fall(static_cast<double>(i + 1) / fade));
    b.left[total - fade + i] *= g;
    b.right[total - fade + i] *= g;
  }
  // The modulo covers loops shorter than the tail: a 3 s loop takes the 8 s in three rounds.
  // Targets lie below loop and sources above it, so no sample is read after being changed.
  for (std::size_t i = loop; i < total; ++i) {
    b.left[i % loop] += b.left[i];
    b.right[i % loop] += b.right[i];
  }
  b.left.resize(loop);
  b.right.resize(loop);

  Clip clip;
  if (m.channels == 1) {
    // Averages the sides, so a part panned to the centre keeps its level in mono.
    for (std::size_t i = 0; i < loop; ++i) b.left[i] = 0.5F * (b.left[i] + b.right[i]);
    clip.channels.push_back(std::move(b.left));
  } else {
    clip.channels.push_back(std::move(b.left));
    clip.channels.push_back(std::move(b.right));
  }
  return clip;
}

}  // namespace synth
