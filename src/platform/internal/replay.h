// Recordings of a run: the game's version, the seed, the first scene, the
// store's values at the start and every input event by frame (with the frame
// times where they were not the fixed 1/60 s), written as the run goes so a
// killed run keeps what it had. Replayed by the same build, a recording gives
// the same run, frame by frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/input.h"

namespace rd {

struct Recording {
    std::string version;
    uint64_t seed = 0;
    std::string scene;
    std::vector<std::pair<std::string, int>> ints;
    std::vector<std::pair<std::string, std::string>> texts;
    std::map<int64_t, std::vector<InputEvent>> events;  // by frame, in order
    std::map<int64_t, int64_t> frameUs;                 // frame times from that frame on, in microseconds
    // The run's last frame; for a run that was killed, that of its last event.
    int64_t lastFrame = 0;
};

// What a recording may hold. Recordings come from other people too (shared
// runs, submitted scores), so every field is checked against its range before
// a replay feeds it to the game, and the recorder writes nothing the reader
// would refuse.
struct RecordingLimits {
    // The longest run: a day of play at 60 frames a second. A recording stops
    // there, so that no replay runs on for ever.
    static constexpr int64_t kMaxFrames = int64_t(24) * 60 * 60 * 60;
    // A frame's time in microseconds (the engine takes at most 0.1 s of it; 0
    // while it holds the game).
    static constexpr int64_t kMaxFrameUs = 1000000;
    // Key codes are 1 to kKeyCodes - 1, gamepad buttons 0 to kPadButtons - 1.
    static constexpr int kKeyCodes = 512;
    static constexpr int kPadButtons = 21;
    // How far from the screen a pointer may be, in pixels.
    static constexpr double kMaxPointerPixels = 1e6;
    static constexpr size_t kMaxBytes = size_t(256) << 20;
    static constexpr size_t kMaxVersionBytes = 64;
};

// False (with the reason, naming the line) when the file cannot be read or is
// not a good recording. A last line cut short (the recording run was killed
// mid-write) is left out.
bool readRecording(const std::string& path, Recording& out, std::string& error);
// The same for a recording's text (fuzzing); `name` is what messages call it.
bool parseRecording(const std::string& text, const std::string& name, Recording& out, std::string& error);

class Recorder {
public:
    Recorder() = default;
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool open(const std::string& path, const Recording& header, std::string& error);
    void event(int64_t frame, const InputEvent& e);
    // The frame's time; written when it changes. Flushes, so a kill loses at most this frame.
    void frame(int64_t frame, int64_t us);
    // The run ended normally after this frame.
    void close(int64_t lastFrame);

private:
    FILE* file_ = nullptr;
    int64_t lastUs_ = -1;
};

}  // namespace rd
