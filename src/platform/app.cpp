#include "app.h"

#include <CLI/CLI.hpp>
#include <SDL2/SDL.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "engine.h"
#include "log.h"
#include "internal/render.h"
#include "settings.h"

#ifdef __EMSCRIPTEN__
#include "internal/web.h"
#endif

#ifndef RUNDOWN_VERSION
#define RUNDOWN_VERSION "0.0.0"
#endif
#ifndef RUNDOWN_INSTALL_ASSETS
#define RUNDOWN_INSTALL_ASSETS "/usr/local/share/rundown/assets"
#endif

namespace rd {

namespace {
volatile std::sig_atomic_t gStopSignal = 0;
void onStopSignal(int) { gStopSignal = 1; }
}  // namespace

int parseOptions(int argc, char** argv, AppOptions& o) {
    CLI::App cli{"Rundown: run, jump and shoot your way through a zombie-filled world."};
    cli.set_version_flag("--version", std::string("rundown ") + RUNDOWN_VERSION);
    std::string size;
    cli.add_flag("--fullscreen", o.fullscreen, "Start in full screen");
    cli.add_flag("--windowed", o.windowed, "Start in a window");
    cli.add_option("--size", size, "Window size, WxH (default 1280x720)");
    cli.add_option("--data-dir", o.dataDir, "Folder for saves and the log (default: the user's data folder)");
    cli.add_option("--assets", o.assetsDir, "Folder with the game's assets");
    cli.add_option("--scene", o.scene, "Start in this scene");
    cli.add_flag("--headless", o.headless, "Run without a window or sound device");
    cli.add_option("--frames", o.frames, "Run this many frames, then quit");
    auto* seedOpt = cli.add_option("--seed", o.seed, "Seed of the random source");
    cli.add_option("--screenshot", o.screenshot, "Write the last frame to this PNG file");
    cli.add_flag("--check-data", o.checkData, "Validate all data files and exit");
    cli.add_option("--renderer", o.renderer, "auto, software or accelerated")
        ->check(CLI::IsMember({"auto", "software", "accelerated"}));
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    o.seeded = seedOpt->count() > 0;
    if (!size.empty()) {
        int w = 0, h = 0;
        char x = 0;
        if (std::sscanf(size.c_str(), "%d%c%d", &w, &x, &h) != 3 || (x != 'x' && x != 'X') || w < 64 || h < 64 ||
            w > 16384 || h > 16384) {
            std::fprintf(stderr, "--size: expected WxH, for example 1280x720\n");
            return 2;
        }
        o.width = w;
        o.height = h;
    }
    return -1;
}

std::string defaultAssetsDir() {
    std::error_code ec;
    if (char* base = SDL_GetBasePath()) {
        std::string next = std::string(base) + "assets";
        SDL_free(base);
        if (std::filesystem::exists(next + "/project.json", ec)) return next;
    }
    return RUNDOWN_INSTALL_ASSETS;
}

std::string defaultDataDir() {
    char* pref = SDL_GetPrefPath("", "rundown");
    if (!pref) return {};
    std::string dir = pref;
    SDL_free(pref);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

namespace {

// One frame of the platform's loop; false once the run is over. The desktop
// calls step() from a while loop, the browser from its animation frames
// (which pace themselves, so there is no sleeping there).
struct FrameLoop {
    Engine& engine;
    const AppOptions& opt;
    RenderSystem* view;
    bool pace = true;
    int64_t done = 0;

    bool step() {
        if ((opt.frames >= 0 && done >= opt.frames) || engine.quitRequested() || gStopSignal) return false;
        if (view && view->hasWindow()) {
            // Real frame times; the engine clamps a stall.
            engine.frame(view->frameSeconds());
            if (pace) view->waitForNextFrame();
        } else {
            // Without a window the frame time is fixed, so a run repeats exactly.
            engine.frame(1.0 / 60.0);
        }
        ++done;
        return true;
    }
};

// Everything a run owns, on the heap: in the browser the loop outlives runApp's frame.
struct AppRun {
    AppOptions opt;
    std::unique_ptr<Engine> engine;
    SettingsStore store;
};

int finishRun(AppRun& run) {
    Engine& engine = *run.engine;
    int code = 0;
    if (!run.opt.screenshot.empty()) {
        std::string why;
        RenderSystem* view = RenderSystem::current();
        if (!view || !view->writeScreenshot(run.opt.screenshot, why)) {
            std::fprintf(stderr, "rundown: %s\n", view ? why.c_str() : "nothing draws the screen");
            code = 1;
        }
    }
    engine.quit();
    removeEngineParts(engine);
    engine.setSettings(nullptr);
    run.store.close();
    Log::openFile({});
    return code;
}

}  // namespace

int runApp(int argc, char** argv, const GameSetup& game) {
    auto run = std::make_unique<AppRun>();
    AppOptions& opt = run->opt;
    if (int code = parseOptions(argc, argv, opt); code >= 0) return code;
    if (opt.assetsDir.empty()) opt.assetsDir = defaultAssetsDir();

    EngineConfig cfg;
    cfg.assetsDir = opt.assetsDir;
    cfg.seed = opt.seed;
    cfg.seeded = opt.seeded;
    run->engine = std::make_unique<Engine>(cfg);
    Engine& engine = *run->engine;
    registerEngineTypes(engine.registry());
    if (game.registerTypes) game.registerTypes(engine.registry());

    std::vector<std::string> errors;
    if (!engine.loadProject(errors)) {
        for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        std::fprintf(stderr, "rundown: cannot load the project from %s\n", opt.assetsDir.c_str());
        return 1;
    }
    installEngineParts(engine, opt);
    errors = engine.checkData();
    if (opt.checkData || !errors.empty()) {
        for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        if (opt.checkData) {
            std::printf("%zu data error%s in %s\n", errors.size(), errors.size() == 1 ? "" : "s",
                        opt.assetsDir.c_str());
        } else {
            std::fprintf(stderr, "rundown: refusing to start: the data in %s has %zu error%s\n",
                         opt.assetsDir.c_str(), errors.size(), errors.size() == 1 ? "" : "s");
        }
        removeEngineParts(engine);
        return errors.empty() ? 0 : 1;
    }

    if (opt.dataDir.empty()) opt.dataDir = defaultDataDir();
    SettingsStore& store = run->store;
    std::string message;
    switch (store.open(opt.dataDir, message)) {
        case SettingsStore::OpenResult::Ok: break;
        case SettingsStore::OpenResult::Locked:
            std::fprintf(stderr, "%s\n", message.c_str());
            removeEngineParts(engine);
            return 3;
        case SettingsStore::OpenResult::Unusable:
            std::fprintf(stderr, "rundown: %s\n", message.c_str());
            removeEngineParts(engine);
            return 1;
    }
    Log::openFile(opt.dataDir + "/rundown.log");
    engine.setSettings(&store);

    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);

    // The window opens before the first scene, whose set-up reads the screen size.
    if (!opt.headless) {
        std::string why;
        RenderSystem* view = RenderSystem::current();
        if (!view || !view->openWindow(opt, why)) {
            std::fprintf(stderr, "rundown: %s (use --headless to run without a display)\n",
                         view ? why.c_str() : "no presentation");
            removeEngineParts(engine);
            return 1;
        }
    }

    const std::string start = opt.scene.empty() ? engine.project().scenes.front() : opt.scene;
    if (!engine.loadSceneNow(start)) {
        std::fprintf(stderr, "rundown: cannot load the scene '%s'\n", start.c_str());
        removeEngineParts(engine);
        return 1;
    }

#ifdef __EMSCRIPTEN__
    auto loop = std::make_shared<FrameLoop>(FrameLoop{engine, opt, RenderSystem::current()});
    loop->pace = false;
    AppRun* owned = run.release();
    web::runLoop([loop] { return loop->step(); },
                 [owned] {
                     finishRun(*owned);
                     delete owned;
                 });
    return 0;
#else
    FrameLoop loop{engine, opt, RenderSystem::current()};
    while (loop.step()) {
    }
    return finishRun(*run);
#endif
}

}  // namespace rd
