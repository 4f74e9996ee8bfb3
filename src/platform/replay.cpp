/*
 * Writes and reads a recording of a run as text, one item per line: a header with version, seed,
 * scene and named values, then frame times and input events tagged with their frame number.
 * Recorder writes it in the order open, then event and frame as the run goes on, then close.
 * readRecording parses the same words back into a Recording. The two must change together, because
 * the reader refuses the whole file at the first line it does not know.
 */
#include "internal/replay.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "data.h"
#include "internal/escape.h"

namespace rd {

namespace {
// The exact first line of a recording; changing it makes existing recordings unreadable.
constexpr const char* kMagic = "rundown-recording 1";

// These words are part of the file format. They must be distinct and free of spaces, because the
// reader splits lines at whitespace.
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

// Searches through kindName, so writer and reader share one table. The loop relies on Background
// being the last kind: one added after it would be written but not read back.
bool kindOf(const std::string& name, InputEvent::Kind& out) {
    for (int k = 0; k <= int(InputEvent::Kind::Background); ++k)
        if (name == kindName(InputEvent::Kind(k))) {
            out = InputEvent::Kind(k);
            return true;
        }
    return false;
}

}  // namespace

// Expects a fresh Recording: named values and events are appended to what is there, and after a
// failure out holds the lines read so far.
bool readRecording(const std::string& path, Recording& out, std::string& error) {
    std::string text;
    std::string why;
    // An hour of play recorded is a few MB; a recording is allowed more than a data file.
    if (!data::readFile(path, text, &why, size_t(256) << 20)) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    // A run killed mid-write leaves its last line cut short.
    if (!text.empty() && text.back() != '\n') text.erase(text.find_last_of('\n') + 1);
    std::istringstream in(text);
    std::string line;
    // A text without a single newline was emptied above, as npos + 1 wraps to 0, and so fails here
    // too.
    if (!std::getline(in, line) || line != kMagic) {
        error = path + " is not a recording";
        return false;
    }
    int number = 1;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty()) continue;
        std::istringstream ls(line);
        std::string word;
        ls >> word;
        bool ok = true;
        // A missing word is not caught here but by the empty-version check at the end.
        if (word == "version") ls >> out.version;
        else if (word == "seed") ok = bool(ls >> out.seed);
        else if (word == "scene") {
            std::string scene;
            ok = bool(ls >> scene) && internal::unescapeWord(scene, out.scene);
        } else if (word == "int") {
            std::string key, name;
            int v = 0;
            ok = bool(ls >> key >> v) && internal::unescapeWord(key, name);
            if (ok) out.ints.emplace_back(name, v);
        } else if (word == "text") {
            std::string key, v, name, value;
            ok = bool(ls >> key);
            // Deliberately outside ok: when the line ends after the key, v stays empty and
            // unescapeWord decides whether that is a value.
            ls >> v;
            ok = ok && internal::unescapeWord(key, name) && internal::unescapeWord(v, value);
            if (ok) out.texts.emplace_back(name, value);
        } else if (word == "dt") {
            int64_t frame = 0, us = 0;
            ok = bool(ls >> frame >> us) && us > 0 && frame > 0;
            if (ok) out.frameUs[frame] = us;
            // Tracks the highest frame named so far, so a recording that never got its end line
            // still has a last frame.
            if (ok) out.lastFrame = std::max(out.lastFrame, frame);
        } else if (word == "ev") {
            int64_t frame = 0;
            std::string kind;
            InputEvent e;
            ok = bool(ls >> frame >> kind) && kindOf(kind, e.kind) && frame > 0;
            if (ok) ok = bool(ls >> e.code >> e.id >> e.position.x >> e.position.y);
            // Events of one frame keep their order in the file.
            if (ok) out.events[frame].push_back(e);
            if (ok) out.lastFrame = std::max(out.lastFrame, frame);
        } else if (word == "end") {
            int64_t frame = 0;
            // The end may lie past the last change or event but not before it: after an event in
            // frame 52, "end 60" is accepted and "end 50" is refused.
            ok = bool(ls >> frame) && frame >= out.lastFrame;
            if (ok) out.lastFrame = frame;
        } else {
            ok = false;
        }
        if (!ok) {
            error = path + ": line " + std::to_string(number) + " is not understood";
            return false;
        }
    }
    if (out.version.empty()) {
        error = path + " names no version";
        return false;
    }
    return true;
}

// Closes without an end line; only close() writes one.
Recorder::~Recorder() {
    if (file_) std::fclose(file_);
}

bool Recorder::open(const std::string& path, const Recording& header, std::string& error) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fprintf(file_, "%s\nversion %s\nseed %llu\nscene %s\n", kMagic, header.version.c_str(),
                 static_cast<unsigned long long>(header.seed), internal::escapeWord(header.scene).c_str());
    for (const auto& [k, v] : header.ints) std::fprintf(file_, "int %s %d\n", internal::escapeWord(k).c_str(), v);
    for (const auto& [k, v] : header.texts)
        std::fprintf(file_, "text %s %s\n", internal::escapeWord(k).c_str(), internal::escapeWord(v).c_str());
    // Puts the header on disk at once, so a run that dies before its first frame still leaves one.
    std::fflush(file_);
    return true;
}

// Buffered until frame() flushes. Nine significant digits are enough to bring a float back bit for
// bit.
void Recorder::event(int64_t frame, const InputEvent& e) {
    if (!file_) return;
    std::fprintf(file_, "ev %lld %s %d %lld %.9g %.9g\n", static_cast<long long>(frame), kindName(e.kind), e.code,
                 static_cast<long long>(e.id), double(e.position.x), double(e.position.y));
}

// Writes a time only when it differs from the last one written: 16667, 16667, 33333 in frames 1 to
// 3 gives "dt 1 16667" and "dt 3 33333". A frame without a line therefore took as long as the one
// before. The flush comes each frame regardless, to carry the frame's events out.
void Recorder::frame(int64_t frame, int64_t us) {
    if (!file_) return;
    if (us != lastUs_) {
        std::fprintf(file_, "dt %lld %lld\n", static_cast<long long>(frame), static_cast<long long>(us));
        lastUs_ = us;
    }
    std::fflush(file_);
}

// lastFrame must not be below a frame already written, or readRecording refuses the file. Clearing
// file_ makes later calls do nothing and keeps the destructor from closing it twice.
void Recorder::close(int64_t lastFrame) {
    if (!file_) return;
    std::fprintf(file_, "end %lld\n", static_cast<long long>(lastFrame));
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace rd
