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
#include "input.h"
#include "internal/input_system.h"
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
}  // namespace

namespace {

// Texts that would quietly mean "the default" when empty say so instead.
CLI::Validator nonEmpty(const char* what) {
    return CLI::Validator([what](std::string& v) { return v.empty() ? std::string("expected ") + what : std::string(); },
                          "", "not empty");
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

// A --set value: a text for the keys the game keeps texts under, and for
// every other key a whole number in plain digits ("+5", " 5", "3abc" and
// "abc" are mistakes), so that a key holds one kind of value.
struct SetValue {
    std::string key, text;
    bool isNumber = false;
    int number = 0;
};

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
    cli.add_option("run", o.openRun, "A kept run to watch (a .run file), once the menu shows")->check(nonEmpty("a file"));
    cli.add_option("--print-state-hash", o.printStateHash, "Print the state hash every N frames")
        ->check(whole(1, INT64_MAX, "a whole number of frames, 1 or more"));
    cli.add_flag("--print-state", o.printState, "Print the run's counters and the store as JSON at the end");
    cli.add_option("--do", o.steps, "At a frame, tap a button, press or release a key, or press a gamepad's button: "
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
            std::fprintf(stderr, "--safe-area: expected L,T,R,B in pixels that leave part of the screen, "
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
    FrameLoop(Engine& e, const AppOptions& o, RenderSystem* v, const GameSetup& g) : engine(e), opt(o), view(v), game(g) {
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
            if (i > 0 && ((opt.frames >= 0 && done >= opt.frames) || engine.quitRequested() ||
                          (replaying && runs->watchOver())))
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
    std::string json = "{\"scene\": " + StatePrinter::quote(engine.sceneName()) + ", \"run\": {" + run.out + "}, \"store\": {";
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

// Everything a run owns, on the heap: in the browser the loop outlives runApp's frame.
struct AppRun {
    AppOptions opt;
    std::unique_ptr<Engine> engine;
    SettingsStore store;
    const GameSetup* game = nullptr;
    Recording replay;
    bool replaying = false;
    Recorder recorder;
};

int finishRun(AppRun& run) {
    Engine& engine = *run.engine;
    int code = 0;
    // A replay's values are in the store it played on.
    if (run.opt.printState) printState(engine, *run.game, engine.settings() ? *engine.settings() : run.store);
    run.recorder.close(engine.frameCount());
    if (!run.opt.screenshot.empty()) {
        std::string why;
        RenderSystem* view = RenderSystem::current();
        if (!view || !view->writeScreenshot(run.opt.screenshot, why)) {
            std::fprintf(stderr, "rundown: %s\n", view ? why.c_str() : "nothing draws the screen");
            code = 1;
        }
    }
    engine.quit();
    if (run.game->uninstall) run.game->uninstall(engine);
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
    if (int code = parseOptions(argc, argv, opt, game.textKeys); code >= 0) return code;
    // From here on an interrupt or a terminate request ends the run at the
    // next frame, through the same orderly quit (and save) as a quit button;
    // one that comes during the start-up lets it finish, then ends the run.
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
#ifdef SIGHUP
    std::signal(SIGHUP, onStopSignal);  // the terminal it ran in was closed
#endif
    if (opt.assetsDir.empty()) opt.assetsDir = defaultAssetsDir();
    run->game = &game;
    opt.keepSoundRequests = false;
    if (!opt.replay.empty()) {
        std::string why;
        if (!readRecording(opt.replay, run->replay, why)) {
            std::fprintf(stderr, "rundown: %s\n", why.c_str());
            return 2;
        }
        if (run->replay.version != RUNDOWN_VERSION) {
            std::fprintf(stderr, "rundown: %s was recorded by version %s; this is version %s, which cannot replay it\n",
                         opt.replay.c_str(), run->replay.version.c_str(), RUNDOWN_VERSION);
            return 2;
        }
        run->replaying = true;
        opt.seed = run->replay.seed;
        opt.seeded = true;
        opt.scene = run->replay.scene;
    }
    if (!opt.record.empty() && !opt.seeded) {
        // A recording must say its seed: pick one now.
        opt.seed = static_cast<uint64_t>(SDL_GetPerformanceCounter());
        opt.seeded = true;
    }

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
    // A scene the project does not have is a mistake on the command line (or
    // in the recording), found before anything runs.
    if (!opt.scene.empty() &&
        std::find(engine.project().scenes.begin(), engine.project().scenes.end(), opt.scene) ==
            engine.project().scenes.end()) {
        std::string known;
        for (const auto& n : engine.project().scenes) known += (known.empty() ? "" : ", ") + n;
        std::fprintf(stderr, "%s: no scene is called '%s' (there are %s)\n",
                     run->replaying ? opt.replay.c_str() : "--scene", opt.scene.c_str(), known.c_str());
        return 2;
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
    // A replay plays on the recorded store, in memory: it never touches the player's saves.
    switch (run->replaying ? SettingsStore::OpenResult::Ok : store.lock(opt.dataDir, message)) {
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
    if (!run->replaying) {
        // The log first, so that what the store finds wrong with its files is in it.
        Log::openFile(opt.dataDir + "/rundown.log", "rundown " RUNDOWN_VERSION " started");
        store.load();
    }
    if (!run->replaying) {
        for (const std::string& kv : opt.sets) {
            SetValue v;
            std::string why;
            parseSet(kv, game.textKeys, v, why);
            why = store.refusal(v.key, v.isNumber ? nullptr : &v.text, v.number);
            if (!why.empty()) {
                std::fprintf(stderr, "--set %s: %s; nothing was stored\n", kv.c_str(), why.c_str());
                removeEngineParts(engine);
                return 2;
            }
            if (v.isNumber) store.setInt(v.key, v.number);
            else store.setString(v.key, v.text);
        }
        if (!opt.sets.empty()) store.save();
    }
    engine.setSettings(&store);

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

    RunsSystem* runs = RunsSystem::current();
    if (runs) {
        Engine* eng = &engine;
        const GameSetup* setup = &game;
        RunsSystem::setStateHash([eng, setup] { return stateHash(*eng, *setup); });
    }
    // The run of the day: its day settled now, its run scene the first unless another is asked for.
    if (opt.dailyAsked) {
        if (opt.dailyDay < 0) opt.dailyDay = Calendar::today();
        if (opt.scene.empty() && runs) opt.scene = runs->runScene();
    }
    const std::string start = opt.scene.empty() ? engine.project().scenes.front() : opt.scene;
    if (game.install) game.install(engine, opt);
    if (runs && run->replaying) runs->watch(std::move(run->replay), true);
    if (runs && !opt.openRun.empty()) runs->openAtMenu(opt.openRun);
    // The recording starts from what the game has set up, as a replay will.
    if (!opt.record.empty() && runs) {
        std::string why;
        if (!run->recorder.open(opt.record, runs->captureHeader(start, opt.seed), why)) {
            std::fprintf(stderr, "rundown: %s\n", why.c_str());
            removeEngineParts(engine);
            return 2;
        }
        runs->recordSession(&run->recorder);
    }
    if (!engine.loadSceneNow(start)) {
        std::fprintf(stderr, "rundown: cannot load the scene '%s'\n", start.c_str());
        removeEngineParts(engine);
        return 1;
    }

#ifdef __EMSCRIPTEN__
    // A page is left by the browser's own means; the game offers no quit.
    engine.setCanQuit(false);
    auto loop = std::make_shared<FrameLoop>(engine, opt, RenderSystem::current(), game);
    loop->pace = false;
    loop->replaying = run->replaying;
    AppRun* owned = run.release();
    web::runLoop([loop] { return loop->step(); },
                 [owned] {
                     finishRun(*owned);
                     delete owned;
                 });
    return 0;
#else
    FrameLoop loop(engine, opt, RenderSystem::current(), game);
    loop.replaying = run->replaying;
    while (loop.step()) {
    }
    return finishRun(*run);
#endif
}

}  // namespace rd
