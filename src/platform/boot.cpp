#include "boot.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "app.h"
#include "audio.h"
#include "calendar.h"
#include "http.h"
#include "internal/input_system.h"
#include "internal/presentation.h"
#include "internal/render.h"
#include "internal/replay.h"
#include "internal/runs_system.h"
#include "log.h"
#include "physics.h"

#ifndef RUNDOWN_VERSION
#define RUNDOWN_VERSION "0.0.0"
#endif

namespace rd {

namespace {

// The engine parts, in the order they take their turn in the frame: each
// registers its component types and installs its systems.
void registerEngineTypes(Registry& registry) {
    registerPhysicsTypes(registry);
    registerPresentationTypes(registry);
    registerAudioTypes(registry);
}

void installEngineParts(Engine& engine, const AppOptions& options) {
    installPhysics(engine, options);
    // Before the input system: a replay's input is fed ahead of its phase.
    installRuns(engine);
    installPresentation(engine, options);
    installAudio(engine, options);
    installHttp(engine, options);
}

void removeEngineParts(Engine& engine) {
    removePhysics(engine);
    removeRuns(engine);
    removePresentation(engine);
    removeHttp(engine);
    removeAudio(engine);
}

std::string errorCount(size_t n) { return std::to_string(n) + (n == 1 ? " error" : " errors"); }

}  // namespace

const char* buildVersion() { return RUNDOWN_VERSION; }

Boot::Boot(const GameSetup& game, BootPlan plan) : game_(game), plan_(std::move(plan)) { running_ = start(); }

Boot::~Boot() {
    if (engine_) {
        if (gameInstalled_ && game_.uninstall) game_.uninstall(*engine_);
        if (partsInstalled_) removeEngineParts(*engine_);
        engine_->setSettings(nullptr);
    }
    store_.close();
    engine_.reset();
    if (logOpened_) Log::openFile({});
}

bool Boot::fail(int code, std::string message) {
    messages_.push_back(std::move(message));
    exitCode_ = code;
    return false;
}

bool Boot::start() {
    AppOptions& opt = plan_.options;
    if ((!opt.replay.empty() || !plan_.replayText.empty()) && !readReplay()) return false;
    if (!opt.record.empty() && !opt.seeded) {
        // A recording must say its seed: pick one now.
        opt.seed = static_cast<uint64_t>(SDL_GetPerformanceCounter());
        opt.seeded = true;
    }

    EngineConfig config;
    config.assetsDir = opt.assetsDir;
    config.seed = opt.seed;
    config.seeded = opt.seeded;
    engine_ = std::make_unique<Engine>(config);
    registerEngineTypes(engine_->registry());
    if (game_.registerTypes) game_.registerTypes(engine_->registry());
    if (plan_.project) {
        engine_->setProject(*plan_.project);
    } else if (std::vector<std::string> errors; !engine_->loadProject(errors)) {
        messages_ = errors;
        return fail(1, "rundown: cannot load the project from " + opt.assetsDir);
    }
    // A scene the project does not have is a mistake on the command line (or
    // in the recording), found before anything runs.
    const std::vector<std::string>& scenes = engine_->project().scenes;
    if (!opt.scene.empty() && std::find(scenes.begin(), scenes.end(), opt.scene) == scenes.end()) {
        std::string known;
        for (const auto& n : scenes) known += (known.empty() ? "" : ", ") + n;
        return fail(2, (replay_ ? (opt.replay.empty() ? std::string("the run") : opt.replay) : std::string("--scene")) +
                           ": no scene is called '" + opt.scene + "' (there are " + known + ")");
    }
    startScene_ = !opt.scene.empty() ? opt.scene : scenes.empty() ? std::string() : scenes.front();

    installEngineParts(*engine_, opt);
    partsInstalled_ = true;
    engine_->setKnownTags(game_.tags);
    if (!game_.scenes.empty()) {
        engine_->setDataCheck("the game's scenes", [this](std::vector<std::string>& errors) {
            const std::vector<std::string>& listed = engine_->project().scenes;
            for (const std::string& name : game_.scenes)
                if (std::find(listed.begin(), listed.end(), name) == listed.end())
                    errors.push_back("project.json: /scenes: no scene '" + name + "', which the game loads");
        });
    }
    if (plan_.program && !checkData()) return false;
    if (!openStore() || !storeValues()) return false;
    if (plan_.program) store_.logSavesOf(game_.loggedKeys);
    store_.keepOutOfRecordings(game_.unrecordedKeys);
    engine_->setSettings(&store_);
    // The window opens before the first scene, whose set-up reads the screen size.
    if (!openWindow()) return false;
    RunsSystem* runs = RunsSystem::current();
    // The run of the day: its day settled now, its run scene the first unless another is asked for.
    if (opt.dailyAsked) {
        if (opt.dailyDay < 0) opt.dailyDay = Calendar::today();
        if (opt.scene.empty() && runs && !runs->runScene().empty()) startScene_ = runs->runScene();
    }
    if (game_.install) {
        game_.install(*engine_, opt);
        gameInstalled_ = true;
    }
    if (runs && replay_) runs->watch(*replay_, true);
    if (runs && !opt.openRun.empty()) runs->openAtMenu(opt.openRun);
    // The recording starts from what the game has set up, as a replay will.
    if (!startRecording()) return false;
    if (plan_.loadScene && !engine_->loadSceneNow(startScene_))
        return fail(1, "rundown: cannot load the scene '" + startScene_ + "'");
    return true;
}

bool Boot::readReplay() {
    AppOptions& opt = plan_.options;
    replay_ = std::make_unique<Recording>();
    std::string why;
    const std::string name = plan_.replayText.empty() ? opt.replay : std::string("the run");
    if (plan_.replayText.empty() ? !readRecording(opt.replay, *replay_, why)
                                 : !parseRecording(plan_.replayText, name, *replay_, why))
        return fail(2, "rundown: " + why);
    if (replay_->version != RUNDOWN_VERSION)
        return fail(2, "rundown: " + name + " was recorded by version " + replay_->version +
                           "; this is version " RUNDOWN_VERSION ", which cannot replay it");
    opt.seed = replay_->seed;
    opt.seeded = true;
    opt.scene = replay_->scene;
    return true;
}

bool Boot::checkData() {
    const AppOptions& opt = plan_.options;
    std::vector<std::string> errors = engine_->checkData();
    dataChecked_ = true;
    dataErrors_ = errors.size();
    if (!opt.checkData && errors.empty()) return true;
    messages_ = std::move(errors);
    if (!opt.checkData)
        messages_.push_back("rundown: refusing to start: the data in " + opt.assetsDir + " has " +
                            errorCount(dataErrors_));
    exitCode_ = dataErrors_ == 0 ? 0 : 1;
    return false;
}

bool Boot::openStore() {
    // A replay plays on the recorded store, in memory: it never touches the player's saves.
    if (replay_) return true;
    AppOptions& opt = plan_.options;
    if (opt.dataDir.empty() && plan_.program) opt.dataDir = defaultDataDir();
    if (opt.dataDir.empty()) return true;  // in memory only
    std::string message;
    SettingsStore::OpenResult opened =
        plan_.program ? store_.lock(opt.dataDir, message) : store_.open(opt.dataDir, message);
    if (opened == SettingsStore::OpenResult::Locked) return fail(3, message);
    if (opened == SettingsStore::OpenResult::Unusable) return fail(1, "rundown: " + message);
    if (plan_.program) {
        // The log first, so that what the store finds wrong with its files is in it.
        Log::openFile(opt.dataDir + "/rundown.log", "rundown " RUNDOWN_VERSION " started");
        logOpened_ = true;
        store_.load();
    }
    return true;
}

bool Boot::storeValues() {
    if (replay_) {
        for (const auto& [k, v] : replay_->ints) store_.setInt(k, v);
        for (const auto& [k, v] : replay_->texts) store_.setString(k, v);
        return true;
    }
    for (const auto& [k, v] : plan_.values) store_.setInt(k, v);
    const std::vector<std::string>& sets = plan_.options.sets;
    for (const std::string& kv : sets) {
        SetValue v;
        std::string why;
        if (!parseSet(kv, game_.textKeys, v, why) ||
            !(why = store_.refusal(v.key, v.isNumber ? nullptr : &v.text, v.number)).empty())
            return fail(2, "--set " + kv + ": " + why + "; nothing was stored");
        if (v.isNumber) store_.setInt(v.key, v.number);
        else store_.setString(v.key, v.text);
    }
    // Before a recording's header is written, so that it carries what the
    // game took from the platform.
    if (game_.prepareStore) game_.prepareStore(store_);
    if (!sets.empty()) store_.save();
    return true;
}

bool Boot::openWindow() {
    if (plan_.options.headless && !plan_.window) return true;
    std::string why;
    RenderSystem* view = RenderSystem::current();
    if (!view || !view->openWindow(plan_.options, why))
        return fail(1, "rundown: " + (view ? why : std::string("no presentation")) +
                           " (use --headless to run without a display)");
    return true;
}

bool Boot::startRecording() {
    const AppOptions& opt = plan_.options;
    InputSystem* input = InputSystem::current();
    if (!input) return true;
    RunsSystem* runs = RunsSystem::current();
    // The runs system plays a replay itself (its recorded screen, calendar and
    // start) and records the session with the same start.
    if (replay_ && !runs) input->setLiveInput(false);
    if (opt.record.empty()) return true;
    if (runs) {
        recorder_ = std::make_unique<Recorder>();
        std::string why;
        if (!recorder_->open(opt.record, runs->captureHeader(startScene_, opt.seed), why))
            return fail(2, "rundown: " + why);
        runs->recordSession(recorder_.get());
        return true;
    }
    Recording header;
    header.version = RUNDOWN_VERSION;
    header.seed = opt.seed;
    header.scene = startScene_;
    for (const auto& [k, v] : store_.intValues())
        if (store_.recorded(k)) header.ints.emplace_back(k, v);
    for (const auto& [k, v] : store_.textValues())
        if (store_.recorded(k)) header.texts.emplace_back(k, v);
    recorder_ = std::make_unique<Recorder>();
    std::string why;
    if (!recorder_->open(opt.record, header, why)) return fail(2, "rundown: " + why);
    Recorder* recorder = recorder_.get();
    Engine* engine = engine_.get();
    input->setTap([recorder, engine](const InputEvent& e) { recorder->event(engine->frameCount(), e); });
    return true;
}

}  // namespace rd
