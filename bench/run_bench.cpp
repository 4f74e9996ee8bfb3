// Ten minutes of play by the autoplay bot, simulated at a fixed 1/60 s on the
// real play scene (enemies, shots, effects, deaths and retries as in a real
// game), drawing every frame with the software renderer into an offscreen
// 1280x720 target. Reports the CPU-seconds spent per second of play at 60
// frames per second (goal at most 0.15), how many frames a second the machine
// simulates, what one frame costs in game logic, physics, animation and
// drawing, what the renderer copied and blended, and the longest frame outside
// scene switches (goal at most 50 ms), with the second of play it came at.
// A minute of the same play paced at 60 frames a second gives what a
// player's machine spends; thirty map changes give their longest frames.
//
// Then the same play in a window at 1280x720, 1920x1080 and 2560x1440 (the
// software renderer on an X server of the benchmark's own), through a retry
// and theme changes, beside a bare SDL program presenting a full-window
// picture at the same size. Goals at each size: no frame over 33 ms outside
// the first scene's loading, and play CPU at most 2.5 times the bare program's.
// The exit code is 1 when a goal is missed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>

#include "goals.h"
#include "game/game_setup.h"
#include "platform/boot.h"
#include "platform/internal/render.h"
#include "platform/internal/render_internal.h"
#include "run/game_manager.h"
#include "run/hud.h"
#include "run/scene_names.h"
#include "xserver.h"

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);  // every thread of the process
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The game's engine with the autoplay bot on the play scene, drawing into an
// offscreen 1280x720 target, or into a window of the size given (on the X
// server of $DISPLAY, with the software renderer).
struct Session {
    std::filesystem::path data = std::filesystem::temp_directory_path() / "rundown-run-bench";
    std::unique_ptr<rd::Boot> boot;
    rd::Engine* engine = nullptr;
    std::string error;

    explicit Session(int windowW = 0, int windowH = 0) {
        std::filesystem::remove_all(data);
        rd::BootPlan plan;
        plan.options.assetsDir = RUNDOWN_ASSETS_OUT;
        plan.options.dataDir = data.string();
        plan.options.headless = true;
        plan.options.seeded = true;
        plan.options.seed = 1;
        plan.options.autoplay = "normal";
        plan.options.scene = rundown::scenes::kGamePlay;
        if (windowW > 0) {
            plan.window = true;
            plan.options.windowed = true;
            plan.options.width = windowW;
            plan.options.height = windowH;
            plan.options.renderer = "software";
        }
        boot = std::make_unique<rd::Boot>(rundown::gameSetup(), std::move(plan));
        engine = &boot->engine();
        if (!boot->running()) error = boot->messages().empty() ? "the game did not start" : boot->messages().back();
        else if (windowW <= 0 && !rd::RenderSystem::current()->useOffscreenTarget()) error = "no offscreen target";
    }
    // False, with the benchmark marked as skipped, when the game could not start.
    bool ready(benchmark::State& state) const {
        if (!error.empty()) state.SkipWithError(error.c_str());
        return error.empty();
    }
    ~Session() {
        boot.reset();
        std::filesystem::remove_all(data);
    }
};

using Clock = std::chrono::steady_clock;

// What the software renderer was asked to do per frame: blits, and screen
// pixels copied (solid pictures at full strength) and blended (the rest).
struct DrawnPixels {
    double blits = 0, copied = 0, blended = 0;
    int frames = 0;
    void add(const std::vector<rd::internal::Blit>& list) {
        ++frames;
        for (const rd::internal::Blit& b : list) {
            ++blits;
            const double area = double(b.dst.w) * double(b.dst.h);
            const bool plain = b.angle == 0 && b.flip == SDL_FLIP_NONE && b.color.r == 255 && b.color.g == 255 &&
                               b.color.b == 255 && b.color.a == 255;
            (b.texture && b.opaque && plain ? copied : blended) += area;
        }
    }
    void report(benchmark::State& state) const {
        const double n = std::max(1, frames);
        state.counters["blits_per_frame"] = blits / n;
        state.counters["copied_kpx_per_frame"] = copied / n / 1e3;
        state.counters["blended_kpx_per_frame"] = blended / n / 1e3;
    }
};

// Frame times outside scene starts (a scene builds itself and makes its
// pictures in its first frame: a loading screen's work, counted apart).
struct FrameTimes {
    rd::Ref<rd::SceneObject> sceneMark;
    double longest = 0, longestAt = 0, longestStart = 0;
    int over50 = 0, starts = 0;

    // One frame of play; its time in milliseconds, or -1 for a scene start.
    double frame(rd::Engine& engine, int f) {
        const auto t0 = Clock::now();
        engine.frame(1.0 / 60.0);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (f == 0 || !sceneMark.get()) {
            ++starts;
            longestStart = std::max(longestStart, ms);
            sceneMark = engine.findWithTag("MainCamera");
            return -1;
        }
        if (ms > 50) {
            ++over50;
            std::fprintf(stderr, "a frame of %.1f ms at %.1f s of play\n", ms, f / 60.0);
        }
        if (ms > longest) {
            longest = ms;
            longestAt = f / 60.0;
        }
        return ms;
    }
    void report(benchmark::State& state) const {
        state.counters["longest_frame_ms"] = longest;
        state.counters["longest_at_s"] = longestAt;
        state.counters["frames_over_50ms"] = over50;
        state.counters["scene_starts"] = starts;
        state.counters["longest_scene_start_ms"] = longestStart;
    }
};

void WholeRun10Minutes(benchmark::State& state) {
    for (auto _ : state) {
        Session s;
        if (!s.ready(state)) return;
        s.engine->resetFrameCost();
        constexpr int kFrames = 600 * 60;
        FrameTimes times;
        DrawnPixels drawn;
        const double cpu0 = cpuSeconds();
        const auto start = Clock::now();
        for (int f = 0; f < kFrames; ++f) {
            times.frame(*s.engine, f);
            drawn.add(rd::RenderSystem::current()->lastBlits());
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = cpuSeconds() - cpu0;
        const rd::FrameCost& c = s.engine->frameCost();
        double n = double(c.frames);
        state.counters["cpu_s_per_play_s"] = cpu / 600.0;
        state.counters["simulated_fps"] = n / wall;
        state.counters["logic_us"] = double(c.logic) / n / 1e3;
        state.counters["physics_us"] = double(c.physics) / n / 1e3;
        state.counters["animation_us"] = double(c.animation) / n / 1e3;
        state.counters["draw_us"] = double(c.draw) / n / 1e3;
        state.counters["other_us"] = double(c.input + c.sweep) / n / 1e3;
        times.report(state);
        drawn.report(state);
    }
}
BENCHMARK(WholeRun10Minutes)->Iterations(1)->Unit(benchmark::kSecond);

// A minute of the same play paced as the game paces it, a frame every 1/60 s
// with the rest of each frame slept: what a player's machine spends. It costs
// more than the same frames run back to back (the caches go cold and the
// clock slows while the game sleeps between frames).
void PacedMinute(benchmark::State& state) {
    for (auto _ : state) {
        Session s;
        if (!s.ready(state)) return;
        constexpr int kFrames = 60 * 60;
        const auto period = std::chrono::microseconds(16667);
        FrameTimes times;
        const double cpu0 = cpuSeconds();
        auto next = Clock::now();
        for (int f = 0; f < kFrames; ++f) {
            times.frame(*s.engine, f);
            next += period;
            std::this_thread::sleep_until(next);
        }
        state.counters["cpu_s_per_play_s"] = (cpuSeconds() - cpu0) / 60.0;
        times.report(state);
    }
}
BENCHMARK(PacedMinute)->Iterations(1)->Unit(benchmark::kSecond);

// The bot dies long before most of a run's map changes: here the change
// effect is started every 6 s of play (the game does it every 34.5 s), thirty
// times, with the game told each time how near it is (it makes the next
// theme's art ready from a few seconds before), and the longest frame of the
// three seconds after each start is kept.
void MapChanges(benchmark::State& state) {
    for (auto _ : state) {
        Session s;
        if (!s.ready(state)) return;
        FrameTimes times;
        double worst = 0, sum = 0;
        int changes = 0, f = 0;
        // The next change is as near as the game's own timer would have it.
        auto changeIn = [](double seconds) {
            if (rundown::ScoreManager* m = rundown::ScoreManager::scoreMan.get())
                m->untilChange = std::min(m->untilChange, seconds);
        };
        for (; f < 120; ++f) {
            changeIn((120 - f) / 60.0);
            times.frame(*s.engine, f);
        }
        for (int k = 0; k < 30; ++k) {
            if (rundown::ScoreManager* m = rundown::ScoreManager::scoreMan.get()) {
                m->Change1();
                ++changes;
            }
            double longest = 0;
            for (int i = 0; i < 360; ++i, ++f) {
                changeIn((360 - i) / 60.0);
                const double ms = times.frame(*s.engine, f);
                if (i < 180) longest = std::max(longest, ms);
            }
            worst = std::max(worst, longest);
            sum += longest;
        }
        state.counters["changes"] = changes;
        state.counters["worst_change_frame_ms"] = worst;
        state.counters["mean_change_frame_ms"] = changes ? sum / changes : 0;
        times.report(state);
    }
}
BENCHMARK(MapChanges)->Iterations(1)->Unit(benchmark::kSecond);

// ---- In a window ----

constexpr double kFrameGoalMs = 33;
constexpr double kCpuGoalRatio = 2.5;

// Sleeps until the next 1/60 s after `next`, which it moves on.
void paceTo(Clock::time_point& next) {
    next += std::chrono::microseconds(16667);
    const auto now = Clock::now();
    if (now > next + std::chrono::microseconds(16667)) next = now;  // fell behind: start afresh
    std::this_thread::sleep_until(next);
}

// CPU-seconds per second that a bare SDL program spends presenting a
// full-window picture 60 times a second: a window, the software renderer, one
// texture of the window's size copied and presented each frame.
double bareCpuPerSecond(int w, int h, double seconds) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return -1;
    SDL_Window* win = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, 0);
    SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* t = r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h) : nullptr;
    double out = -1;
    if (t) {
        std::vector<uint32_t> pixels(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = 0xff000000u | uint32_t(x ^ y);
        SDL_UpdateTexture(t, nullptr, pixels.data(), w * 4);
        const int frames = int(seconds * 60);
        auto next = Clock::now();
        const double cpu0 = cpuSeconds();
        for (int f = 0; f < frames; ++f) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
            }
            SDL_RenderCopy(r, t, nullptr, nullptr);
            SDL_RenderPresent(r);
            paceTo(next);
        }
        out = (cpuSeconds() - cpu0) / (frames / 60.0);
    }
    if (t) SDL_DestroyTexture(t);
    if (r) SDL_DestroyRenderer(r);
    if (win) SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return out;
}

// The longest frames of a windowed session, by what the frame was near.
struct WindowedTimes {
    double longest = 0, longestAt = 0, retry = 0, change = 0;
    int over = 0, retries = 0;
    void add(double ms, double at, bool nearRetry, bool nearChange) {
        if (ms > kFrameGoalMs) {
            ++over;
            std::fprintf(stderr, "a frame of %.1f ms at %.1f s%s%s\n", ms, at, nearRetry ? ", after a retry" : "",
                         nearChange ? ", in a theme change" : "");
        }
        if (ms > longest) {
            longest = ms;
            longestAt = at;
        }
        if (nearRetry) retry = std::max(retry, ms);
        if (nearChange) change = std::max(change, ms);
    }
};

// A minute of play by the bot in a window, paced at 60 frames a second as the
// game paces itself, with a retry 15 s in (and the bot's own after its
// deaths); then four theme changes, 6 s apart. Every frame counts but the
// first scene's first ones (its loading screen); the CPU is the minute's.
void Windowed(benchmark::State& state, int w, int h) {
    bench::XServer x(w, h);
    if (x.display.empty()) return state.SkipWithError("no X server: install Xvfb or set DISPLAY");
    setenv("DISPLAY", x.display.c_str(), 1);
    for (auto _ : state) {
        std::vector<double> bare;
        bare.push_back(bareCpuPerSecond(w, h, 10));
        double cpu = 0;
        WindowedTimes times;
        {
            Session s(w, h);
            if (!s.ready(state)) return;
            rd::RenderSystem* view = rd::RenderSystem::current();
            auto next = Clock::now();
            int f = 0;
            rd::Ref<rd::SceneObject> sceneMark;
            double retryUntil = -1, changeUntil = -1;
            auto frame = [&](double at) {
                const auto t0 = Clock::now();
                s.engine->frame(std::min(view->frameSeconds(), 0.1));
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                const bool first = f < 3;
                if (!sceneMark.get()) {
                    // A new scene: the first of the session is behind its loading screen, the rest are retries.
                    sceneMark = s.engine->findWithTag("MainCamera");
                    if (f > 0) {
                        ++times.retries;
                        retryUntil = at + 2;
                    }
                }
                if (!first) times.add(ms, at, at <= retryUntil, at <= changeUntil);
                ++f;
                paceTo(next);
            };
            // The bot is in the run from the first frame; the minute starts once the scene has settled.
            for (int i = 0; i < 60; ++i) frame(i / 60.0);
            const double cpu0 = cpuSeconds();
            for (int i = 0; i < 3600; ++i) {
                if (i == 15 * 60)
                    if (rundown::GameManager* g = rundown::GameManager::_GameManager.get()) g->Retry();
                frame(1 + i / 60.0);
            }
            cpu = (cpuSeconds() - cpu0) / 60.0;
            auto changeIn = [](double seconds) {
                if (rundown::ScoreManager* m = rundown::ScoreManager::scoreMan.get())
                    m->untilChange = std::min(m->untilChange, seconds);
            };
            // As the game's own timer would, the game knows each change is near 6 s ahead.
            for (int i = 0; i < 360; ++i) {
                changeIn((360 - i) / 60.0);
                frame(61 + i / 60.0);
            }
            for (int k = 0; k < 4; ++k) {
                for (int i = 0; i < 360; ++i) {
                    const double at = 67 + (k * 360 + i) / 60.0;
                    if (i == 0)
                        if (rundown::ScoreManager* m = rundown::ScoreManager::scoreMan.get()) {
                            m->Change1();
                            changeUntil = at + 3;
                        }
                    changeIn((360 - i) / 60.0);
                    frame(at);
                }
            }
        }
        bare.push_back(bareCpuPerSecond(w, h, 10));
        const double bareCpu = 0.5 * (bare[0] + bare[1]);
        state.counters["cpu_s_per_play_s"] = cpu;
        state.counters["bare_cpu_s_per_s"] = bareCpu;
        state.counters["longest_at_s"] = times.longestAt;
        state.counters["longest_retry_frame_ms"] = times.retry;
        state.counters["longest_change_frame_ms"] = times.change;
        state.counters["frames_over_33ms"] = times.over;
        state.counters["retries"] = times.retries;
        state.counters["longest_frame_ms"] = times.longest;
        state.counters["cpu_over_bare"] = bareCpu > 0 ? cpu / bareCpu : 1e9;
    }
}
void WindowAt1280x720(benchmark::State& state) { Windowed(state, 1280, 720); }
void WindowAt1920x1080(benchmark::State& state) { Windowed(state, 1920, 1080); }
void WindowAt2560x1440(benchmark::State& state) { Windowed(state, 2560, 1440); }
BENCHMARK(WindowAt1280x720)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(WindowAt1920x1080)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(WindowAt2560x1440)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, "run_bench", [](bench::CounterReporter& r) {
        r.atMost("CPU-seconds per second of play, ten minutes", "WholeRun10Minutes", "cpu_s_per_play_s", 0.15);
        r.atMost("CPU-seconds per second of play, paced at 60 frames a second", "PacedMinute", "cpu_s_per_play_s",
                 0.15);
        r.atMost("the longest frame outside scene starts, ten minutes", "WholeRun10Minutes", "longest_frame_ms", 50,
                 " ms");
        for (const char* size : {"1280x720", "1920x1080", "2560x1440"}) {
            const std::string name = std::string("WindowAt") + size;
            r.atMost(std::string("the longest frame in a window at ") + size + ", through a retry and theme changes",
                     name, "longest_frame_ms", kFrameGoalMs, " ms");
            r.atMost(std::string("play CPU over bare SDL's presenting at ") + size, name, "cpu_over_bare",
                     kCpuGoalRatio);
        }
    });
}
