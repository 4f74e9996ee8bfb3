#include "app.h"

#include <CLI/CLI.hpp>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "calendar.h"
#include "engine.h"
#include "log.h"
#include "camera.h"
#include "input.h"
#include "internal/render.h"
#include "internal/replay.h"
#include "internal/runs_system.h"
#include "settings.h"
#include "ui.h"

#ifdef __EMSCRIPTEN__
#include "internal/web.h"
#endif

#ifndef RUNDOWN_VERSION
#define RUNDOWN_VERSION "0.0.0"
#endif
#ifndef RUNDOWN_INSTALL_ASSETS
#define RUNDOWN_INSTALL_ASSETS "/usr/local/share/rundown/assets"
#endif
#ifndef RUNDOWN_ASSETS_FROM_BIN
#define RUNDOWN_ASSETS_FROM_BIN "../share/rundown/assets"
#endif

namespace rd {

namespace {
volatile std::sig_atomic_t gStopSignal = 0;
void onStopSignal(int) { gStopSignal = 1; }

// Texts that would quietly mean "the default" when empty say so instead.
CLI::Validator nonEmpty(const char* what) {
    return CLI::Validator(
        [what](std::string& v) { return v.empty() ? std::string("expected ") + what : std::string(); }, "",
        "not empty");
}

// A whole number in plain digits from lo to hi, nothing before or after it.
bool wholeNumber(const std::string& text, uint64_t lo, uint64_t hi, uint64_t& out) {
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno || v < lo || v > hi) return false;
    out = v;
    return true;
}

CLI::Validator whole(uint64_t lo, uint64_t hi, std::string what) {
    return CLI::Validator(
        [=](std::string& v) {
            uint64_t n = 0;
            return wholeNumber(v, lo, hi, n) ? std::string() : "expected " + what;
        },
        "", what);
}

// Values given with --set are kept to the sizes the game's own values have,
// so that a save stays a small write.
constexpr size_t kMaxSetKeyBytes = 256;
constexpr size_t kMaxSetTextBytes = 4096;

}  // namespace

bool parseSet(const std::string& kv, const std::vector<std::string>& textKeys, SetValue& out, std::string& why) {
    size_t eq = kv.find('=');
    if (eq == std::string::npos || eq == 0) {
        why = "expected KEY=VALUE";
        return false;
    }
    out.key = kv.substr(0, eq);
    out.text = kv.substr(eq + 1);
    if (out.key.size() > kMaxSetKeyBytes) {
        why = "the key is longer than " + std::to_string(kMaxSetKeyBytes) + " bytes";
        return false;
    }
    if (out.text.size() > kMaxSetTextBytes) {
        why = "the value is longer than " + std::to_string(kMaxSetTextBytes) + " bytes";
        return false;
    }
    if (std::find(textKeys.begin(), textKeys.end(), out.key) != textKeys.end()) return true;
    out.isNumber = SettingsStore::readNumber(out.text, out.number);
    if (!out.isNumber) {
        std::string texts;
        for (const auto& k : textKeys) texts += (texts.empty() ? "" : ", ") + k;
        why = "expected a whole number from -2147483648 to 2147483647 in plain digits for " + out.key + ", found '" +
              out.text + "'" + (texts.empty() ? "" : " (the keys that hold a text: " + texts + ")");
        return false;
    }
    return true;
}

namespace {

// WxH in whole pixels and nothing after it.
bool parseSize(const std::string& text, int& w, int& h) {
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    auto whole = [](const std::string& t, int& out) {
        if (t.size() > 5 || t.find_first_not_of("0123456789") != std::string::npos) return false;
        out = std::stoi(t);
        return true;
    };
    return whole(text.substr(0, x), w) && whole(text.substr(x + 1), h) && w >= 64 && h >= 64 && w <= 16384 &&
           h <= 16384;
}

// Whether the screenshot can be written, found out before the run rather than after it.
bool writableFile(const std::string& path, std::string& why) {
    std::error_code ec;
    auto st = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(st)) {
        why = "it is a folder";
        return false;
    }
    if (std::filesystem::exists(st)) {
        if (!std::filesystem::is_regular_file(st)) {
            why = "it is not a regular file";
            return false;
        }
        FILE* f = std::fopen(path.c_str(), "r+b");  // opened to write, not emptied
        if (!f) {
            why = std::strerror(errno);
            return false;
        }
        std::fclose(f);
        return true;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        why = std::strerror(errno);
        return false;
    }
    std::fclose(f);
    std::remove(path.c_str());
    return true;
}

}  // namespace

// One --do step.
struct ScriptStep {
    int64_t frame = 0;
    enum class Kind { Tap, Press, Release, Pad } kind = Kind::Tap;
    std::string path;  // the button, for a tap
    Key key = Key::A;
    int pad = 0;        // the gamepad's button
    bool lift = false;  // a tap's finger leaving the screen, where it touched, or the gamepad's button let go
    Vec2 at;
};

bool parseStep(const std::string& text, ScriptStep& out, std::string& why) {
    size_t a = text.find(':'), b = a == std::string::npos ? a : text.find(':', a + 1);
    why = "expected FRAME:tap:PATH, FRAME:press:KEY, FRAME:release:KEY or FRAME:pad:BUTTON";
    if (b == std::string::npos || b + 1 >= text.size()) return false;
    char* end = nullptr;
    long long frame = std::strtoll(text.c_str(), &end, 10);
    if (end != text.c_str() + a || frame < 1) return false;
    out.frame = frame;
    const std::string action = text.substr(a + 1, b - a - 1), what = text.substr(b + 1);
    if (action == "tap") {
        out.kind = ScriptStep::Kind::Tap;
        out.path = what;
        return true;
    }
    if (action == "pad") {
        out.kind = ScriptStep::Kind::Pad;
        SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(what.c_str());
        if (b == SDL_CONTROLLER_BUTTON_INVALID) {
            why = "no gamepad button is named '" + what + "' (a, b, x, y, start, back, dpup, ...)";
            return false;
        }
        out.pad = int(b);
        return true;
    }
    if (action != "press" && action != "release") return false;
    out.kind = action == "press" ? ScriptStep::Kind::Press : ScriptStep::Kind::Release;
    SDL_Scancode sc = SDL_GetScancodeFromName(what.c_str());
    if (sc == SDL_SCANCODE_UNKNOWN) {
        why = "no key is named '" + what + "'";
        return false;
    }
    out.key = Key(int(sc));
    return true;
}

int parseOptions(int argc, char** argv, AppOptions& o, const std::vector<std::string>& textKeys) {
    CLI::App cli{"Rundown: run, jump and shoot your way through a zombie-filled world."};
    cli.set_version_flag("--version", std::string("rundown ") + RUNDOWN_VERSION);
    std::string size;
    auto* fullscreen = cli.add_flag("--fullscreen", o.fullscreen, "Start in full screen");
    auto* windowed = cli.add_flag("--windowed", o.windowed, "Start in a window");
    fullscreen->excludes(windowed);
    windowed->excludes(fullscreen);
    cli.add_option("--size", size, "Window size, WxH (default 1280x720)");
    std::string safe;
    cli.add_option("--safe-area", safe,
                   "Keep the controls clear of insets L,T,R,B in pixels, as a notched phone has them");
    cli.add_option("--dpi", o.dpi, "The screen's pixels per inch (default: the display's, or 96)")
        ->check(CLI::Validator(
            [](std::string& v) {
                char* end = nullptr;
                double d = std::strtod(v.c_str(), &end);
                // Compared so that "nan" fails too.
                return !v.empty() && end == v.c_str() + v.size() && d >= 10 && d <= 2000
                           ? std::string()
                           : std::string("expected pixels per inch from 10 to 2000");
            },
            "", "10 to 2000"));
    cli.add_option("--data-dir", o.dataDir, "Folder for saves and the log (default: the user's data folder)")
        ->check(nonEmpty("a folder"));
    cli.add_option("--assets", o.assetsDir, "Folder with the game's assets")->check(nonEmpty("a folder"));
    cli.add_option("--scene", o.scene, "Start in this scene")->check(nonEmpty("the name of a scene"));
    cli.add_flag("--headless", o.headless, "Run without a window or sound device");
    cli.add_option("--frames", o.frames, "Run this many frames, then quit")
        ->check(whole(0, INT64_MAX, "a whole number of frames, 0 or more"));
    auto* seedOpt = cli.add_option("--seed", o.seed, "Seed of the random source")
                        ->check(whole(0, UINT64_MAX, "a seed, a whole number from 0 to 18446744073709551615"));
    cli.add_option("--screenshot", o.screenshot, "Write the last frame to this PNG file")->check(nonEmpty("a file"));
    cli.add_flag("--check-data", o.checkData, "Validate all data files and exit");
    cli.add_option("--renderer", o.renderer, "auto, software or accelerated")
        ->check(CLI::IsMember({"auto", "software", "accelerated"}));
    auto* autoplay = cli.add_option("--autoplay", o.autoplay,
                                    "Let the game play itself: a good player in normal or boss mode, "
                                    "or a newcomer in the mode the store holds")
                         ->expected(0, 1)
                         ->check(CLI::IsMember({"", "normal", "boss", "newcomer"}));
    cli.add_option("--record", o.record, "Record the run's input into this file as it goes")->check(nonEmpty("a file"));
    cli.add_option("--replay", o.replay, "Play a recorded run again, exactly")->check(nonEmpty("a file"));
    auto* daily = cli.add_option("--daily", o.daily,
                                 "Play the run of the day YYYY-MM-DD (UTC; today when it is left out), "
                                 "the same world for every player")
                      ->expected(0, 1)
                      ->check(CLI::Validator(
                          [](std::string& v) {
                              int day = 0;
                              return v.empty() || Calendar::parseDay(v, day)
                                         ? std::string()
                                         : std::string("expected a day as YYYY-MM-DD, from 1970-01-01 to 9999-12-31");
                          },
                          "", "YYYY-MM-DD"));
    cli.add_option("run", o.openRun, "A kept run to watch (a .run file), once the menu shows")
        ->check(nonEmpty("a file"));
    cli.add_option("--print-state-hash", o.printStateHash, "Print the state hash every N frames")
        ->check(whole(1, INT64_MAX, "a whole number of frames, 1 or more"));
    cli.add_flag("--print-state", o.printState,
                 "Print the run's counters, the options as played and the store as JSON at the end");
    cli.add_option("--do", o.steps,
                   "At a frame, tap a button, press or release a key, or press a gamepad's button: "
                   "FRAME:tap:PATH, FRAME:press:KEY, FRAME:pad:BUTTON")
        ->check([](const std::string& step) {
            ScriptStep s;
            std::string why;
            return parseStep(step, s, why) ? std::string() : why;
        });
    cli.add_option("--set", o.sets, "Store KEY=VALUE before the first scene (a whole number, or else a text)")
        ->check([&textKeys](const std::string& kv) {
            SetValue v;
            std::string why;
            return parseSet(kv, textKeys, v, why) ? std::string() : why;
        });
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end well; every mistake on the command line ends with 2.
        return cli.exit(e) == 0 ? 0 : 2;
    }
    o.seeded = seedOpt->count() > 0;
    o.dailyAsked = daily->count() > 0;
    if (o.dailyAsked && !o.daily.empty()) Calendar::parseDay(o.daily, o.dailyDay);
    if (o.dailyAsked && !o.replay.empty()) {
        std::fprintf(stderr, "--daily: a replay plays the run it recorded; give one or the other\n");
        return 2;
    }
    if (autoplay->count() > 0 && o.autoplay.empty()) o.autoplay = "normal";
    if (!size.empty()) {
        int w = 0, h = 0;
        if (!parseSize(size, w, h)) {
            std::fprintf(stderr, "--size: expected WxH from 64x64 to 16384x16384, for example 1280x720\n");
            return 2;
        }
        o.width = w;
        o.height = h;
    }
    if (!o.screenshot.empty()) {
        std::string why;
        if (!writableFile(o.screenshot, why)) {
            std::fprintf(stderr, "--screenshot: cannot write %s: %s\n", o.screenshot.c_str(), why.c_str());
            return 2;
        }
    }
    if (!safe.empty()) {
        int l = 0, t = 0, r = 0, b = 0;
        char tail = 0;
        if (std::sscanf(safe.c_str(), "%d,%d,%d,%d%c", &l, &t, &r, &b, &tail) != 4 || l < 0 || t < 0 || r < 0 ||
            b < 0 || l + r >= o.width || t + b >= o.height) {
            std::fprintf(stderr,
                         "--safe-area: expected L,T,R,B in pixels that leave part of the screen, "
                         "for example 141,0,141,63\n");
            return 2;
        }
        o.safeArea[0] = l;
        o.safeArea[1] = t;
        o.safeArea[2] = r;
        o.safeArea[3] = b;
    }
    return -1;
}

// A build folder keeps the data beside the executable; an installed game keeps
// it under share/ of its prefix, found from the executable so that a package
// (built for /usr) and a copy installed elsewhere with --prefix find theirs too.
std::string defaultAssetsDir() {
    std::error_code ec;
    if (char* base = SDL_GetBasePath()) {
        const std::filesystem::path dir = base;
        SDL_free(base);
        for (const char* rel : {"assets", RUNDOWN_ASSETS_FROM_BIN}) {
            const std::filesystem::path candidate = (dir / rel).lexically_normal();
            if (std::filesystem::exists(candidate / "project.json", ec)) return candidate.string();
        }
    }
    return RUNDOWN_INSTALL_ASSETS;
}

std::string defaultDataDir() {
    char* pref = SDL_GetPrefPath("", "rundown");
    // An empty result means that SDL could not provide a folder.
    if (!pref) return {};
    std::string dir = pref;
    SDL_free(pref);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

namespace {

// The state of a run as one number: every active object's name and place,
// and the game's own counters. Two runs that give the same hashes frame after
// frame are the same run.
class StateHash : public StateWriter {
public:
    void number(const std::string& name, int64_t value) override {
        bytes(name.data(), name.size());
        bytes(&value, sizeof value);
    }
    void bytes(const void* p, size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
    }
    uint64_t h = 1469598103934665603ull;
};

uint64_t stateHash(Engine& engine, const GameSetup& game) {
    StateHash hash;
    auto shownOnly = [](const SceneObject* o) {
        for (; o; o = o->parent())
            if (o->showOnly()) return true;
        return false;
    };
    for (SceneObject* o : engine.objects()) {
        if (!o->activeInHierarchy() || shownOnly(o)) continue;
        hash.bytes(o->name().data(), o->name().size());
        Vec3 p = o->position();
        hash.bytes(&p, sizeof p);
    }
    if (game.describeState) game.describeState(hash);
    return hash.h;
}

// One frame of the platform's loop; false once the run is over. The desktop
// calls step() from a while loop, the browser from its animation frames
// (which pace themselves, so there is no sleeping there).
struct FrameLoop {
    explicit FrameLoop(Boot& boot)
        : engine(boot.engine()),
          opt(boot.options()),
          view(RenderSystem::current()),
          game(boot.game()),
          replaying(boot.replay() != nullptr) {
        for (const std::string& text : opt.steps) {
            ScriptStep s;
            std::string why;
            if (parseStep(text, s, why)) script.emplace(s.frame, s);
        }
    }
    Engine& engine;
    const AppOptions& opt;
    RenderSystem* view;
    const GameSetup& game;
    // --replay: the program ends with the recording.
    bool replaying = false;
    bool pace = true;
    int64_t done = 0;
    std::multimap<int64_t, ScriptStep> script;  // --do, by frame; a tap's finger lifts two frames on

    void scripted(int64_t frame) {
        static constexpr int64_t kFinger = 9002;
        auto [from, to] = script.equal_range(frame);
        std::vector<ScriptStep> lifts;
        for (auto it = from; it != to; ++it) {
            const ScriptStep& s = it->second;
            if (s.kind == ScriptStep::Kind::Press) Input::keyDown(s.key);
            else if (s.kind == ScriptStep::Kind::Release) Input::keyUp(s.key);
            else if (s.kind == ScriptStep::Kind::Pad && s.lift) Input::gamepadUp(s.pad);
            else if (s.kind == ScriptStep::Kind::Pad) {
                // Held for two frames, as a thumb presses it.
                Input::gamepadDown(s.pad);
                ScriptStep lift = s;
                lift.frame = frame + 2;
                lift.lift = true;
                lifts.push_back(lift);
            } else if (s.lift) Input::touchUp(kFinger, s.at);
            else {
                SceneObject* o = engine.findPath(s.path);
                LayoutRect* r = o ? o->get<LayoutRect>() : nullptr;
                if (!r || !o->activeInHierarchy()) {
                    Log::line("--do: no button shown at '" + s.path + "' on frame " + std::to_string(frame));
                    continue;
                }
                Rect at = r->currentScreenRect();
                ScriptStep lift;
                lift.frame = frame + 2;
                lift.lift = true;
                lift.at = {at.x + at.w * 0.5f, at.y + at.h * 0.5f};
                Input::touchDown(kFinger, lift.at);
                lifts.push_back(lift);
            }
        }
        for (const ScriptStep& l : lifts) script.emplace(l.frame, l);
    }

    bool step() {
        if ((opt.frames >= 0 && done >= opt.frames) || engine.quitRequested() || gStopSignal) return false;
        RunsSystem* runs = RunsSystem::current();
        if (replaying && runs && runs->watchOver()) return false;  // the recorded run ends here
        // A run watched again fast plays its frames two or four at a time, the last one drawn.
        const int frames = runs && runs->watching() && !runs->paused() ? runs->speed() : 1;
        double dt = 1.0 / 60.0;  // without a window the frame time is fixed, so a run repeats exactly
        if (view && view->hasWindow()) dt = view->frameSeconds();  // real frame times; the engine clamps a stall
        for (int i = 0; i < frames; ++i) {
            if (i > 0 &&
                ((opt.frames >= 0 && done >= opt.frames) || engine.quitRequested() || (replaying && runs->watchOver())))
                break;
            const int64_t frame = engine.frameCount() + 1;
            // A watched run's frames take the recorded times (runs_system.cpp); scripts feed live runs only.
            if (!(runs && runs->watching()) && !script.empty()) scripted(frame);
            if (view) view->setDrawPixels(i == frames - 1);
            engine.frame(dt);
            if (opt.printStateHash > 0 && frame % opt.printStateHash == 0) {
                std::printf("frame %lld hash %016llx\n", static_cast<long long>(frame),
                            static_cast<unsigned long long>(stateHash(engine, game)));
                std::fflush(stdout);  // a script following the run, or a killed one, sees every line
            }
            ++done;
        }
        if (view) view->setDrawPixels(true);
        if (view && view->hasWindow() && pace) view->waitForNextFrame();
        return true;
    }
};

// The run's counters and the store's values, as one JSON object on stdout.
class StatePrinter : public StateWriter {
public:
    void number(const std::string& name, int64_t value) override {
        out += (first ? "" : ", ") + quote(name) + ": " + std::to_string(value);
        first = false;
    }
    static std::string quote(const std::string& s) {
        std::string q = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\') q += '\\';
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                q += buf;
            } else {
                q += c;
            }
        }
        return q + "\"";
    }
    std::string out;
    bool first = true;
};

void printState(Engine& engine, const GameSetup& game, const SettingsStore& store) {
    StatePrinter run;
    run.number("frames", engine.frameCount());
    if (game.describeState) game.describeState(run);
    if (game.describeReport) game.describeReport(run);
    std::string json = "{\"scene\": " + StatePrinter::quote(engine.sceneName()) + ", \"run\": {" + run.out + "}";
    if (game.describeOptions) {
        StatePrinter options;
        game.describeOptions(options);
        json += ", \"options\": {" + options.out + "}";
    }
    json += ", \"store\": {";
    bool first = true;
    for (const auto& [k, v] : store.intValues()) {
        json += (first ? "" : ", ") + StatePrinter::quote(k) + ": " + std::to_string(v);
        first = false;
    }
    for (const auto& [k, v] : store.textValues()) {
        json += (first ? "" : ", ") + StatePrinter::quote(k) + ": " + StatePrinter::quote(v);
        first = false;
    }
    std::printf("%s}}\n", json.c_str());
}

// The end of a run: what it was asked to leave behind (--print-state, the
// recording's last frame, --screenshot), then the orderly quit and its save.
// The boot path takes the rest down.
int finishRun(Boot& boot) {
    Engine& engine = boot.engine();
    const AppOptions& opt = boot.options();
    int code = 0;
    // A replay's values are in the store it played on.
    if (opt.printState) printState(engine, boot.game(), engine.settings() ? *engine.settings() : boot.store());
    if (Recorder* recorder = boot.recorder()) recorder->close(engine.frameCount());
    if (!opt.screenshot.empty()) {
        std::string why;
        RenderSystem* view = RenderSystem::current();
        if (!view || !view->writeScreenshot(opt.screenshot, why)) {
            std::fprintf(stderr, "rundown: %s\n", view ? why.c_str() : "nothing draws the screen");
            code = 1;
        }
    }
    engine.quit();
    return code;
}

// From here on an interrupt, a terminate request or a closed terminal ends the
// run at the next frame, through the same orderly quit (and save) as a quit
// button; one that comes during the start-up lets it finish, then ends the run.
void catchStopSignals() {
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
#ifdef SIGHUP
    std::signal(SIGHUP, onStopSignal);
#endif
}

}  // namespace

int runApp(int argc, char** argv, const GameSetup& game) {
    BootPlan plan;
    AppOptions& opt = plan.options;
    if (int code = parseOptions(argc, argv, opt, game.textKeys); code >= 0) return code;
    catchStopSignals();
    if (opt.assetsDir.empty()) opt.assetsDir = defaultAssetsDir();
    opt.keepSoundRequests = false;
    plan.program = true;

#ifdef __EMSCRIPTEN__
    // The player's system may ask for less motion: the game's options read it.
    Screen::setPrefersReducedMotion(web::prefersReducedMotion());
#endif
    // On the heap: in the browser the loop outlives runApp's frame.
    auto boot = std::make_unique<Boot>(game, std::move(plan));
    if (!boot->running()) {
        for (const std::string& line : boot->messages()) std::fprintf(stderr, "%s\n", line.c_str());
        if (boot->options().checkData && boot->dataChecked())
            std::printf("%zu data error%s in %s\n", boot->dataErrors(), boot->dataErrors() == 1 ? "" : "s",
                        boot->options().assetsDir.c_str());
        return boot->exitCode();
    }
    // The page's tests read the state hash as --print-state-hash prints it.
    {
        Engine* engine = &boot->engine();
        const GameSetup* setup = &boot->game();
        RunsSystem::setStateHash([engine, setup] { return stateHash(*engine, *setup); });
    }

#ifdef __EMSCRIPTEN__
    // A page is left by the browser's own means; the game offers no quit.
    boot->engine().setCanQuit(false);
    auto loop = std::make_shared<FrameLoop>(*boot);
    loop->pace = false;
    Boot* owned = boot.release();
    web::runLoop([loop] { return loop->step(); },
                 [owned] {
                     finishRun(*owned);
                     RunsSystem::setStateHash(nullptr);
                     delete owned;
                 });
    return 0;
#else
    FrameLoop loop(*boot);
    while (loop.step()) {
    }
    const int code = finishRun(*boot);
    RunsSystem::setStateHash(nullptr);  // the engine it reads goes with the boot
    return code;
#endif
}

}  // namespace rd
