// Ten minutes of play, simulated headless at a fixed 1/60 s on the real play
// scene, drawing every frame with the software renderer into an offscreen
// 1280x720 target. Reports how many frames a second the machine simulates and
// what one frame costs in game logic, physics, animation and drawing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "game/game_types.h"
#include "platform/app.h"
#include "platform/engine.h"
#include "platform/internal/render.h"
#include "platform/settings.h"

namespace {

void WholeRun10Minutes(benchmark::State& state) {
    for (auto _ : state) {
        auto data = std::filesystem::temp_directory_path() / "rundown-run-bench";
        std::filesystem::remove_all(data);
        rd::EngineConfig cfg;
        cfg.assetsDir = RUNDOWN_ASSETS_OUT;
        cfg.seeded = true;
        cfg.seed = 1;
        auto engine = std::make_unique<rd::Engine>(cfg);
        rd::registerEngineTypes(engine->registry());
        rundown::registerGameTypes(engine->registry());
        std::vector<std::string> errors;
        if (!engine->loadProject(errors)) {
            state.SkipWithError("no project");
            return;
        }
        rd::AppOptions o;
        o.headless = true;
        rd::installEngineParts(*engine, o);
        rd::SettingsStore store;
        std::string msg;
        store.open(data.string(), msg);
        engine->setSettings(&store);
        if (!engine->loadSceneNow("GamePlay") || !rd::RenderSystem::current()->useOffscreenTarget()) {
            state.SkipWithError("no scene or no offscreen target");
            return;
        }
        engine->resetFrameCost();
        auto start = std::chrono::steady_clock::now();
        const double t0 = rd::Time::time();
        while (rd::Time::time() - t0 < 600.0) engine->frame(1.0 / 60.0);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const rd::FrameCost& c = engine->frameCost();
        double n = double(c.frames);
        state.counters["frames"] = n;
        state.counters["simulated_fps"] = n / wall;
        state.counters["logic_us"] = double(c.logic) / n / 1e3;
        state.counters["physics_us"] = double(c.physics) / n / 1e3;
        state.counters["animation_us"] = double(c.animation) / n / 1e3;
        state.counters["draw_us"] = double(c.draw) / n / 1e3;
        state.counters["other_us"] = double(c.input + c.sweep) / n / 1e3;
        engine->setSettings(nullptr);
        rd::removeEngineParts(*engine);
        engine.reset();
        std::filesystem::remove_all(data);
    }
}
BENCHMARK(WholeRun10Minutes)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
