// Start-up and memory: the time from launching the game to its first presented
// frame, and the most memory it held over a session that goes through the
// menus into ten seconds of play, beside a bare SDL program launched the same
// way (a window, a renderer, one full-screen texture, one present, then ten
// seconds of presenting it). Both run as child processes on an X server of
// their own (Xvfb, started here when it is installed; otherwise $DISPLAY), in
// interleaved rounds; the figures are medians.
//
// Goals: the game's first frame within 3x the bare program's and at most
// 0.25 s; at most 60 MiB at 1280x720 and 120 MiB at a phone's 2532x1170.
//
// Then the memory of a longer session, a minute of play after the menus: what
// the game holds at its end and the most it held, at 1280x720 (goals: at most
// 40 MiB resident and 48 MiB at the peak) and at 2560x1440 (64 MiB resident).
// The exit code is 1 when a goal is missed.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "goals.h"
#include "xserver.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr const char* kFirstFrameLine = "first frame presented";
std::string gSelf;

// ---- The bare program (this executable with --bare WxH) ----

int bareProgram(int w, int h) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* win = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, 0);
    SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* t = r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h) : nullptr;
    if (!t) return 1;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = 0xff000000u | uint32_t(x ^ y);
    SDL_UpdateTexture(t, nullptr, pixels.data(), w * 4);
    SDL_RenderCopy(r, t, nullptr, nullptr);
    SDL_RenderPresent(r);
    std::fprintf(stderr, "%s\n", kFirstFrameLine);
    for (int frame = 0; frame < 600; ++frame) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        SDL_RenderCopy(r, t, nullptr, nullptr);
        SDL_RenderPresent(r);
        SDL_Delay(16);
    }
    SDL_Quit();
    return 0;
}

// ---- Child processes ----

struct ChildRun {
    bool ok = false;
    double firstFrame = -1;  // seconds from launch to the first presented frame
    double peakMiB = 0;
    std::string output;
};

ChildRun runChild(const std::vector<std::string>& args, const std::string& display) {
    ChildRun out;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return out;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("SDL_AUDIODRIVER=", 0) != 0) env.push_back(v);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("SDL_AUDIODRIVER=dummy");  // no sound card probing: the same for both programs
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    pid_t pid = -1;
    const auto launched = Clock::now();
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return out;
    }
    std::string pending;
    char buf[4096];
    for (;;) {
        ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n <= 0) break;
        const auto now = Clock::now();
        out.output.append(buf, size_t(n));
        if (out.firstFrame < 0 && out.output.find(kFirstFrameLine) != std::string::npos)
            out.firstFrame = std::chrono::duration<double>(now - launched).count();
    }
    close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return out;
    out.peakMiB = double(usage.ru_maxrss) / 1024.0;
    out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && out.firstFrame >= 0;
    return out;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

void Startup(benchmark::State& state, int w, int h, bool withFirstFrame) {
    bench::XServer x(w, h);
    if (x.display.empty()) {
        state.SkipWithError("no X server: install Xvfb or set DISPLAY");
        return;
    }
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const fs::path data = fs::temp_directory_path() / ("rundown-startup-bench-" + std::to_string(getpid()));
    for (auto _ : state) {
        std::vector<double> bareFirst, bareMiB, gameFirst, gameMiB, startMiB;
        for (int round = 0; round < kRounds; ++round) {
            ChildRun bare = runChild({gSelf, "--bare", size}, x.display);
            fs::remove_all(data);
            // From the start through the menus to ten seconds of play (the bot
            // is in the run after about 140 frames).
            ChildRun game = runChild({RUNDOWN_GAME_BIN, "--windowed", "--size", size, "--data-dir", data.string(),
                                      "--assets", RUNDOWN_ASSETS_OUT, "--autoplay", "--frames", "750"},
                                     x.display);
            if (!bare.ok || !game.ok) {
                std::fprintf(stderr, "%s\n", (bare.ok ? game : bare).output.c_str());
                state.SkipWithError("a child program failed");
                break;
            }
            bareFirst.push_back(bare.firstFrame);
            bareMiB.push_back(bare.peakMiB);
            gameFirst.push_back(game.firstFrame);
            gameMiB.push_back(game.peakMiB);
        }
        if (withFirstFrame) {
            state.counters["game_first_frame_s"] = median(gameFirst);
            state.counters["bare_first_frame_s"] = median(bareFirst);
            state.counters["first_frame_ratio"] = median(gameFirst) / std::max(median(bareFirst), 1e-6);
        }
        state.counters["game_peak_MiB"] = median(gameMiB);
        state.counters["bare_peak_MiB"] = median(bareMiB);
    }
    fs::remove_all(data);
}

void StartupAt1280x720(benchmark::State& state) { Startup(state, 1280, 720, true); }
void StartupAt2532x1170(benchmark::State& state) { Startup(state, 2532, 1170, false); }
BENCHMARK(StartupAt1280x720)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(StartupAt2532x1170)->Iterations(1)->Unit(benchmark::kSecond);

// A number from the game's --print-state line, or -1.
double stateNumber(const std::string& output, const std::string& name) {
    const size_t at = output.find("\"" + name + "\": ");
    return at == std::string::npos ? -1 : std::strtod(output.c_str() + at + name.size() + 4, nullptr);
}

void Memory(benchmark::State& state, int w, int h) {
    bench::XServer x(w, h);
    if (x.display.empty()) return state.SkipWithError("no X server: install Xvfb or set DISPLAY");
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const fs::path data = fs::temp_directory_path() / ("rundown-memory-bench-" + std::to_string(getpid()));
    for (auto _ : state) {
        std::vector<double> resident, peak;
        for (int round = 0; round < 3; ++round) {
            fs::remove_all(data);
            // The bot is in the run after about 140 frames; then a minute of play.
            ChildRun game =
                runChild({RUNDOWN_GAME_BIN, "--windowed", "--size", size, "--data-dir", data.string(), "--assets",
                          RUNDOWN_ASSETS_OUT, "--autoplay", "--frames", "3740", "--print-state"},
                         x.display);
            const double endKiB = stateNumber(game.output, "botRssEndKiB");
            if (!game.ok || endKiB <= 0) {
                std::fprintf(stderr, "%s\n", game.output.c_str());
                return state.SkipWithError("the game failed or did not say its memory");
            }
            resident.push_back(endKiB / 1024.0);
            peak.push_back(game.peakMiB);
        }
        state.counters["resident_after_60s_MiB"] = median(resident);
        state.counters["peak_MiB"] = median(peak);
    }
    fs::remove_all(data);
}
void MemoryAt1280x720(benchmark::State& state) { Memory(state, 1280, 720); }
void MemoryAt2560x1440(benchmark::State& state) { Memory(state, 2560, 1440); }
BENCHMARK(MemoryAt1280x720)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(MemoryAt2560x1440)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--bare") == 0) {
        int w = 0, h = 0;
        if (std::sscanf(argv[2], "%dx%d", &w, &h) != 2) return 2;
        return bareProgram(w, h);
    }
    gSelf = fs::canonical("/proc/self/exe").string();
    return bench::run(argc, argv, "startup_bench", [](bench::CounterReporter& r) {
        r.atMost("first frame at 1280x720, over the bare program's", "StartupAt1280x720", "first_frame_ratio", 3);
        r.atMost("first frame at 1280x720", "StartupAt1280x720", "game_first_frame_s", 0.25, " s");
        r.atMost("peak memory at 1280x720", "StartupAt1280x720", "game_peak_MiB", 60, " MiB");
        r.atMost("peak memory at 2532x1170", "StartupAt2532x1170", "game_peak_MiB", 120, " MiB");
        r.atMost("resident memory after a minute of play at 1280x720", "MemoryAt1280x720", "resident_after_60s_MiB", 40,
                 " MiB");
        r.atMost("peak memory over a minute of play at 1280x720", "MemoryAt1280x720", "peak_MiB", 48, " MiB");
        r.atMost("resident memory after a minute of play at 2560x1440", "MemoryAt2560x1440", "resident_after_60s_MiB",
                 64, " MiB");
    });
}
