// Ten minutes of play by the autoplay bot, simulated at a fixed 1/60 s on the
// real play scene (enemies, shots, effects, deaths and retries as in a real
// game), drawing every frame with the software renderer into an offscreen
// 1280x720 target. Reports the CPU-seconds spent per second of play at 60
// frames per second (goal at most 0.15), how many frames a second the machine
// simulates, what one frame costs in game logic, physics, animation and
// drawing, and the longest frame outside scene switches (goal at most 50 ms),
// with the second of play it came at.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>

#include "game/autoplay.h"
#include "game/game_types.h"
#include "platform/app.h"
#include "platform/engine.h"
#include "platform/internal/render.h"
#include "platform/settings.h"

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);  // every thread of the process
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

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
        o.autoplay = "normal";
        rd::installEngineParts(*engine, o);
        rd::SettingsStore store;
        std::string msg;
        store.open(data.string(), msg);
        engine->setSettings(&store);
        rundown::Autoplay::install(*engine, o);
        if (!engine->loadSceneNow("GamePlay") || !rd::RenderSystem::current()->useOffscreenTarget()) {
            state.SkipWithError("no scene or no offscreen target");
            return;
        }
        engine->resetFrameCost();
        constexpr int kFrames = 600 * 60;
        using Clock = std::chrono::steady_clock;
        // A scene switch (a retry) builds the scene within its frame: counted apart.
        rd::Ref<rd::SceneObject> sceneMark = engine->findWithTag("MainCamera");
        double longest = 0, longestAt = 0, longestSwitch = 0;
        int over50 = 0, switches = 0;
        const double cpu0 = cpuSeconds();
        const auto start = Clock::now();
        for (int f = 0; f < kFrames; ++f) {
            const auto t0 = Clock::now();
            engine->frame(1.0 / 60.0);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (!sceneMark.get()) {
                ++switches;
                longestSwitch = std::max(longestSwitch, ms);
                sceneMark = engine->findWithTag("MainCamera");
                continue;
            }
            if (ms > 50) ++over50;
            if (ms > longest) {
                longest = ms;
                longestAt = f / 60.0;
            }
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = cpuSeconds() - cpu0;
        const rd::FrameCost& c = engine->frameCost();
        double n = double(c.frames);
        state.counters["cpu_s_per_play_s"] = cpu / 600.0;
        state.counters["simulated_fps"] = n / wall;
        state.counters["logic_us"] = double(c.logic) / n / 1e3;
        state.counters["physics_us"] = double(c.physics) / n / 1e3;
        state.counters["animation_us"] = double(c.animation) / n / 1e3;
        state.counters["draw_us"] = double(c.draw) / n / 1e3;
        state.counters["other_us"] = double(c.input + c.sweep) / n / 1e3;
        state.counters["longest_frame_ms"] = longest;
        state.counters["longest_at_s"] = longestAt;
        state.counters["frames_over_50ms"] = over50;
        state.counters["retries"] = switches;
        state.counters["longest_retry_ms"] = longestSwitch;
        rundown::Autoplay::uninstall(*engine);
        engine->setSettings(nullptr);
        rd::removeEngineParts(*engine);
        engine.reset();
        std::filesystem::remove_all(data);
    }
}
BENCHMARK(WholeRun10Minutes)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
