// Recordings of a run: the game's version, the seed, the first scene, the
// store's values at the start, the screen it was played on, the clocks and
// state a run carried over from the scenes before it, and every input event
// by frame (with the frame times where they were not the fixed 1/60 s, the
// screen where it changed, the calendar where the game read it), written as
// the run goes so a killed run keeps what it had. Replayed by the same build,
// on any machine, a recording gives the same run, frame by frame. A kept run
// adds what it claims to have reached and the runner's track, for its ghost.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/input.h"
#include "platform/runs.h"

namespace rd {

// The screen a frame was played on: its size and insets in pixels, its density.
struct ScreenShape {
    int width = 1280, height = 720;
    int left = 0, right = 0, top = 0, bottom = 0;
    float ppi = 96;
    bool operator==(const ScreenShape& o) const {
        return width == o.width && height == o.height && left == o.left && right == o.right && top == o.top &&
               bottom == o.bottom && ppi == o.ppi;
    }
    bool operator!=(const ScreenShape& o) const { return !(*this == o); }
};

// A finger (or the mouse) already down when the recording began.
struct HeldPointer {
    int64_t id = 0;
    Vec2 position, start;
};

// What a run recorded in the middle of a session started from, besides the
// store: the engine's clocks, the random source, the input and the interface's
// modes, and the game's own values that outlive a scene. A recording made from
// the program's start has none of it (the defaults are a fresh engine's).
struct RunStart {
    int64_t scaledUs = 0, unscaledUs = 0, backlogUs = 0;
    float timeScale = 1;
    bool hasRandom = false;
    uint64_t random = 0;
    int device = 0;  // Input::Device
    bool focus = true, keyMode = false, touchHidden = false;
    float lastTimeScale = 1;
    std::vector<int> heldKeys;
    std::vector<HeldPointer> pointers;
    std::vector<std::pair<std::string, int64_t>> game;
};

struct Recording {
    std::string version;
    uint64_t seed = 0;
    std::string scene;
    std::vector<std::pair<std::string, int>> ints;
    std::vector<std::pair<std::string, std::string>> texts;
    ScreenShape screen;       // at the first frame
    bool touchFirst = false;  // Input::touchFirst()
    bool canQuit = true;      // Program::canQuit()
    int64_t clock = 0;        // the calendar at the start, UTC seconds
    RunStart start;
    std::map<int64_t, std::vector<InputEvent>> events;  // by frame, in order
    std::map<int64_t, int64_t> frameUs;                 // frame times from that frame on, in microseconds
    std::map<int64_t, ScreenShape> resizes;             // the screen from that frame on
    std::map<int64_t, int64_t> clockReads;              // the calendar as the game read it at that frame
    // The run's last frame; for a run that was killed, that of its last event.
    int64_t lastFrame = 0;
    bool hasSummary = false;
    RunSummary summary;
    RunTrack track;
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
    // A screen's side and insets, in pixels; its density, in pixels per inch.
    static constexpr int kMaxScreenPixels = 16384;
    static constexpr double kLeastPpi = 10, kMostPpi = 2000;
    // The calendar: up to the end of the year 9999, in seconds.
    static constexpr int64_t kMaxClock = 253402300799;
    // The engine's clocks at a run's start: up to ten years of play, in microseconds.
    static constexpr int64_t kMaxClockUs = int64_t(10) * 366 * 24 * 3600 * 1000000;
    static constexpr double kMaxTimeScale = 100;
    // What a run may carry over: keys and fingers held, the game's values.
    static constexpr size_t kMaxHeld = 64;
    static constexpr size_t kMaxGameValues = 256;
    static constexpr size_t kMaxWordBytes = 256;
    // A kept run's track: its pictures, its steps, how far it may reach.
    static constexpr size_t kMaxPoses = 256;
    static constexpr int64_t kMaxTrackStepMs = 60000;
    static constexpr double kMaxTrackUnits = 1e6;
    static constexpr int64_t kMaxDistance = 2147483647;
};

// False (with the reason, naming the line) when the file cannot be read or is
// not a good recording. A last line cut short (the recording run was killed
// mid-write) is left out.
bool readRecording(const std::string& path, Recording& out, std::string& error);
// The same for a recording's text (fuzzing, a shared link); `name` is what messages call it.
bool parseRecording(const std::string& text, const std::string& name, Recording& out, std::string& error);
// A whole recording as text, as the reader takes it back.
std::string writeRecording(const Recording& r);

class Recorder {
public:
    Recorder() = default;
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool open(const std::string& path, const Recording& header, std::string& error);
    bool isOpen() const { return file_ != nullptr; }
    void event(int64_t frame, const InputEvent& e);
    void resize(int64_t frame, const ScreenShape& screen);
    void clockRead(int64_t frame, int64_t seconds);
    // The frame's time; written when it changes. Flushes, so a kill loses at most this frame.
    void frame(int64_t frame, int64_t us);
    // The run ended normally after this frame.
    void close(int64_t lastFrame);

private:
    FILE* file_ = nullptr;
    int64_t lastUs_ = -1;
};

namespace internal {
// The header's lines (everything before the first frame), as a recording begins.
std::string recordingHeader(const Recording& header);
std::string eventLine(int64_t frame, const InputEvent& e);
std::string resizeLine(int64_t frame, const ScreenShape& s);
}  // namespace internal

}  // namespace rd
