// The runs system behind runs.h and calendar.h. It takes its turn first in
// the frame: live, it records the run scene's run as it goes (and the whole
// session into --record's file), with the screen, the calendar and the state
// the run started from; watching, it plays a recording back in the game's own
// scene (the recorded frame times, input, screen and calendar, on a store of
// its own) and draws the bar that pauses, speeds up and leaves, which only the
// player's live input reaches. Kept runs are files of the data folder's runs/.
#pragma once

#include <SDL2/SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/internal/replay.h"

namespace rd {

class SettingsStore;

class RunsSystem : public System {
public:
    explicit RunsSystem(Engine& engine);
    ~RunsSystem() override;
    static RunsSystem* current();

    // The game's values that outlive a scene and change what a run does (the
    // platform keeps no game state of its own): written into a run's
    // recording as it starts, and given back before a replay's scene is built.
    using SaveGameState = std::function<void(std::vector<std::pair<std::string, int64_t>>& out)>;
    using LoadGameState = std::function<void(const std::string& name, int64_t value)>;
    static void setGameState(SaveGameState save, LoadGameState load);
    // The state hash as the program makes it (the engine's objects and the
    // game's counters), for the page's tests to read.
    static void setStateHash(std::function<uint64_t()> hash);
    static uint64_t stateHash();
    // Where the live calendar comes from: the system's clock, or a test's (nullptr: the system's).
    static void setWallClock(std::function<int64_t()> clock);

    // ---- The frame ----
    void input() override;
    void afterInput() override;
    void endOfFrame() override;
    void sceneBuilding(const std::string& name) override;
    void quit() override;

    const std::string& runScene() const { return runScene_; }
    const std::string& menuScene() const { return menuScene_; }

    // ---- Recording ----
    // What a recording made now would start from (the program's start: --record).
    Recording captureHeader(const std::string& scene, uint64_t seed);
    // --record: the whole session into this recorder, from the program's start.
    void recordSession(Recorder* recorder) {
        session_ = recorder;
        sessionScreen_ = screenNow();
        sessionClock_ = clockValue_;
    }
    bool recordingRun() const { return recordingRun_; }
    double runSeconds() const;
    int64_t calendarNow();

    // ---- Watching ----
    // The recording plays from the build of its scene: at once, when that
    // scene is loaded next (the program's start), else at the end of this
    // frame. `endsProgram`: --replay, whose last frame ends the program.
    void watch(Recording recording, bool endsProgram);
    bool watching() const { return watching_ || watchBooked_; }
    // The recording has played its last frame.
    bool watchOver() const { return watching_ && watchFrame_ >= watch_.lastFrame; }
    int64_t watchFrame() const { return watchFrame_; }
    const Recording& watched() const { return watch_; }
    bool paused() const { return paused_; }
    void setPaused(bool on);
    // 1, 2 or 4 recorded frames for each frame shown.
    int speed() const { return speed_; }
    void setSpeed(int s);
    // Back to the project's menu scene, with the player's own store, screen and input.
    void leave();
    // The bar's buttons, in screen pixels from the bottom-left (for the page's tests).
    enum class BarButton { Pause, Speed, Leave };
    Rect barButton(BarButton b) const;
    // What the player does while a run is watched: it reaches the bar, never the run.
    void liveEvent(const SDL_Event& e);

    // ---- Opening runs from outside ----
    // A recording from a file or a link: checked as warily as a save; false
    // (and a notice saying why) when it is no run this game can play.
    bool openText(const std::string& text, const std::string& name);
    bool openFile(const std::string& path);
    // A file dropped on the window: watched when the menu shows.
    void dropped(const std::string& path);
    // --replay's and the first argument's file, once the menu shows.
    void openAtMenu(const std::string& path) { openAtMenu_ = path; }
    void notice(const std::string& text);
    std::string takeNotice();

    // ---- Kept runs ----
    // The runs/ folder of the player's data folder, "" when there is none to keep runs in.
    std::string folder() const;
    bool keep(const std::string& name, const RunSummary& summary, const RunTrack& track);
    bool readKept(const std::string& name, Recording& out);
    std::string keptText(const std::string& name);
    std::vector<std::string> keptNames();
    void forget(const std::string& name);
    static bool goodName(const std::string& name);
    // Writes `text` beside `path` and renames it into place; false with the reason.
    static bool writeWhole(const std::string& path, const std::string& text, std::string& why);

private:
    struct Bar;
    const Bar& bar();
    void startRunRecording();
    void applyStart(const Recording& r);
    void endWatch();
    void tapBar(Vec2 px);
    void drawBar();
    ScreenShape screenNow() const;
    void recordEvent(const InputEvent& e);

    Engine& engine_;
    // project.json "runs": none of either when it names none.
    std::string runScene_, menuScene_;

    // The run being recorded, frames counted from its scene's build.
    Recording run_;
    bool recordingRun_ = false;
    int64_t runStartFrame_ = 0;
    int64_t runStartUs_ = 0;
    int64_t runLastUs_ = -1;
    ScreenShape runScreen_;
    int64_t runClock_ = -1;
    Recorder* session_ = nullptr;
    ScreenShape sessionScreen_;
    int64_t sessionClock_ = -1;
    // The calendar as this frame reads it.
    int64_t clockFrame_ = -1, clockValue_ = 0;

    // The watch.
    Recording watch_;
    bool watchBooked_ = false, watching_ = false, leaving_ = false, endsProgram_ = false;
    int64_t watchFrame_ = 0;
    bool paused_ = false;
    int speed_ = 1;
    SettingsStore* playerStore_ = nullptr;
    std::unique_ptr<SettingsStore> watchStore_;
    uint64_t playerRandom_ = 0;
    bool playerCanQuit_ = true, playerTouchFirst_ = false;
    std::unique_ptr<Bar> bar_;

    std::string openAtMenu_;
    std::string notice_;
};

void installRuns(Engine& engine);
void removeRuns(Engine& engine);

}  // namespace rd
