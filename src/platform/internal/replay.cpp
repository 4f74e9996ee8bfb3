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

#include "platform/data.h"
#include "platform/internal/escape.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace rd {

static_assert(RecordingLimits::kKeyCodes == SDL_NUM_SCANCODES && RecordingLimits::kPadButtons == SDL_CONTROLLER_BUTTON_MAX,
              "a recording takes every key and button the input phase records");

namespace {
constexpr const char* kMagic = "rundown-recording 1";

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
    std::vector<std::string> words;
    size_t from = 0;
    for (size_t at; (at = line.find(' ', from)) != std::string::npos; from = at + 1)
        words.push_back(line.substr(from, at - from));
    words.push_back(line.substr(from));
    return words;
}

// A whole number from lo to hi in plain digits, with a minus sign below 0.
bool wholeIn(const std::string& w, int64_t lo, int64_t hi, int64_t& out) {
    const size_t digits = !w.empty() && w[0] == '-' ? 1 : 0;
    if (w.size() == digits || w.size() - digits > 19 || w.find_first_not_of("0123456789", digits) != std::string::npos)
        return false;
    errno = 0;
    long long v = std::strtoll(w.c_str(), nullptr, 10);
    if (errno) return false;
    out = v;
    return v >= lo && v <= hi;
}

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
    if (w.empty() || w.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char* end = nullptr;
    double v = std::strtod(w.c_str(), &end);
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
    int64_t code = 0;
    const bool key = e.kind == InputEvent::Kind::KeyDown || e.kind == InputEvent::Kind::KeyUp;
    const bool pad = e.kind == InputEvent::Kind::PadDown || e.kind == InputEvent::Kind::PadUp;
    if (key && !wholeIn(w[3], 1, Limits::kKeyCodes - 1, code))
        return "expected a key code from 1 to " + std::to_string(Limits::kKeyCodes - 1);
    if (pad && !wholeIn(w[3], 0, Limits::kPadButtons - 1, code))
        return "expected a gamepad button from 0 to " + std::to_string(Limits::kPadButtons - 1);
    if (!key && !pad && w[3] != "0") return "expected 0 as the code of a " + w[2] + " event";
    e.code = int(code);
    if (!wholeIn(w[4], INT64_MIN, INT64_MAX, e.id)) return "expected a pointer id";
    if (!pixelOf(w[5], e.position.x) || !pixelOf(w[6], e.position.y))
        return "expected a position within " + std::to_string(int64_t(Limits::kMaxPointerPixels)) + " pixels";
    if (!pointerKind(e.kind) && (e.id != 0 || e.position.x != 0 || e.position.y != 0))
        return "expected 0 0 0 as the pointer of a " + w[2] + " event";
    return {};
}

}  // namespace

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

bool parseRecording(const std::string& input, const std::string& name, Recording& out, std::string& error) {
    out = Recording{};
    std::string text = input;
    // A run killed mid-write leaves its last line cut short.
    if (!text.empty() && text.back() != '\n') text.erase(text.find_last_of('\n') + 1);
    if (text.rfind(std::string(kMagic) + "\n", 0) != 0) {
        error = name + " is not a recording";
        return false;
    }
    std::map<std::string, int> ints;
    std::map<std::string, std::string> texts;
    bool hasSeed = false, hasScene = false, ended = false;
    int number = 1;
    size_t pos = std::strlen(kMagic) + 1;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        const std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++number;
        auto bad = [&](const std::string& what) {
            error = name + ": line " + std::to_string(number) + ": " + what;
            return false;
        };
        if (line.empty()) continue;
        if (ended) return bad("nothing may follow the end");
        const std::vector<std::string> w = wordsOf(line);
        const std::string& word = w[0];
        // Keys and texts may be empty (an empty word); nothing else is.
        for (size_t i = 0; i < w.size(); ++i)
            if (w[i].empty() && !((word == "int" && i == 1) || (word == "text" && (i == 1 || i == 2))))
                return bad("expected one space between words and none at the end");
        auto fields = [&](size_t n) { return w.size() == n + 1; };
        if (word == "version") {
            // A version is a short word of visible characters, as the game names its own.
            auto visible = [](const std::string& v) {
                for (unsigned char c : v)
                    if (c <= 0x20 || c >= 0x7F) return false;
                return v.size() <= Limits::kMaxVersionBytes;
            };
            if (!fields(1) || !visible(w[1])) return bad("expected version NAME");
            if (!out.version.empty()) return bad("a second version");
            out.version = w[1];
        } else if (word == "seed") {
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
            if (!ints.emplace(key, v).second) return bad("the key " + w[1] + " appears twice");
        } else if (word == "text") {
            std::string key, value;
            if (!fields(2) || !internal::unescapeWord(w[1], key) || !internal::unescapeWord(w[2], value))
                return bad("expected text KEY TEXT");
            if (!texts.emplace(key, value).second) return bad("the key " + w[1] + " appears twice");
        } else if (word == "dt") {
            int64_t frame = 0, us = 0;
            if (!fields(2) || !wholeIn(w[1], 1, Limits::kMaxFrames, frame))
                return bad("expected a frame from 1 to " + std::to_string(Limits::kMaxFrames));
            // 0 while the game is held (a screen turned upright): its clocks stand still.
            if (!wholeIn(w[2], 0, Limits::kMaxFrameUs, us))
                return bad("expected a frame time from 0 to " + std::to_string(Limits::kMaxFrameUs) + " microseconds");
            out.frameUs[frame] = us;
            out.lastFrame = std::max(out.lastFrame, frame);
        } else if (word == "ev") {
            int64_t frame = 0;
            InputEvent e;
            if (!fields(6)) return bad("expected ev FRAME KIND CODE ID X Y");
            if (!wholeIn(w[1], 1, Limits::kMaxFrames, frame))
                return bad("expected a frame from 1 to " + std::to_string(Limits::kMaxFrames));
            if (!kindOf(w[2], e.kind)) return bad("no event is called '" + w[2] + "'");
            if (std::string wrong = eventFields(w, e); !wrong.empty()) return bad(wrong);
            out.events[frame].push_back(e);
            out.lastFrame = std::max(out.lastFrame, frame);
        } else if (word == "end") {
            int64_t frame = 0;
            if (!fields(1) || !wholeIn(w[1], 0, Limits::kMaxFrames, frame))
                return bad("expected a frame from 0 to " + std::to_string(Limits::kMaxFrames));
            if (frame < out.lastFrame) return bad("the end comes before the frames recorded");
            out.lastFrame = frame;
            ended = true;
        } else {
            return bad("'" + word + "' is not a line of a recording");
        }
    }
    if (out.version.empty() || !hasSeed || !hasScene) {
        error = name + " names no " + (out.version.empty() ? "version" : !hasSeed ? "seed" : "scene");
        return false;
    }
    // The values go into a store of their own for the replay: what a store
    // could not hold is no recording of a game. A key under a number and a
    // text too (older games' stores had that) keeps the number, as the store does.
    for (const auto& [k, v] : ints) texts.erase(k);
    if (SettingsStore::serialise(ints, texts).size() > SettingsStore::kMaxFileBytes) {
        error = name + ": its saved values are more than a store holds";
        return false;
    }
    out.ints.assign(ints.begin(), ints.end());
    out.texts.assign(texts.begin(), texts.end());
    return true;
}

Recorder::~Recorder() {
    if (file_) std::fclose(file_);
}

bool Recorder::open(const std::string& path, const Recording& header, std::string& error) {
    // Only into a regular file: a pipe would block the open beyond a terminate
    // signal, and one with a reader would take a recording nobody keeps.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat st;
    if (fd < 0) {
        error = "cannot write " + path + ": " + (errno == ENXIO ? "it is a pipe" : std::strerror(errno));
        return false;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        error = "cannot write " + path + ": it is not a regular file";
        return false;
    }
    ::fcntl(fd, F_SETFL, 0);
    file_ = ::fdopen(fd, "w");
    if (!file_) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    std::fprintf(file_, "%s\nversion %s\nseed %llu\nscene %s\n", kMagic, header.version.c_str(),
                 static_cast<unsigned long long>(header.seed), internal::escapeWord(header.scene).c_str());
    for (const auto& [k, v] : header.ints) std::fprintf(file_, "int %s %d\n", internal::escapeWord(k).c_str(), v);
    for (const auto& [k, v] : header.texts)
        std::fprintf(file_, "text %s %s\n", internal::escapeWord(k).c_str(), internal::escapeWord(v).c_str());
    std::fflush(file_);
    return true;
}

void Recorder::event(int64_t frame, const InputEvent& e) {
    if (!file_) return;
    std::fprintf(file_, "ev %lld %s %d %lld %.9g %.9g\n", static_cast<long long>(frame), kindName(e.kind), e.code,
                 static_cast<long long>(e.id), double(e.position.x), double(e.position.y));
}

void Recorder::frame(int64_t frame, int64_t us) {
    if (!file_) return;
    if (us != lastUs_) {
        std::fprintf(file_, "dt %lld %lld\n", static_cast<long long>(frame), static_cast<long long>(us));
        lastUs_ = us;
    }
    std::fflush(file_);
    if (frame >= RecordingLimits::kMaxFrames) {
        close(frame);
        Log::line("The recording ends at frame " + std::to_string(frame) + ", the longest a recording may be");
    }
}

void Recorder::close(int64_t lastFrame) {
    if (!file_) return;
    std::fprintf(file_, "end %lld\n", static_cast<long long>(lastFrame));
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace rd
