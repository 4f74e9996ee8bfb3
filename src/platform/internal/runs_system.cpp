/*
 * Records the player's run while it is played, plays recordings back in place of live input, and
 * keeps them as files. A recording is a header with the state at the start, then input, screen,
 * calendar and frame-time changes stored under a frame number counted from the run's start. To
 * play one, watch() books it and loads its scene; sceneBuilding() then applies the header, and
 * from there the frame-time source moves watchFrame_ on while input() feeds what that frame held.
 * During a watch the engine uses a settings store made from the recording, and endWatch() gives
 * the player's state back when the next scene is built after leave().
 */
#include "platform/internal/runs_system.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/calendar.h"
#include "platform/camera.h"
#include "platform/data.h"
#include "platform/internal/input_system.h"
#include "platform/internal/render.h"
#include "platform/internal/render_internal.h"
#include "platform/internal/ui_system.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/settings.h"
#include "platform/sprite.h"

#ifdef __EMSCRIPTEN__
#include "platform/internal/web.h"
#endif

#ifndef RUNDOWN_VERSION
// Goes into each captured header and is compared by openText(), so builds that leave it undefined
// all count as the same version and accept one another's runs.
#define RUNDOWN_VERSION "0.0.0"
#endif

namespace rd {

namespace {
// The instance built last. The destructor clears it only if it still points at the one being
// destroyed, so a newer instance is not lost.
RunsSystem* gCurrent = nullptr;
// These four hooks live outside the object, so they stay set when the system is removed and
// installed again. Each may be empty and is tested before it is called.
RunsSystem::SaveGameState gSaveGame;
RunsSystem::LoadGameState gLoadGame;
std::function<uint64_t()> gStateHash;
std::function<int64_t()> gWallClock;
// A kept run is at most an hour of frames: the run is recorded in memory.
constexpr int64_t kMaxRunFrames = int64_t(60) * 60 * 60;
// keptNames() compares and cuts off exactly four characters, so an extension of another length
// needs those numbers changed as well.
constexpr const char* kExtension = ".run";
}  // namespace

// The bar's look: project.json "runs": { "bar": { ... } }.
struct RunsSystem::Bar {
    // A picture left null is skipped by drawBar(); with no "bar" in the project the strip, the
    // speed and the title are still drawn, and the buttons keep their places.
    const Sprite* pause = nullptr;
    const Sprite* play = nullptr;
    const Sprite* leave = nullptr;
    const Sprite* pill = nullptr;
    Color color{28, 30, 48, 210};
    std::string text = "REPLAY";
    // Kept from the one reading of the section, so that the data check can report the errors again
    // without parsing anew.
    std::vector<std::string> errors;
};

// Only the two scene names are read here; the bar waits for its first use. The data check captures
// this object, which is why the destructor has to take it out again.
RunsSystem::RunsSystem(Engine& engine) : engine_(engine) {
    gCurrent = this;
    // project.json "runs": { "scene": the run scene, "menu": where a watch leaves for, "bar": its look }.
    if (const Value* sec = engine.project().section("runs"); sec && sec->isObject()) {
        if (const Value* v = sec->member("scene"); v && v->isString()) runScene_ = v->text;
        if (const Value* v = sec->member("menu"); v && v->isString()) menuScene_ = v->text;
    }
    engine.setDataCheck("runs", [this](std::vector<std::string>& errors) {
        for (const auto& e : bar().errors) errors.push_back(e);
        const auto& scenes = engine_.project().scenes;
        // Both names are optional: an empty one is not an error, while one that is set must be
        // among the project's scenes.
        for (const std::string* s : {&runScene_, &menuScene_})
            if (!s->empty() && std::find(scenes.begin(), scenes.end(), *s) == scenes.end())
                errors.push_back("project.json: runs: no scene is called '" + *s + "'");
    });
}

// Read on first use: the pictures are known once the presentation is installed.
const RunsSystem::Bar& RunsSystem::bar() {
    // Built once and then kept, so the returned reference stays good as long as this object, and
    // the errors are logged a single time.
    if (bar_) return *bar_;
    bar_ = std::make_unique<Bar>();
    const Value* sec = engine_.project().section("runs");
    LoadContext ctx(engine_.registry(), &engine_.assets());
    ctx.file = "project.json";
    if (sec && sec->isObject()) {
        for (const auto& [k, v] : sec->members) {
            // Only the type is checked here: the constructor has already taken the values, and
            // without this branch both would be reported as unknown keys.
            if (k == "scene" || k == "menu") {
                if (!v.isString()) ctx.error(v.path, "expected the name of a scene");
            } else if (k == "bar" && v.isObject()) {
                for (const auto& [bk, bv] : v.members) {
                    if (bk == "pause") FieldCodec<const Sprite*>::read(bv, bar_->pause, ctx);
                    else if (bk == "play") FieldCodec<const Sprite*>::read(bv, bar_->play, ctx);
                    else if (bk == "leave") FieldCodec<const Sprite*>::read(bv, bar_->leave, ctx);
                    else if (bk == "pill") FieldCodec<const Sprite*>::read(bv, bar_->pill, ctx);
                    else if (bk == "color") FieldCodec<Color>::read(bv, bar_->color, ctx);
                    else if (bk == "text") FieldCodec<std::string>::read(bv, bar_->text, ctx);
                    else
                        ctx.error(bv.path,
                                  "unknown key '" + bk + "' of the replay bar (pause, play, leave, pill, color, text)");
                }
            } else {
                ctx.error(v.path, "unknown key '" + k + "' of runs (scene, menu, bar)");
            }
        }
    } else if (sec) {
        ctx.error(sec->path, "expected { \"scene\": name, \"menu\": name, \"bar\": { ... } }");
    }
    bar_->errors = ctx.errors();
    for (const auto& e : bar_->errors) Log::line(e);
    return *bar_;
}

// Takes back what points into this object: the frame-time source, the overlay and the input
// callbacks all capture it, and during a watch the engine uses watchStore_, which dies with it.
RunsSystem::~RunsSystem() {
    engine_.removeDataCheck("runs");
    if (watching_) {
        engine_.setFrameTimeSource(nullptr);
        engine_.holdForWatch(false);
        if (playerStore_) engine_.setSettings(playerStore_);
    }
    if (RenderSystem* view = RenderSystem::current()) view->setOverlay(nullptr);
    if (InputSystem* in = InputSystem::current()) {
        in->setTap(nullptr);
        in->setLiveSink(nullptr);
        in->setDrop(nullptr);
    }
    if (gCurrent == this) gCurrent = nullptr;
}

RunsSystem* RunsSystem::current() { return gCurrent; }

void RunsSystem::setGameState(SaveGameState save, LoadGameState load) {
    gSaveGame = std::move(save);
    gLoadGame = std::move(load);
}

void RunsSystem::setStateHash(std::function<uint64_t()> hash) { gStateHash = std::move(hash); }
// Without a hook the answer is 0, which a caller cannot tell from a hash that happens to be 0.
uint64_t RunsSystem::stateHash() { return gStateHash ? gStateHash() : 0; }
void RunsSystem::setWallClock(std::function<int64_t()> clock) { gWallClock = std::move(clock); }

// ---- Recording ----

ScreenShape RunsSystem::screenNow() const {
    // Insets and pixel density are held to the recording's limits, width and height are taken as
    // they are. afterInput() compares these shapes, so two readings that clamp to the same values
    // do not count as a resize.
    ScreenShape s;
    s.width = Screen::width();
    s.height = Screen::height();
    Screen::Insets in = Screen::safeAreaInsets();
    auto clampInset = [](int v) { return std::clamp(v, 0, RecordingLimits::kMaxScreenPixels); };
    s.left = clampInset(in.left);
    s.right = clampInset(in.right);
    s.top = clampInset(in.top);
    s.bottom = clampInset(in.bottom);
    s.ppi = float(std::clamp(double(Screen::pixelsPerInch()), RecordingLimits::kLeastPpi, RecordingLimits::kMostPpi));
    return s;
}

// Snapshot of what the run starts from: settings, screen, clocks, random state, held input and the
// game's own values. applyStart() is its mirror, so a value added here needs its counterpart
// there, or the replay starts from something else.
Recording RunsSystem::captureHeader(const std::string& scene, uint64_t seed) {
    Recording h;
    h.version = RUNDOWN_VERSION;
    h.seed = seed;
    h.scene = scene;
    if (SettingsStore* store = engine_.settings()) {
        // Only settings the store marks as recorded go in; the others are absent from the replay's
        // store, which is filled from these lists alone.
        for (const auto& [k, v] : store->intValues())
            if (store->recorded(k)) h.ints.emplace_back(k, v);
        for (const auto& [k, v] : store->textValues())
            if (store->recorded(k)) h.texts.emplace_back(k, v);
    }
    h.screen = screenNow();
    h.touchFirst = Input::touchFirst();
    h.canQuit = engine_.canQuit();
    h.clock = calendarNow();
    RunStart& s = h.start;
    s.scaledUs = std::clamp<int64_t>(engine_.timeUs(), 0, RecordingLimits::kMaxClockUs);
    s.unscaledUs = std::clamp<int64_t>(engine_.unscaledTimeUs(), 0, RecordingLimits::kMaxClockUs);
    s.backlogUs = std::clamp<int64_t>(engine_.physicsBacklogUs(), 0, RecordingLimits::kMaxFrameUs);
    s.timeScale = std::clamp(engine_.ownTimeScale(), 0.f, float(RecordingLimits::kMaxTimeScale));
    s.hasRandom = true;
    // The full generator state, which applyStart() prefers to the seed. That is why
    // startRunRecording() can pass 0 as the seed.
    s.random = Random::state();
    if (InputSystem* in = InputSystem::current()) {
        const InputSystem::State& st = in->state();
        s.device = int(st.last);
        s.focus = st.focus;
        // Key code 0 is passed over, and the list stops at kMaxHeld; pointers beyond the same
        // limit are left out too.
        for (int k = 1; k < RecordingLimits::kKeyCodes && s.heldKeys.size() < RecordingLimits::kMaxHeld; ++k)
            if (st.held[size_t(k)]) s.heldKeys.push_back(k);
        for (const auto& [id, p] : st.pointers)
            if (s.pointers.size() < RecordingLimits::kMaxHeld) s.pointers.push_back({id, p.position, p.start});
    }
    if (UiSystem* ui = UiSystem::current()) {
        UiSystem::Modes m = ui->modes();
        s.keyMode = m.keyMode;
        s.touchHidden = m.touchHidden;
        s.lastTimeScale = std::clamp(m.lastTimeScale, 0.f, float(RecordingLimits::kMaxTimeScale));
    }
    if (gSaveGame) gSaveGame(s.game);
    return h;
}

void RunsSystem::startRunRecording() {
    // The header is taken before recordingRun_ is set, so the calendar read inside it becomes the
    // run's starting clock and not a change within the run.
    run_ = captureHeader(runScene_, 0);
    recordingRun_ = true;
    // The current frame becomes frame 0, covered by the header; the next one is 1. With the engine
    // at frame 500 here, an event in frame 512 is stored under 12.
    runStartFrame_ = engine_.frameCount();
    runStartUs_ = engine_.timeUs();
    // No frame length is -1, so the first frame's time differs from it and gets stored. The screen
    // and clock below start from the header instead, so only later changes are stored.
    runLastUs_ = -1;
    runScreen_ = run_.screen;
    runClock_ = run_.clock;
}

double RunsSystem::runSeconds() const {
    // The second condition keeps the time counting in the run scene after endOfFrame() has given
    // up a recording that grew too long.
    return recordingRun_ || (!runScene_.empty() && engine_.sceneName() == runScene_)
               ? double(engine_.timeUs() - runStartUs_) * 1e-6
               : 0.0;
}

void RunsSystem::recordEvent(const InputEvent& e) {
    if (watching_) return;
    // The session counts in the engine's own frames, the run in frames since its start. Events of
    // the run's frame 0 are left out, as playback feeds nothing before frame 1.
    if (session_) session_->event(engine_.frameCount(), e);
    if (recordingRun_) {
        const int64_t frame = engine_.frameCount() - runStartFrame_;
        if (frame >= 1) run_.events[frame].push_back(e);
    }
}

int64_t RunsSystem::calendarNow() {
    if (watching_) {
        // Finds the last change at or before the watched frame. With a starting clock of 100 and a
        // change to 101 stored at frame 60, frame 59 still gives 100 and frame 60 gives 101;
        // before the first change the header's clock holds.
        auto it = watch_.clockReads.upper_bound(watchFrame_);
        return it == watch_.clockReads.begin() ? watch_.clock : std::prev(it)->second;
    }
    // Read once a frame, so that everything in a frame sees the same moment.
    const int64_t frame = engine_.frameCount();
    if (frame != clockFrame_) {
        clockFrame_ = frame;
        const int64_t wall = gWallClock ? gWallClock() : static_cast<int64_t>(std::time(nullptr));
        clockValue_ = std::clamp<int64_t>(wall, 0, RecordingLimits::kMaxClock);
    }
    // A change is stored under the frame that asked, not the one in which the wall clock moved;
    // the replay answers the same question in the same frame. Frame 0 needs no entry, as the
    // header has its clock.
    if (recordingRun_ && clockValue_ != runClock_ && frame - runStartFrame_ >= 1) {
        run_.clockReads[frame - runStartFrame_] = clockValue_;
        runClock_ = clockValue_;
    }
    if (session_ && session_->isOpen() && clockValue_ != sessionClock_ && frame >= 1) {
        session_->clockRead(frame, clockValue_);
        sessionClock_ = clockValue_;
    }
    return clockValue_;
}

// ---- The frame ----

void RunsSystem::input() {
    // The input system exists once the presentation is installed, after this part.
    if (InputSystem* in = InputSystem::current()) {
        in->setTap([this](const InputEvent& e) { recordEvent(e); });
        in->setDrop([this](const std::string& path) { dropped(path); });
    }
    if (RenderSystem* view = RenderSystem::current()) view->setOverlay([this] { drawBar(); });
    // watchFrame_ is 0 until the frame-time source has given out the first frame. The resize goes
    // in before the events, so they meet the screen size that frame had.
    if (watching_ && !leaving_ && !paused_ && watchFrame_ >= 1) {
        if (auto it = watch_.resizes.find(watchFrame_); it != watch_.resizes.end())
            if (RenderSystem* view = RenderSystem::current()) {
                const ScreenShape& s = it->second;
                view->holdScreen(s.width, s.height, {s.left, s.right, s.top, s.bottom}, s.ppi);
            }
        if (auto it = watch_.events.find(watchFrame_); it != watch_.events.end())
            for (const InputEvent& e : it->second) Input::feed(e);
    }
    if (!watching() && !openAtMenu_.empty() && engine_.sceneName() == menuScene_) {
        // Copied and cleared before opening, so a file that cannot be opened is tried once and not
        // again in every frame at the menu.
        const std::string path = openAtMenu_;
        openAtMenu_.clear();
        openFile(path);
    }
}

// Stores the screen only when it differs from the last stored shape, for the session and the run
// separately, since the two may have begun on different screens.
void RunsSystem::afterInput() {
    if (watching_) return;
    const ScreenShape now = screenNow();
    const int64_t frame = engine_.frameCount();
    if (session_ && session_->isOpen() && now != sessionScreen_) {
        session_->resize(frame, now);
        sessionScreen_ = now;
    }
    if (recordingRun_ && now != runScreen_) {
        run_.resizes[frame - runStartFrame_] = now;
        runScreen_ = now;
    }
}

// Stores a frame's length only when it changes. Lengths of 16667, 16667, 33333 and 16667 for
// frames 1 to 4 become entries at 1, 3 and 4; the replay looks up frame 2 and finds the entry at
// 1. lastFrame is what tells it where the run stops.
void RunsSystem::endOfFrame() {
    if (watching_) return;
    const int64_t us = engine_.unscaledDeltaUs();
    if (session_) session_->frame(engine_.frameCount(), us);
    if (!recordingRun_) return;
    const int64_t frame = engine_.frameCount() - runStartFrame_;
    if (frame < 1) return;
    if (us != runLastUs_) {
        run_.frameUs[frame] = us;
        runLastUs_ = us;
    }
    run_.lastFrame = frame;
    // At 216000 frames the whole recording is dropped to free its memory. keep() then refuses,
    // because recordingRun_ is false, while the run itself plays on.
    if (frame >= kMaxRunFrames) {
        recordingRun_ = false;
        run_ = Recording{};
        Log::line("This run has gone on longer than a kept run may: it is no longer recorded");
    }
}

// The order matters. A watch being left ends first, so the next scene is built with the player's
// state; then a booked recording starts; then a scene change within a watch is let through. Only
// after that does the player's own play count: any new scene drops the recording so far, and the
// run scene, also when reloaded, begins a fresh one.
void RunsSystem::sceneBuilding(const std::string& name) {
    if (leaving_) endWatch();
    if (watchBooked_ && name == watch_.scene) {
        applyStart(watch_);
        return;
    }
    if (watching_) return;  // a recorded session goes from scene to scene
    recordingRun_ = false;
    run_ = Recording{};
    if (!runScene_.empty() && name == runScene_) startRunRecording();
}

void RunsSystem::quit() {
    // The quit saves the store: the player's, not the replay's copy.
    if (watching_ && playerStore_) engine_.setSettings(playerStore_);
}

// ---- Watching ----

void RunsSystem::watch(Recording recording, bool endsProgram) {
    watch_ = std::move(recording);
    watchBooked_ = true;
    endsProgram_ = endsProgram;
    if (!watching_ && !leaving_ && engine_.sceneName().empty()) return;  // the program's start loads it
    engine_.holdForWatch(true);
    engine_.loadScene(watch_.scene);
}

void RunsSystem::applyStart(const Recording& r) {
    // When one watch follows another, the engine holds the replay's values already; saving them
    // here would overwrite the player's, and endWatch() could not bring them back.
    if (!watching_) {
        playerStore_ = engine_.settings();
        playerRandom_ = Random::state();
        playerCanQuit_ = engine_.canQuit();
        playerTouchFirst_ = Input::touchFirst();
    }
    watchBooked_ = false;
    watching_ = true;
    watchFrame_ = 0;
    paused_ = false;
    speed_ = 1;
    // The session would otherwise take in frames made by the replay, so it is closed at the
    // current frame and let go.
    if (session_ && session_->isOpen()) {
        session_->close(engine_.frameCount());
        Log::line("The recording ends here: a run watched again is not part of it");
    }
    session_ = nullptr;
    recordingRun_ = false;
    run_ = Recording{};

    // The run plays on a store of its own, which no save writes anywhere.
    watchStore_ = std::make_unique<SettingsStore>();
    for (const auto& [k, v] : r.ints) watchStore_->setInt(k, v);
    for (const auto& [k, v] : r.texts) watchStore_->setString(k, v);
    // When a watch follows a watch, the engine still points at the store just replaced, so this
    // has to come before anything asks it for settings.
    engine_.setSettings(watchStore_.get());

    const RunStart& s = r.start;
    // The stored state continues the generator from exactly where it was; the seed serves
    // recordings that have no such state.
    if (s.hasRandom) Random::setState(s.random);
    else Random::seed(r.seed);
    engine_.setClocks(s.scaledUs, s.unscaledUs);
    engine_.setPhysicsBacklogUs(s.backlogUs);
    engine_.setTimeScale(s.timeScale);
    engine_.setCanQuit(r.canQuit);
    Input::setTouchFirst(r.touchFirst);
    if (InputSystem* in = InputSystem::current()) {
        InputSystem::State& st = in->state();
        // The player's waiting events and keys are cleared so that none leak into the replay. Keys
        // from the header are set as held but not as pressed, since they went down before the run
        // began. Live events then go to liveEvent() and reach only the bar.
        st.queued.clear();
        st.held.fill(false);
        st.pressed.fill(false);
        st.released.fill(false);
        for (int k : s.heldKeys) st.held[size_t(k)] = true;
        st.pointers.clear();
        for (const HeldPointer& p : s.pointers) st.pointers[p.id] = {p.id, p.position, p.start};
        st.focus = s.focus;
        st.last = Input::Device(s.device);
        in->setLiveInput(false);
        in->setLiveSink([this](const SDL_Event& e) { liveEvent(e); });
    }
    if (UiSystem* ui = UiSystem::current()) ui->setModes({s.keyMode, s.touchHidden, s.lastTimeScale});
    if (gLoadGame)
        for (const auto& [k, v] : s.game) gLoadGame(k, v);
    if (RenderSystem* view = RenderSystem::current())
        view->holdScreen(r.screen.width, r.screen.height,
                         {r.screen.left, r.screen.right, r.screen.top, r.screen.bottom}, r.screen.ppi);
    engine_.holdForWatch(false);
    // Drives the replay: this is the one place that moves watchFrame_ on, and the engine's own
    // frame time is ignored. With lastFrame at 600, the call made at 599 plays frame 600 and the
    // next one holds the engine and returns 0. A frame before the first stored length takes a
    // sixtieth of a second.
    engine_.setFrameTimeSource([this](double) {
        if (leaving_ || paused_ || watchFrame_ >= watch_.lastFrame) {
            engine_.holdForWatch(true);
            return 0.0;
        }
        engine_.holdForWatch(false);
        ++watchFrame_;
        auto it = watch_.frameUs.upper_bound(watchFrame_);
        return it == watch_.frameUs.begin() ? 1.0 / 60.0 : double(std::prev(it)->second) * 1e-6;
    });
}

// Undoes applyStart() for the store, random state, input and screen. The time scale becomes 1
// whatever it was before the watch, and the clocks are not set back.
void RunsSystem::endWatch() {
    leaving_ = false;
    watching_ = false;
    watchBooked_ = false;
    engine_.setFrameTimeSource(nullptr);
    engine_.holdForWatch(false);
    if (playerStore_) engine_.setSettings(playerStore_);
    playerStore_ = nullptr;
    // Must come after the engine has the player's store again, since setSettings() was given a
    // plain pointer to this one.
    watchStore_.reset();
    Random::setState(playerRandom_);
    engine_.setCanQuit(playerCanQuit_);
    engine_.setTimeScale(1);
    Input::setTouchFirst(playerTouchFirst_);
    if (InputSystem* in = InputSystem::current()) {
        InputSystem::State& st = in->state();
        st.queued.clear();
        st.held.fill(false);
        st.pointers.clear();
        in->setLiveInput(true);
        in->setLiveSink(nullptr);
    }
    if (RenderSystem* view = RenderSystem::current()) {
        view->releaseScreen();
        view->setDrawPixels(true);
    }
    watch_ = Recording{};
}

// Only sets a flag, which the frame-time source reads at its next call; the engine is held or let
// go there. Outside a watch, or while leaving, it does nothing.
void RunsSystem::setPaused(bool on) {
    if (!watching_ || leaving_) return;
    paused_ = on;
}

// Rounds down to one of 1, 2 and 4: 3 gives 2, 7 gives 4, and 0 or less gives 1.
void RunsSystem::setSpeed(int s) { speed_ = s >= 4 ? 4 : s >= 2 ? 2 : 1; }

// The watch does not end here. leaving_ stops further frames and a second leave, and endWatch()
// runs when the scene loaded below is built. Without a menu scene the project's first scene is
// taken. A watch that ends the program asks to quit instead, and quit() hands the player's store
// back.
void RunsSystem::leave() {
    if (!watching_ || leaving_) return;
    if (endsProgram_) {
        engine_.requestQuit();
        return;
    }
    leaving_ = true;
    engine_.holdForWatch(true);
    if (menuScene_.empty()) engine_.loadScene(0);
    else engine_.loadScene(menuScene_);
}

// ---- The bar: drawn over the watched run, reached only by the player's live input ----

namespace {
// The bar: a strip at the bottom, in the middle, between where a run's thumb
// controls are (the recorded ones only show what the player pressed), clear of
// the head-up display's numbers at the top.
Rect barStrip() {
    // In pixels from the bottom-left. On a 1280 by 720 screen without insets: the height is 79,
    // the width 592.5 (7.5 times the height, just over 46% of the screen), x is 344 and y is 18.
    // The width never exceeds what the side insets leave.
    const float W = float(Screen::width()), H = float(Screen::height());
    const Screen::Insets in = Screen::safeAreaInsets();
    const float h = std::max(44.f, std::round(H * 0.11f));
    const float w = std::min(W - float(in.left + in.right), std::max(h * 7.5f, std::round(W * 0.46f)));
    const float x = std::round(float(in.left) + (W - float(in.left + in.right) - w) * 0.5f);
    return {x, float(in.bottom) + std::round(H * 0.025f), w, h};
}
}  // namespace

// Laid out from the right edge, one gap between neighbours. For a strip 79 high, the buttons are
// 63 and the gap 14. The factor 2.6 is Leave's width plus Speed's 1.6, and 3.6 adds Pause's own,
// so a new width for Speed changes both.
Rect RunsSystem::barButton(BarButton b) const {
    const Rect strip = barStrip();
    const float size = std::round(strip.h * 0.8f), gap = std::round(strip.h * 0.18f);
    const float right = strip.x + strip.w - gap, y = strip.y + (strip.h - size) * 0.5f;
    switch (b) {
        case BarButton::Leave: return {right - size, y, size, size};
        case BarButton::Speed: return {right - size * 2.6f - gap, y, size * 1.6f, size};
        case BarButton::Pause: return {right - size * 3.6f - gap * 2, y, size, size};
    }
    return {};
}

void RunsSystem::tapBar(Vec2 px) {
    auto inside = [&](BarButton b) {
        Rect r = barButton(b);
        const float pad = r.h * 0.2f;  // a thumb's reach around each button
        return px.x >= r.x - pad && px.x <= r.x + r.w + pad && px.y >= r.y - pad && px.y <= r.y + r.h + pad;
    };
    // The padded areas overlap: a 63-pixel button reaches 12.6 to each side, but the gap is only
    // 14. Where two overlap, the one tested first gets the tap, so the order here is part of the
    // behaviour.
    if (inside(BarButton::Leave)) leave();
    else if (inside(BarButton::Speed)) setSpeed(speed_ * 2);
    else if (inside(BarButton::Pause)) setPaused(!paused_);
}

void RunsSystem::liveEvent(const SDL_Event& e) {
    // While the screen is held, SDL gives the mouse in the held screen's
    // pixels and fingers across it (from the top-left): the window's size and
    // the bars beside the picture are taken out already.
    const float W = float(Screen::width()), H = float(Screen::height());
    switch (e.type) {
        case SDL_KEYDOWN:
            // A key held down repeats its event, which would switch the pause on and off until it
            // is let go.
            if (e.key.repeat) break;
            switch (e.key.keysym.scancode) {
                case SDL_SCANCODE_SPACE:
                case SDL_SCANCODE_P:
                case SDL_SCANCODE_K: setPaused(!paused_); break;
                case SDL_SCANCODE_RIGHT:
                case SDL_SCANCODE_F:
                case SDL_SCANCODE_TAB:
                case SDL_SCANCODE_EQUALS:
                // Goes round 1, 2, 4 and back to 1.
                case SDL_SCANCODE_KP_PLUS: setSpeed(speed_ * 2 > 4 ? 1 : speed_ * 2); break;
                case SDL_SCANCODE_ESCAPE:
                case SDL_SCANCODE_BACKSPACE:
                case SDL_SCANCODE_Q:
                case SDL_SCANCODE_AC_BACK: leave(); break;
                default: break;
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A || e.cbutton.button == SDL_CONTROLLER_BUTTON_START)
                setPaused(!paused_);
            else if (e.cbutton.button == SDL_CONTROLLER_BUTTON_X ||
                     e.cbutton.button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)
                setSpeed(speed_ * 2 > 4 ? 1 : speed_ * 2);
            else if (e.cbutton.button == SDL_CONTROLLER_BUTTON_B || e.cbutton.button == SDL_CONTROLLER_BUTTON_BACK)
                leave();
            break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL also makes mouse events out of touches. Those are skipped because the finger
            // event arrives as well, and one tap would switch the pause twice; the finger case
            // below skips touches made from the mouse for the same reason.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            // SDL counts y from the top, the bar's rectangles from the bottom.
            tapBar({float(e.button.x), H - float(e.button.y)});
            break;
        case SDL_FINGERDOWN:
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            // Finger positions come as fractions of the screen, from 0 to 1, so they are scaled to
            // pixels before y is turned over.
            tapBar({e.tfinger.x * W, H - e.tfinger.y * H});
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        // Coming back does not resume the replay; the player has to lift the pause.
        case SDL_APP_DIDENTERBACKGROUND: setPaused(true); break;
        case SDL_DROPFILE:
        // SDL hands the dropped text over to whoever receives the event, so it is freed here
        // although a drop does nothing during a watch.
        case SDL_DROPTEXT: SDL_free(e.drop.file); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_HIDDEN ||
                e.window.event == SDL_WINDOWEVENT_MINIMIZED)
                setPaused(true);
            break;
        default: break;
    }
}

// Runs as the render system's overlay and appends to its list of blits. The strip goes in before
// the pictures and words that lie on it.
void RunsSystem::drawBar() {
    if (!watching_ || leaving_) return;
    RenderSystem* view = RenderSystem::current();
    if (!view) return;
    internal::Backend& backend = view->backend();
    std::vector<internal::Blit>& blits = view->blits();
    const float H = float(Screen::height());
    const Bar& look = bar();
    const Rect strip = barStrip();
    // SDL's coordinates: from the top-left.
    auto flip = [&](const Rect& r) { return SDL_FRect{r.x, H - r.y - r.h, r.w, r.h}; };
    internal::Blit back;
    back.dst = flip(strip);
    back.color = {look.color.r, look.color.g, look.color.b, look.color.a};
    blits.push_back(back);
    auto picture = [&](const Sprite* s, const Rect& r) {
        if (!s) return;
        internal::Backend::Source src;
        // Asks for the sprite at the button's size in whole pixels, at least 1 by 1; if the
        // backend has none to give, the picture is left out and the button still works.
        if (!backend.sprite(*s, std::max(1, int(std::lround(r.w))), std::max(1, int(std::lround(r.h))), src)) return;
        internal::Blit b;
        b.dst = flip(r);
        internal::Backend::emit(src, {0, 0, src.rect.w, src.rect.h}, b, blits);
    };
    // Words centred on a point, or from a left edge, in white with a dark edge.
    auto words = [&](const std::string& text, float x, float centreY, int size, bool centred) {
        int tw = 0, th = 0;
        // The dark edge is a twelfth of the text size, at least one pixel: size 31 gives 2.
        SDL_Texture* tex = backend.text(nullptr, text, size, tw, th, std::max(1, size / 12));
        if (!tex) return;
        internal::Blit b;
        b.texture = tex;
        b.src = {0, 0, tw, th};
        b.dst = {std::round(centred ? x - float(tw) * 0.5f : x), std::round(H - centreY - float(th) * 0.5f), float(tw),
                 float(th)};
        blits.push_back(b);
    };
    const bool over = watchOver();
    const Rect pause = barButton(BarButton::Pause), speed = barButton(BarButton::Speed),
               leave = barButton(BarButton::Leave);
    picture(over || paused_ ? look.play : look.pause, pause);
    picture(look.pill, speed);
    words(std::to_string(speed_) + "x", speed.x + speed.w * 0.5f, speed.y + speed.h * 0.5f,
          int(std::lround(speed.h * 0.5f)), true);
    picture(look.leave, leave);
    // The end takes precedence over a pause, so a run paused in its last frame reads as ended.
    const std::string title = look.text + (over ? " - THE END" : paused_ ? " - PAUSED" : "");
    words(title, strip.x + std::round(strip.h * 0.35f), strip.y + strip.h * 0.5f, int(std::lround(strip.h * 0.4f)),
          false);
}

// ---- Opening runs from outside ----

void RunsSystem::notice(const std::string& text) {
    // Only the latest notice is kept; one not yet taken is replaced, though the log has both.
    notice_ = text;
    Log::line(text);
}

// Hands the notice over and empties it in one go, so it is shown once; without a notice the text
// is empty.
std::string RunsSystem::takeNotice() {
    std::string n;
    n.swap(notice_);
    return n;
}

// Parsing, version and scene are all checked before watch() is called, so a refused run leaves the
// current scene and recording as they were and only sets a notice.
bool RunsSystem::openText(const std::string& text, const std::string& name) {
    Recording r;
    std::string why;
    if (!parseRecording(text, name, r, why)) {
        notice("That is no run this game can play: " + why);
        return false;
    }
    // The versions must match exactly: a recording holds input and timing, not results, so other
    // game code could turn the same input into another run.
    if (r.version != RUNDOWN_VERSION) {
        notice("That run was played with version " + r.version +
               " of the game; this is version " RUNDOWN_VERSION ", which cannot play it truly");
        return false;
    }
    if (std::find(engine_.project().scenes.begin(), engine_.project().scenes.end(), r.scene) ==
        engine_.project().scenes.end()) {
        notice("That run starts in a scene this game does not have ('" + r.scene + "')");
        return false;
    }
    watch(std::move(r), false);
    return true;
}

void RunsSystem::dropped(const std::string& path) {
    // Opening a run loads another scene, which would throw away the run being played; hence only
    // at the menu.
    if (watching() || engine_.sceneName() != menuScene_) {
        notice("Drop a run on the main menu to watch it");
        return;
    }
    openFile(path);
}

bool RunsSystem::openFile(const std::string& path) {
    std::string text, why;
    if (!data::readFile(path, text, &why, RecordingLimits::kMaxBytes)) {
        notice("Cannot open " + path + ": " + why);
        return false;
    }
    return openText(text, path);
}

// ---- Kept runs ----

bool RunsSystem::goodName(const std::string& name) {
    // At most 64 characters, lower-case letters, digits and '-'. With no '/' or '.' allowed, a
    // name cannot lead out of the runs folder or change the extension.
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

std::string RunsSystem::folder() const {
    // While a run is watched the engine holds the replay's store, which has no folder.
    SettingsStore* store = engine_.settings();
    if (!store || store->folder().empty()) return {};
    return store->folder() + "/runs";
}

namespace {
// The runs folder, made if need be; "" (and why) when it is there and not a plain folder.
bool usableFolder(const std::string& dir, std::string& why) {
#ifndef __EMSCRIPTEN__
    struct stat st;
    // lstat looks at the entry itself, so a link is refused even if it leads to a folder. mkdir
    // makes just this one level: the store's own folder has to exist.
    if (::lstat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT || ::mkdir(dir.c_str(), 0755) != 0) {
            why = std::strerror(errno);
            return false;
        }
        return true;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = S_ISLNK(st.st_mode) ? "it is a link" : "it is not a folder";
        return false;
    }
    return true;
#else
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The result of making the folder is not looked at, as this test settles it either way.
    if (!std::filesystem::is_directory(dir, ec)) {
        why = "it is not a folder";
        return false;
    }
    return true;
#endif
}

#ifdef __EMSCRIPTEN__
// The page's files start empty: a kept run comes back from the browser's
// storage into its folder, made first, before it is read.
void restoreKept(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    web::restoreFile(path);
}
#endif

// Local time to the second, so two calls in one second give the same text; readKept() adds a
// number when the name is taken.
std::string stamp() {
    std::time_t t = std::time(nullptr);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", std::localtime(&t));
    return buf;
}
}  // namespace

// Writes beside the target and renames over it, so the old file stays whole until the new one is
// complete. On failure the temporary file is removed and why is set.
bool RunsSystem::writeWhole(const std::string& path, const std::string& text, std::string& why) {
    const std::string tmp = path + ".tmp";
#ifndef __EMSCRIPTEN__
    // As the store writes itself: a new file beside the old one, synced, then
    // renamed over it; whatever had the temporary name (a planted link, a
    // pipe) is removed, never opened.
    bool ok = data::writeNewFile(tmp, text, true);
    // Saved before unlink, which may set errno to something else.
    int err = errno;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        why = std::strerror(err);
        return false;
    }
    const std::string dir = std::filesystem::path(path).parent_path().string();
    // The rename is an entry in the folder, so the folder is synced as well for it to last through
    // a power cut. If it cannot be opened the write still counts, since the file is already in
    // place.
    if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
#else
    FILE* f = std::fopen(tmp.c_str(), "wb");
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Closing writes out what is still buffered, so its result counts too; the file is closed even
    // when the write fell short.
    if (f) ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
    // The page's files go with it: the browser's storage keeps the copy.
    ok = ok && web::persistFile(path);
    if (!ok) why = "the browser refused it";
    return ok;
#endif
}

// Writes the run so far without ending it, so recording goes on and a later call can keep a longer
// version under the same or another name. With no folder or no recording it returns false without
// a word.
bool RunsSystem::keep(const std::string& name, const RunSummary& summary, const RunTrack& track) {
    if (watching()) return false;  // a watched run is not the player's
    if (!goodName(name)) {
        Log::line("A run cannot be kept as '" + name + "': a kept run's name is letters, digits and '-'");
        return false;
    }
    const std::string dir = folder();
    if (dir.empty() || !recordingRun_) return false;
    std::string why;
    if (!usableFolder(dir, why)) {
        Log::line("Runs cannot be kept in " + dir + ": " + why);
        return false;
    }
    Recording r = run_;
    // Up to this frame, whose input and calendar may be in already: its time
    // too (the frame's end writes it for the frames after).
    const int64_t frame = engine_.frameCount() - runStartFrame_;
    // endOfFrame() has not yet counted the current frame if this is called in the middle of it:
    // run_ may say 99 while frame 100 is being played, and the copy must say 100. max keeps the
    // value if the frame is already counted.
    if (frame >= 1) {
        if (engine_.unscaledDeltaUs() != runLastUs_) r.frameUs[frame] = engine_.unscaledDeltaUs();
        r.lastFrame = std::max(r.lastFrame, frame);
    }
    r.hasSummary = true;
    r.summary = summary;
    r.summary.distance = std::clamp<int64_t>(summary.distance, 0, RecordingLimits::kMaxDistance);
    // An empty or unfit mode becomes "run" rather than making the whole run fail.
    if (r.summary.mode.empty() || !goodName(r.summary.mode)) r.summary.mode = "run";
    r.track = track;
    // A track over the limit is dropped whole, not cut short; the run is kept without it.
    if (r.track.poses.size() > RecordingLimits::kMaxPoses) r.track = RunTrack{};
    const std::string path = dir + "/" + name + kExtension;
    if (!writeWhole(path, writeRecording(r), why)) {
        Log::line("The run could not be kept as " + path + " (" + why + ")");
        return false;
    }
    Log::line("Run kept: " + name + " (" + r.summary.mode + ", distance " + std::to_string(r.summary.distance) + ")");
    return true;
}

// The file's text as it stands, without the checks and the setting aside of readKept(). A bad name
// or no folder gives an empty text.
std::string RunsSystem::keptText(const std::string& name) {
    const std::string dir = folder();
    if (dir.empty() || !goodName(name)) return {};
    const std::string path = dir + "/" + name + kExtension;
#ifdef __EMSCRIPTEN__
    restoreKept(path);
#endif
    std::string text;
    data::readFile(path, text, nullptr, RecordingLimits::kMaxBytes);
    return text;
}

// Returns true only for a recording that parses and has a summary. The version is not compared
// here, so a run from another version is returned too; openText() is where that is refused.
bool RunsSystem::readKept(const std::string& name, Recording& out) {
    const std::string dir = folder();
    if (dir.empty() || !goodName(name)) return false;
    const std::string path = dir + "/" + name + kExtension;
#ifdef __EMSCRIPTEN__
    restoreKept(path);
#endif
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(path, ec);
    // A run that is not there is an ordinary answer: no log line, and nothing is set aside.
    if (!std::filesystem::exists(st)) return false;
    std::string text, why;
    bool ok = std::filesystem::is_regular_file(st) && data::readFile(path, text, &why, RecordingLimits::kMaxBytes) &&
              parseRecording(text, path, out, why);
    // A recording without a summary is well formed and can be watched, but it is no kept run, as
    // keep() always writes one.
    if (ok && !out.hasSummary) {
        ok = false;
        why = "it says nothing of what the run reached";
    }
    if (ok) return true;
    if (why.empty()) why = std::filesystem::is_symlink(st) ? "it is a link" : "it is not a regular file";
    // Set aside, as an unreadable store is: never overwritten, never read again.
    std::string base = path + ".unreadable-" + stamp(), aside = base;
    // Tries the stamped name, then "-2", "-3" and so on until one is free. The new name no longer
    // ends in the extension, so keptNames() passes over it.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, ec)); ++n)
        aside = base + "-" + std::to_string(n);
    std::filesystem::rename(path, aside, ec);
#ifdef __EMSCRIPTEN__
    // The browser's storage has to follow the rename, or restoreKept() could bring the old file
    // back at the next read.
    web::persistFile(path);
    web::persistFile(aside);
#endif
    Log::line("Kept run " + path + " could not be read (" + why + "); " +
              (ec ? "could not set it aside (" + ec.message() + ")" : "set it aside as " + aside));
    // Parsing may have filled part of it before failing, so the caller gets an empty recording.
    out = Recording{};
    return false;
}

std::vector<std::string> RunsSystem::keptNames() {
    std::vector<std::string> names;
    const std::string dir = folder();
    if (dir.empty()) return names;
#ifdef __EMSCRIPTEN__
    for (const std::string& n : web::storedFiles(dir + "/")) {
        if (n.size() > 4 && n.compare(n.size() - 4, 4, kExtension) == 0 && goodName(n.substr(0, n.size() - 4)))
            restoreKept(dir + "/" + n);
    }
#endif
    std::error_code ec;
    // The forms that take an error code do not throw for an absent or unreadable folder; the loop
    // just ends with the names found so far.
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // A file called just ".run" has no name in front and is skipped.
        if (file.size() <= 4 || file.compare(file.size() - 4, 4, kExtension) != 0) continue;
        const std::string name = file.substr(0, file.size() - 4);
        if (goodName(name)) names.push_back(name);
    }
    // A directory gives its entries in no fixed order, so sorting is what makes the list the same
    // each time.
    std::sort(names.begin(), names.end());
    return names;
}

// Does nothing for a bad name or during a watch, and a run that is already gone is no error.
void RunsSystem::forget(const std::string& name) {
    const std::string dir = folder();
    if (dir.empty() || !goodName(name) || watching()) return;
    const std::string path = dir + "/" + name + kExtension;
    std::error_code ec;
    std::filesystem::remove(path, ec);
#ifdef __EMSCRIPTEN__
    web::persistFile(path);
#endif
}

// ---- The part ----

namespace {
// The sole owner; the engine is handed a plain pointer.
std::unique_ptr<RunsSystem> gOwned;
}  // namespace

void installRuns(Engine& engine) {
    // The old system must be gone before the new one is built: its destructor removes the data
    // check called "runs", which would otherwise be the new one's.
    removeRuns(engine);
    gOwned = std::make_unique<RunsSystem>(engine);
    engine.addSystem(gOwned.get());
}

void removeRuns(Engine& engine) {
    if (!gOwned) return;
    // Taken off the engine first, so that it does not hold a pointer to a destroyed system.
    engine.removeSystem(gOwned.get());
    gOwned.reset();
}

}  // namespace rd
