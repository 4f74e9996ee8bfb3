/*
 * Turns a recorded run into lines of text and back. During play, Recorder writes a header when it
 * opens its file, then lines for the frames as they pass, and an end line when it is closed.
 * writeRecording makes the same kind of text from a whole Recording in memory, and both share the
 * formatters for the header, events and resizes. readRecording loads a file and hands it to
 * parseRecording, which checks words and ranges and stops at the first wrong line, naming its
 * number. Formatters and parser have to change together: a word added or moved on one side is
 * refused or misread on the other.
 */
#include "platform/internal/replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/calendar.h"
#include "platform/data.h"
#include "platform/internal/escape.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace rd {

// The parser bounds key codes and buttons by RecordingLimits alone, so a change in SDL's counts
// has to stop the build here; otherwise events could be recorded that the parser then refuses.
static_assert(RecordingLimits::kKeyCodes == SDL_NUM_SCANCODES && RecordingLimits::kPadButtons == SDL_CONTROLLER_BUTTON_MAX,
              "a recording takes every key and button the input phase records");

namespace {
// The first line of a recording, matched whole with its number, so text in a format with another
// number is turned away before any of its lines are read.
constexpr const char* kMagic = "rundown-recording 2";
// The format before the screen and a run's starting state were kept.
constexpr const char* kOldMagic = "rundown-recording 1";

// These words are part of the file format: renaming one makes recordings already written
// unreadable. kindOf looks names up through this same function, so there is no second table to
// keep in step.
const char* kindName(InputEvent::Kind k) {
    switch (k) {
        case InputEvent::Kind::KeyDown: return "keydown";
        case InputEvent::Kind::KeyUp: return "keyup";
        case InputEvent::Kind::PointerDown: return "down";
        case InputEvent::Kind::PointerMove: return "move";
        case InputEvent::Kind::PointerUp: return "up";
        case InputEvent::Kind::PadDown: return "paddown";
        case InputEvent::Kind::PadUp: return "padup";
        case InputEvent::Kind::FocusLost: return "focuslost";
        case InputEvent::Kind::FocusGained: return "focusgained";
        case InputEvent::Kind::Background: return "background";
    }
    return "?";
}

// Tries each kind from 0 up to Background, so the kinds have to be numbered without gaps and
// Background has to stay the last; one added after it would be written but not recognised here.
bool kindOf(const std::string& name, InputEvent::Kind& out) {
    for (int k = 0; k <= int(InputEvent::Kind::Background); ++k)
        if (name == kindName(InputEvent::Kind(k))) {
            out = InputEvent::Kind(k);
            return true;
        }
    return false;
}

}  // namespace

namespace {

using Limits = RecordingLimits;

// One line's words, split at single spaces as the recorder writes them.
std::vector<std::string> wordsOf(const std::string& line) {
    // Two spaces in a row, or one at either end, give an empty word, which the parser then refuses
    // in most places. The result holds at least one word, even for an empty line, so w[0] exists.
    std::vector<std::string> words;
    size_t from = 0;
    for (size_t at; (at = line.find(' ', from)) != std::string::npos; from = at + 1)
        words.push_back(line.substr(from, at - from));
    words.push_back(line.substr(from));
    return words;
}

// A whole number from lo to hi in plain digits, with a minus sign below 0.
bool wholeIn(const std::string& w, int64_t lo, int64_t hi, int64_t& out) {
    // The digit test comes first because strtoll would also take leading blanks, a plus sign and
    // trailing text. An empty word and a lone "-" both have as many characters as sign places, so
    // the size test refuses them.
    const size_t digits = !w.empty() && w[0] == '-' ? 1 : 0;
    if (w.size() == digits || w.size() - digits > 19 || w.find_first_not_of("0123456789", digits) != std::string::npos)
        return false;
    // 19 digits can still be too many for 64 bits: 9999999999999999999 passes the tests above, and
    // strtoll reports it through errno. errno must be cleared first, as a successful call leaves
    // an older value standing.
    errno = 0;
    long long v = std::strtoll(w.c_str(), nullptr, 10);
    if (errno) return false;
    // `out` is set even when the value then proves out of range, so callers may use it only after
    // a true result.
    out = v;
    return v >= lo && v <= hi;
}

// Takes the full unsigned range, which wholeIn cannot: 18446744073709551615 has 20 digits. The
// minus sign has to be refused before the conversion, because strtoull accepts one and wraps the
// value round instead of failing.
bool seedOf(const std::string& w, uint64_t& out) {
    if (w.empty() || w.size() > 20 || w.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    unsigned long long v = std::strtoull(w.c_str(), nullptr, 10);
    if (errno) return false;
    out = v;
    return true;
}

// A pixel position as the recorder prints it (%.9g): finite and near the screen.
bool pixelOf(const std::string& w, float& out) {
    // The set of characters keeps out "nan", "inf", hexadecimal and blanks, all of which strtod
    // would take.
    if (w.empty() || w.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char* end = nullptr;
    double v = std::strtod(w.c_str(), &end);
    // The end test catches words made of allowed characters that are not one number, such as
    // "1-2", where strtod stops after the 1. "1e999" passes it but becomes infinite, so finiteness
    // is tested as well.
    if (end != w.c_str() + w.size() || !std::isfinite(v) || std::fabs(v) > Limits::kMaxPointerPixels) return false;
    out = float(v);
    return true;
}

bool pointerKind(InputEvent::Kind k) {
    return k == InputEvent::Kind::PointerDown || k == InputEvent::Kind::PointerMove || k == InputEvent::Kind::PointerUp;
}

// Reads one event's fields after its kind: CODE ID X Y. A key's code is a key
// code, a gamepad button's a button; pointers carry an id and a position;
// every field an event does not use is 0.
std::string eventFields(const std::vector<std::string>& w, InputEvent& e) {
    // Expects all seven words of the line and e.kind already set, since the kind decides which
    // codes are allowed. The result is the complaint, or an empty string when the fields are good.
    int64_t code = 0;
    const bool key = e.kind == InputEvent::Kind::KeyDown || e.kind == InputEvent::Kind::KeyUp;
    const bool pad = e.kind == InputEvent::Kind::PadDown || e.kind == InputEvent::Kind::PadUp;
    if (key && !wholeIn(w[3], 1, Limits::kKeyCodes - 1, code))
        return "expected a key code from 1 to " + std::to_string(Limits::kKeyCodes - 1);
    if (pad && !wholeIn(w[3], 0, Limits::kPadButtons - 1, code))
        return "expected a gamepad button from 0 to " + std::to_string(Limits::kPadButtons - 1);
    // Compared as text, so the code has to be exactly "0"; "00" or "-0" is refused.
    if (!key && !pad && w[3] != "0") return "expected 0 as the code of a " + w[2] + " event";
    e.code = int(code);
    if (!wholeIn(w[4], INT64_MIN, INT64_MAX, e.id)) return "expected a pointer id";
    if (!pixelOf(w[5], e.position.x) || !pixelOf(w[6], e.position.y))
        return "expected a position within " + std::to_string(int64_t(Limits::kMaxPointerPixels)) + " pixels";
    // The pointer fields are read for every kind and compared as numbers, so a position printed as
    // "-0" still counts as 0 here.
    if (!pointerKind(e.kind) && (e.id != 0 || e.position.x != 0 || e.position.y != 0))
        return "expected 0 0 0 as the pointer of a " + w[2] + " event";
    return {};
}

}  // namespace

namespace {

// A number with a fraction, as the recorder prints it (%.9g), from lo to hi.
bool realIn(const std::string& w, double lo, double hi, double& out) {
    // The same tests as pixelOf, but with limits given by the caller and the result left as a
    // double; callers narrow it to float themselves.
    if (w.empty() || w.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char* end = nullptr;
    double v = std::strtod(w.c_str(), &end);
    if (end != w.c_str() + w.size() || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool flagOf(const std::string& w, bool& out) {
    if (w != "0" && w != "1") return false;
    out = w == "1";
    return true;
}

// "W H L R T B PPI" from word `at` on.
std::string screenFields(const std::vector<std::string>& w, size_t at, ScreenShape& s) {
    using L = RecordingLimits;
    // The caller must have made sure that seven words follow from `at`. Values gather in v first,
    // so `s` is untouched unless the whole shape is good.
    int64_t v[6];
    // The first two numbers are the sides and start at 1; the four insets may be 0.
    for (int i = 0; i < 6; ++i)
        if (!wholeIn(w[at + size_t(i)], i < 2 ? 1 : 0, L::kMaxScreenPixels, v[i]))
            return "expected a screen of 1 to " + std::to_string(L::kMaxScreenPixels) +
                   " pixels a side, its insets from 0 to as many";
    double ppi = 0;
    if (!realIn(w[at + 6], L::kLeastPpi, L::kMostPpi, ppi)) return "expected pixels per inch from 10 to 2000";
    s.width = int(v[0]);
    s.height = int(v[1]);
    s.left = int(v[2]);
    s.right = int(v[3]);
    s.top = int(v[4]);
    s.bottom = int(v[5]);
    s.ppi = float(ppi);
    return {};
}

// YYYY-MM-DD as a calendar day, or "-" for none.
bool dayOf(const std::string& w, int& out) {
    // -1 stands for no day in RunSummary as well: writeRecording prints "-" for a day below 0, so
    // the value survives being written and read.
    if (w == "-") {
        out = -1;
        return true;
    }
    return Calendar::parseDay(w, out);
}

// Nine significant digits are enough to bring any float back unchanged: 0.1f is printed as
// 0.100000001 and reads back as the same float. A shorter format would let a replay drift from the
// run it repeats.
std::string fmt(const char* f, double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// The order has to be the one screenFields reads: width, height, left, right, top, bottom, then
// pixels per inch. Both the header's screen line and the resize lines are made from this.
std::string screenWords(const ScreenShape& s) {
    return std::to_string(s.width) + " " + std::to_string(s.height) + " " + std::to_string(s.left) + " " +
           std::to_string(s.right) + " " + std::to_string(s.top) + " " + std::to_string(s.bottom) + " " +
           fmt("%.9g", double(s.ppi));
}

}  // namespace

namespace internal {

// Holds everything known before the first frame, so Recorder::open can write it at once, while the
// summary, track and frames are added elsewhere. The version goes in unescaped, so it has to be a
// word of visible characters for the parser to take it.
std::string recordingHeader(const Recording& h) {
    std::string out = std::string(kMagic) + "\nversion " + h.version + "\nseed " + std::to_string(h.seed) +
                      "\nscene " + escapeWord(h.scene) + "\n";
    // Keys and texts are escaped because lines are split at spaces and line breaks. An empty key
    // or text leaves an empty word, which the parser allows in these two kinds of line.
    for (const auto& [k, v] : h.ints) out += "int " + escapeWord(k) + " " + std::to_string(v) + "\n";
    for (const auto& [k, v] : h.texts) out += "text " + escapeWord(k) + " " + escapeWord(v) + "\n";
    out += "screen " + screenWords(h.screen) + "\n";
    out += std::string("touch ") + (h.touchFirst ? "1" : "0") + "\nquit " + (h.canQuit ? "1" : "0") + "\n";
    out += "clock " + std::to_string(h.clock) + "\n";
    const RunStart& s = h.start;
    out += "start " + std::to_string(s.scaledUs) + " " + std::to_string(s.unscaledUs) + " " +
           std::to_string(s.backlogUs) + " " + fmt("%.9g", double(s.timeScale)) + "\n";
    // The line's presence carries hasRandom: left out here, it leaves the flag unset when read
    // back, so a state of 0 can be told from no state.
    if (s.hasRandom) out += "random " + std::to_string(s.random) + "\n";
    out += "input " + std::to_string(s.device) + " " + (s.focus ? "1" : "0") + " " + (s.keyMode ? "1" : "0") + " " +
           (s.touchHidden ? "1" : "0") + " " + fmt("%.9g", double(s.lastTimeScale)) + "\n";
    for (int k : s.heldKeys) out += "held " + std::to_string(k) + "\n";
    // A finger's present position comes before the point where it went down; the parser reads the
    // five fields in this order.
    for (const HeldPointer& p : s.pointers)
        out += "finger " + std::to_string(p.id) + " " + fmt("%.9g", double(p.position.x)) + " " +
               fmt("%.9g", double(p.position.y)) + " " + fmt("%.9g", double(p.start.x)) + " " +
               fmt("%.9g", double(p.start.y)) + "\n";
    for (const auto& [k, v] : s.game) out += "game " + escapeWord(k) + " " + std::to_string(v) + "\n";
    return out;
}

// Writes all six fields for every kind, as the parser counts them before it looks at the kind. The
// buffer has room for the longest numbers, about a hundred characters in all.
std::string eventLine(int64_t frame, const InputEvent& e) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "ev %lld %s %d %lld %.9g %.9g\n", static_cast<long long>(frame), kindName(e.kind),
                  e.code, static_cast<long long>(e.id), double(e.position.x), double(e.position.y));
    return buf;
}

// The frame comes before the shape, so the shape starts at the third word, and the parser calls
// screenFields with 2 here against 1 for the header's screen line.
std::string resizeLine(int64_t frame, const ScreenShape& s) {
    return "resize " + std::to_string(frame) + " " + screenWords(s) + "\n";
}

}  // namespace internal

// The path doubles as the recording's name in the parser's messages. The size limit is applied
// while reading and again in parseRecording, which can also be given text that did not come
// through here.
bool readRecording(const std::string& path, Recording& out, std::string& error) {
    std::string text;
    std::string why;
    // An hour of play recorded is a few MB; a recording is allowed more than a data file.
    if (!data::readFile(path, text, &why, Limits::kMaxBytes)) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    return parseRecording(text, path, out, error);
}

// Clears `out` first and fills it as lines are read, so after a false result it may hold part of a
// recording. Lines may come in any order, except that a pose must stand before the steps that use
// it and only blank lines may follow the end. The end line itself may be missing: lastFrame is
// then the highest frame that a line names.
bool parseRecording(const std::string& input, const std::string& name, Recording& out, std::string& error) {
    out = Recording{};
    if (input.size() > Limits::kMaxBytes) {
        error = name + " is larger than a recording may be";
        return false;
    }
    // With no line break in the text at all, npos + 1 wraps to 0 and everything is erased, so the
    // heading test fails. From there on each line ends in a line break, which the loop below
    // relies on when it looks for one.
    std::string text = input;
    // A run killed mid-write leaves its last line cut short.
    if (!text.empty() && text.back() != '\n') text.erase(text.find_last_of('\n') + 1);
    // rfind from position 0 tests the beginning alone, without searching the rest. The line break
    // is part of the match, so a heading ending in 20 is not taken for 2.
    if (text.rfind(std::string(kMagic) + "\n", 0) != 0) {
        error = name + (text.rfind(std::string(kOldMagic) + "\n", 0) == 0
                            ? " is a recording of an older version, which kept too little to play it truly"
                            : " is not a recording");
        return false;
    }
    // Gathered in maps to find keys that appear twice, and moved to `out` once the whole text is
    // read.
    std::map<std::string, int> ints;
    std::map<std::string, std::string> texts;
    std::map<std::string, int64_t> game;
    bool hasSeed = false, hasScene = false, hasScreen = false, ended = false;
    // Slots are numbered in the order of that list, from 0 for touch to 6 for run. A new line of
    // this kind needs a number of its own, below 16.
    bool seen[16] = {};  // the header lines that may come once: touch, quit, clock, start, random, input, run
    // The track's running sums.
    int64_t trackMs = 0, trackX = 0, trackY = 0;
    int number = 1;
    size_t pos = std::strlen(kMagic) + 1;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        const std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++number;
        // Returns false so that a branch can set the message and leave the parser in one
        // statement.
        auto bad = [&](const std::string& what) {
            error = name + ": line " + std::to_string(number) + ": " + what;
            return false;
        };
        // Blank lines are skipped but counted, which keeps the reported numbers true. This stands
        // before the test for the end, so blank lines may follow it.
        if (line.empty()) continue;
        if (ended) return bad("nothing may follow the end");
        const std::vector<std::string> w = wordsOf(line);
        const std::string& word = w[0];
        // Keys and texts may be empty (an empty word); nothing else is.
        for (size_t i = 0; i < w.size(); ++i)
            if (w[i].empty() && !((word == "int" && i == 1) || (word == "text" && (i == 1 || i == 2))))
                return bad("expected one space between words and none at the end");
        // Counts the words after the first. Each branch tests this before it touches w[1] and
        // beyond, and the || chains rely on it: they stop there when a word is missing.
        auto fields = [&](size_t n) { return w.size() == n + 1; };
        auto once = [&](int which) {
            if (seen[which]) return false;
            seen[which] = true;
            return true;
        };
        // Recorded frames count from 1. The end line does not use this, because a run without a
        // single frame ends at 0.
        auto frameOf = [&](const std::string& f, int64_t& frame) {
            return wholeIn(f, 1, Limits::kMaxFrames, frame);
        };
        const std::string badFrame = "expected a frame from 1 to " + std::to_string(Limits::kMaxFrames);
        if (word == "version") {
            // A version is a short word of visible characters, as the game names its own.
            auto visible = [](const std::string& v) {
                // Works on bytes, so anything beyond ASCII is refused along with blanks and
                // control characters.
                for (unsigned char c : v)
                    if (c <= 0x20 || c >= 0x7F) return false;
                return v.size() <= Limits::kMaxVersionBytes;
            };
            if (!fields(1) || !visible(w[1])) return bad("expected version NAME");
            // No flag is needed here: an empty name was already refused as an empty word, so a
            // version that has been read is not empty.
            if (!out.version.empty()) return bad("a second version");
            out.version = w[1];
        } else if (word == "seed") {
            // The value is stored before the test for a second line, here and in the branches like
            // it. That does no harm, since a second line fails the whole parse.
            if (!fields(1) || !seedOf(w[1], out.seed)) return bad("expected a seed from 0 to 18446744073709551615");
            if (hasSeed) return bad("a second seed");
            hasSeed = true;
        } else if (word == "scene") {
            if (!fields(1) || !internal::unescapeWord(w[1], out.scene)) return bad("expected scene NAME");
            if (hasScene) return bad("a second scene");
            hasScene = true;
        } else if (word == "int") {
            std::string key;
            int v = 0;
            if (!fields(2) || !internal::unescapeWord(w[1], key) || !SettingsStore::readNumber(w[2], v))
                return bad("expected int KEY N, a whole number from -2147483648 to 2147483647");
            // emplace leaves the first value in place and reports the clash. The message shows the
            // key as it is written in the file, still escaped.
            if (!ints.emplace(key, v).second) return bad("the key " + w[1] + " appears twice");
        } else if (word == "text") {
            std::string key, value;
            if (!fields(2) || !internal::unescapeWord(w[1], key) || !internal::unescapeWord(w[2], value))
                return bad("expected text KEY TEXT");
            if (!texts.emplace(key, value).second) return bad("the key " + w[1] + " appears twice");
        } else if (word == "screen") {
            if (!fields(7)) return bad("expected screen W H LEFT RIGHT TOP BOTTOM PPI");
            if (std::string wrong = screenFields(w, 1, out.screen); !wrong.empty()) return bad(wrong);
            if (hasScreen) return bad("a second screen");
            hasScreen = true;
        } else if (word == "touch" || word == "quit") {
            // One branch serves both lines: the word picks the flag to set, and below it the slot
            // to mark.
            bool& flag = word == "touch" ? out.touchFirst : out.canQuit;
            if (!fields(1) || !flagOf(w[1], flag)) return bad("expected " + word + " 0 or 1");
            if (!once(word == "touch" ? 0 : 1)) return bad("a second " + word);
        } else if (word == "clock") {
            if (!fields(1) || !wholeIn(w[1], 0, Limits::kMaxClock, out.clock))
                return bad("expected the calendar in seconds from 0 to " + std::to_string(Limits::kMaxClock));
            if (!once(2)) return bad("a second clock");
        } else if (word == "start") {
            RunStart& s = out.start;
            double scale = 0;
            if (!fields(4) || !wholeIn(w[1], 0, Limits::kMaxClockUs, s.scaledUs) ||
                !wholeIn(w[2], 0, Limits::kMaxClockUs, s.unscaledUs) ||
                !wholeIn(w[3], 0, Limits::kMaxFrameUs, s.backlogUs) || !realIn(w[4], 0, Limits::kMaxTimeScale, scale))
                return bad("expected start SCALED UNSCALED BACKLOG SCALE, the clocks in microseconds up to ten years");
            s.timeScale = float(scale);
            if (!once(3)) return bad("a second start");
        } else if (word == "random") {
            if (!fields(1) || !seedOf(w[1], out.start.random)) return bad("expected random STATE, a whole number of 64 bits");
            out.start.hasRandom = true;
            if (!once(4)) return bad("a second random");
        } else if (word == "input") {
            RunStart& s = out.start;
            int64_t device = 0;
            double scale = 0;
            // Gamepad is the highest device accepted, so a device numbered after it would need
            // this bound raised.
            if (!fields(5) || !wholeIn(w[1], 0, int(Input::Device::Gamepad), device) || !flagOf(w[2], s.focus) ||
                !flagOf(w[3], s.keyMode) || !flagOf(w[4], s.touchHidden) || !realIn(w[5], 0, Limits::kMaxTimeScale, scale))
                return bad("expected input DEVICE FOCUS KEYS HIDDEN SCALE");
            s.device = int(device);
            s.lastTimeScale = float(scale);
            if (!once(5)) return bad("a second input");
        } else if (word == "held") {
            int64_t code = 0;
            if (!fields(1) || !wholeIn(w[1], 1, Limits::kKeyCodes - 1, code))
                return bad("expected a key code from 1 to " + std::to_string(Limits::kKeyCodes - 1));
            // Tested before adding, so the list holds at most kMaxHeld keys; the fingers below
            // follow the same rule.
            if (out.start.heldKeys.size() >= Limits::kMaxHeld) return bad("too many keys held");
            out.start.heldKeys.push_back(int(code));
        } else if (word == "finger") {
            HeldPointer p;
            if (!fields(5) || !wholeIn(w[1], INT64_MIN, INT64_MAX, p.id) || !pixelOf(w[2], p.position.x) ||
                !pixelOf(w[3], p.position.y) || !pixelOf(w[4], p.start.x) || !pixelOf(w[5], p.start.y))
                return bad("expected finger ID X Y STARTX STARTY, within " +
                           std::to_string(int64_t(Limits::kMaxPointerPixels)) + " pixels");
            if (out.start.pointers.size() >= Limits::kMaxHeld) return bad("too many fingers held");
            out.start.pointers.push_back(p);
        } else if (word == "game") {
            std::string key;
            int64_t v = 0;
            // The length limit applies to the unescaped name, not to the longer form it may have
            // in the file.
            if (!fields(2) || !internal::unescapeWord(w[1], key) || key.empty() || key.size() > Limits::kMaxWordBytes ||
                !wholeIn(w[2], INT64_MIN, INT64_MAX, v))
                return bad("expected game NAME N");
            if (!game.emplace(key, v).second) return bad("the game's value " + w[1] + " appears twice");
            // Tested after adding, so exactly kMaxGameValues values are still accepted.
            if (game.size() > Limits::kMaxGameValues) return bad("too many of the game's values");
        } else if (word == "run") {
            RunSummary& r = out.summary;
            if (!fields(3) || !internal::unescapeWord(w[1], r.mode) || r.mode.empty() ||
                r.mode.size() > Limits::kMaxWordBytes || !dayOf(w[2], r.day) ||
                !wholeIn(w[3], 0, Limits::kMaxDistance, r.distance))
                return bad("expected run MODE YYYY-MM-DD DISTANCE (- for no day)");
            out.hasSummary = true;
            if (!once(6)) return bad("a second run");
        } else if (word == "pose") {
            int64_t index = 0;
            std::string pose;
            if (!fields(2) || !wholeIn(w[1], 0, int64_t(Limits::kMaxPoses) - 1, index) ||
                !internal::unescapeWord(w[2], pose) || pose.empty() || pose.size() > Limits::kMaxWordBytes)
                return bad("expected pose N NAME, N from 0 to " + std::to_string(Limits::kMaxPoses - 1));
            // Each number must equal the count of poses so far, so a pose's number is its index in
            // the list, and the samples can refer to it directly.
            if (index != int64_t(out.track.poses.size())) return bad("the poses go 0, 1, 2, ... in order");
            out.track.poses.push_back(pose);
        } else if (word == "g") {
            int64_t dt = 0, dx = 0, dy = 0, p = 0;
            // Positions are in hundredths of a unit, hence the factor of 100. The same bound
            // serves for a single step and for the running sums.
            const int64_t most = int64_t(Limits::kMaxTrackUnits * 100);
            if (!fields(4) || !wholeIn(w[1], 0, Limits::kMaxTrackStepMs, dt) || !wholeIn(w[2], -most, most, dx) ||
                !wholeIn(w[3], -most, most, dy) || !wholeIn(w[4], -1, int64_t(out.track.poses.size()) - 1, p))
                return bad("expected g MS DX DY POSE: a step of the track, its pose one named before it or -1");
            // The sums stay whole numbers so that rounding does not build up over a long track.
            // From x 100 and y 200, the step "g 50 125 -40 0" leads to 225 and 160, kept as 2.25
            // and 1.60, 50 ms later.
            trackMs += dt;
            trackX += dx;
            trackY += dy;
            // Checked after each step, so a sum is within the bound before the next step is added
            // and cannot overflow. The time bound is the longest recording at 60 frames a second:
            // 36000 frames would allow 600000 ms.
            if (trackMs > Limits::kMaxFrames * 1000 / 60 || std::llabs(trackX) > most || std::llabs(trackY) > most)
                return bad("the track goes further than a run can");
            out.track.samples.push_back({trackMs, float(double(trackX) / 100), float(double(trackY) / 100), int(p)});
        } else if (word == "dt") {
            int64_t frame = 0, us = 0;
            if (!fields(2) || !frameOf(w[1], frame)) return bad(badFrame);
            // 0 while the game is held (a screen turned upright): its clocks stand still.
            if (!wholeIn(w[2], 0, Limits::kMaxFrameUs, us))
                return bad("expected a frame time from 0 to " + std::to_string(Limits::kMaxFrameUs) + " microseconds");
            // Holds just the frames that have a line, and the recorder writes one when the time
            // changes; a frame without an entry goes on with the time before it. A second line for
            // the same frame replaces the first, as with resizes and calendar reads.
            out.frameUs[frame] = us;
            out.lastFrame = std::max(out.lastFrame, frame);
        } else if (word == "resize") {
            int64_t frame = 0;
            ScreenShape shape;
            if (!fields(8)) return bad("expected resize FRAME W H LEFT RIGHT TOP BOTTOM PPI");
            if (!frameOf(w[1], frame)) return bad(badFrame);
            if (std::string wrong = screenFields(w, 2, shape); !wrong.empty()) return bad(wrong);
            out.resizes[frame] = shape;
            out.lastFrame = std::max(out.lastFrame, frame);
        } else if (word == "time") {
            int64_t frame = 0, at = 0;
            if (!fields(2) || !frameOf(w[1], frame)) return bad(badFrame);
            if (!wholeIn(w[2], 0, Limits::kMaxClock, at))
                return bad("expected the calendar in seconds from 0 to " + std::to_string(Limits::kMaxClock));
            out.clockReads[frame] = at;
            out.lastFrame = std::max(out.lastFrame, frame);
        } else if (word == "ev") {
            int64_t frame = 0;
            InputEvent e;
            if (!fields(6)) return bad("expected ev FRAME KIND CODE ID X Y");
            if (!frameOf(w[1], frame)) return bad(badFrame);
            if (!kindOf(w[2], e.kind)) return bad("no event is called '" + w[2] + "'");
            if (std::string wrong = eventFields(w, e); !wrong.empty()) return bad(wrong);
            // Events are added rather than replaced, so several in one frame keep the order they
            // have in the file.
            out.events[frame].push_back(e);
            out.lastFrame = std::max(out.lastFrame, frame);
        } else if (word == "end") {
            int64_t frame = 0;
            if (!fields(1) || !wholeIn(w[1], 0, Limits::kMaxFrames, frame))
                return bad("expected a frame from 0 to " + std::to_string(Limits::kMaxFrames));
            // An event at frame 120 followed by "end 100" is refused. A later end is normal, as
            // frames in which nothing changed have no line of their own.
            if (frame < out.lastFrame) return bad("the end comes before the frames recorded");
            out.lastFrame = frame;
            ended = true;
        } else {
            return bad("'" + word + "' is not a line of a recording");
        }
    }
    // These four lines are required; for the others the Recording's own starting values stand.
    // Only the first one missing is named.
    if (out.version.empty() || !hasSeed || !hasScene || !hasScreen) {
        error = name + " names no " + (out.version.empty() ? "version" : !hasSeed ? "seed" : !hasScene ? "scene" : "screen");
        return false;
    }
    // The values go into a store of their own for the replay: what a store
    // could not hold is no recording of a game. A key under a number and a
    // text too (older games' stores had that) keeps the number, as the store does.
    for (const auto& [k, v] : ints) texts.erase(k);
    // Measured on the serialised text, after the doubled keys are gone, because the store's limit
    // is on its file and not on the number of values.
    if (SettingsStore::serialise(ints, texts).size() > SettingsStore::kMaxFileBytes) {
        error = name + ": its saved values are more than a store holds";
        return false;
    }
    // The maps hand their entries over sorted by key, so the order of the lines in the file is not
    // kept.
    out.ints.assign(ints.begin(), ints.end());
    out.texts.assign(texts.begin(), texts.end());
    out.start.game.assign(game.begin(), game.end());
    return true;
}

// Gives text that parseRecording can read: poses come before the samples that name them, and the
// end comes last. Runs of equal frame times are written once, so frameUs may come back with fewer
// entries.
std::string writeRecording(const Recording& r) {
    std::string out = internal::recordingHeader(r);
    if (r.hasSummary)
        out += "run " + internal::escapeWord(r.summary.mode) + " " +
               (r.summary.day < 0 ? std::string("-") : Calendar::dayText(r.summary.day)) + " " +
               std::to_string(r.summary.distance) + "\n";
    for (size_t i = 0; i < r.track.poses.size(); ++i)
        out += "pose " + std::to_string(i) + " " + internal::escapeWord(r.track.poses[i]) + "\n";
    // The track by steps from the last sample, in milliseconds and hundredths of a unit.
    int64_t ms = 0, x = 0, y = 0;
    for (const TrackSample& s : r.track.samples) {
        // Rounds each position first and takes steps between the rounded values, so the parser's
        // sums land on the same hundredths. x at 0.333 and then 0.667 becomes 33 and 67, written
        // as steps of 33 and 34; rounding the steps themselves could let the error grow.
        const int64_t sx = std::llround(double(s.x) * 100), sy = std::llround(double(s.y) * 100);
        out += "g " + std::to_string(s.ms - ms) + " " + std::to_string(sx - x) + " " + std::to_string(sy - y) + " " +
               std::to_string(s.pose) + "\n";
        ms = s.ms;
        x = sx;
        y = sy;
    }
    // The frames in order; within a frame, the screen, the calendar, the time, then the events.
    std::map<int64_t, int> frames;
    // Naming the key is enough to create it: the map serves as a sorted set of every frame that
    // has something to write, and its values are not used.
    for (const auto& [f, list] : r.events) frames[f];
    for (const auto& [f, us] : r.frameUs) frames[f];
    for (const auto& [f, s] : r.resizes) frames[f];
    for (const auto& [f, t] : r.clockReads) frames[f];
    // No recorded frame time is below 0, so -1 makes sure the first one is written.
    int64_t lastUs = -1;
    for (const auto& [f, unused] : frames) {
        if (auto it = r.resizes.find(f); it != r.resizes.end()) out += internal::resizeLine(f, it->second);
        if (auto it = r.clockReads.find(f); it != r.clockReads.end())
            out += "time " + std::to_string(f) + " " + std::to_string(it->second) + "\n";
        // Times of 16667 at frames 1 to 3 and 33333 at frame 4 give two lines, "dt 1 16667" and
        // "dt 4 33333".
        if (auto it = r.frameUs.find(f); it != r.frameUs.end() && it->second != lastUs) {
            out += "dt " + std::to_string(f) + " " + std::to_string(it->second) + "\n";
            lastUs = it->second;
        }
        if (auto it = r.events.find(f); it != r.events.end())
            for (const InputEvent& e : it->second) out += internal::eventLine(f, e);
    }
    out += "end " + std::to_string(r.lastFrame) + "\n";
    return out;
}

// Closes the file without an end line when close() was not called; what was buffered is still
// written, and the parser accepts such a recording.
Recorder::~Recorder() {
    if (file_) std::fclose(file_);
}

bool Recorder::open(const std::string& path, const Recording& header, std::string& error) {
    // Only into a regular file: a pipe would block the open beyond a terminate
    // signal, and one with a reader would take a recording nobody keeps.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat st;
    if (fd < 0) {
        // ENXIO is how a non-blocking open for writing answers for a pipe that nobody reads.
        error = "cannot write " + path + ": " + (errno == ENXIO ? "it is a pipe" : std::strerror(errno));
        return false;
    }
    // A pipe with a reader gets past the open and is caught here. The file is emptied last, after
    // its kind is known, which is why the open does not ask for truncation. Once the file has
    // passed, clearing the status flags takes O_NONBLOCK off again.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        error = "cannot write " + path + ": it is not a regular file";
        return false;
    }
    ::fcntl(fd, F_SETFL, 0);
    // From here the descriptor belongs to file_, and fclose closes it; before this, each failure
    // has to close it by hand.
    file_ = ::fdopen(fd, "w");
    if (!file_) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    const std::string text = internal::recordingHeader(header);
    std::fwrite(text.data(), 1, text.size(), file_);
    // Puts the header on its way to the file at once, so a run that dies before its first frame
    // still leaves a readable start.
    std::fflush(file_);
    return true;
}

// Does nothing without an open file, so callers need not know whether recording is on. The line
// may stay in the buffer until frame() flushes it.
void Recorder::event(int64_t frame, const InputEvent& e) {
    if (!file_) return;
    const std::string line = internal::eventLine(frame, e);
    std::fwrite(line.data(), 1, line.size(), file_);
}

void Recorder::resize(int64_t frame, const ScreenShape& screen) {
    if (!file_) return;
    const std::string line = internal::resizeLine(frame, screen);
    std::fwrite(line.data(), 1, line.size(), file_);
}

// Has to match the "time" line of writeRecording. When one frame has several such lines, the
// parser keeps the last.
void Recorder::clockRead(int64_t frame, int64_t seconds) {
    if (!file_) return;
    std::fprintf(file_, "time %lld %lld\n", static_cast<long long>(frame), static_cast<long long>(seconds));
}

// Called once the frame's other lines are written, as its flush is what sends them out together. A
// run that is killed then loses little more than the frame it was in.
void Recorder::frame(int64_t frame, int64_t us) {
    if (!file_) return;
    if (us != lastUs_) {
        std::fprintf(file_, "dt %lld %lld\n", static_cast<long long>(frame), static_cast<long long>(us));
        lastUs_ = us;
    }
    std::fflush(file_);
    // The parser refuses frames beyond kMaxFrames, so the recording is ended while it can still be
    // read. close() clears file_, and later calls for this run fall through without writing.
    if (frame >= RecordingLimits::kMaxFrames) {
        close(frame);
        Log::line("The recording ends at frame " + std::to_string(frame) + ", the longest a recording may be");
    }
}

// The end line carries the run's length, which the other lines may not show: 600 frames at one
// steady time and no input leave a single "dt" line and "end 600". A second call does nothing.
void Recorder::close(int64_t lastFrame) {
    if (!file_) return;
    std::fprintf(file_, "end %lld\n", static_cast<long long>(lastFrame));
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace rd
