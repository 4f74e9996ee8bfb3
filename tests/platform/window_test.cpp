// The desktop window, on an X server of the test's own: it opens at the size
// asked for, F11 takes it to full screen and back, frames are paced to the
// target rate by sleeping, the accelerated renderer drawing from whole atlas
// pages shows what the software renderer shows, and a window stood upright
// shows the picture asking for the phone to be turned.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/internal/render.h"
#include "platform/internal/render_internal.h"
#include "platform/internal/runs_system.h"
#include "platform/internal/ui_system.h"
#include "platform/runs.h"
#include "support/harness.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

using rdtest::GameHarness;

namespace {

using Clock = std::chrono::steady_clock;

// The X server's screen: full screen is this size.
constexpr int kScreenW = 1920, kScreenH = 1080;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

GameHarness::Options windowed(int w, int h, const std::string& renderer, const std::string& scene = "") {
    GameHarness::Options o;
    o.window = true;
    o.renderer = renderer;
    o.width = w;
    o.height = h;
    o.scene = scene;
    // No tutorial hints over the pictures.
    o.settings = {{"jumpTut", 1}, {"fireTut", 1}};
    return o;
}

// Frames with real time between them, as the X server needs to answer, until
// `done` holds; false when it still does not after `frames`.
bool stepUntil(GameHarness& h, const std::function<bool()>& done, int frames = 400) {
    for (int i = 0; i < frames; ++i) {
        if (done()) return true;
        h.step();
        SDL_Delay(5);
    }
    return done();
}

// A key pressed and let go on the window, as the window's own events bring it.
void pressOnWindow(SDL_Window* window, SDL_Scancode key) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(window);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = key;
        e.key.keysym.sym = SDL_GetKeyFromScancode(key);
        SDL_PushEvent(&e);
    }
}

// The drawing system's pictures of the current frame, as RGBA bytes.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    SDL_Color at(int x, int y) const {
        const uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

Picture fromSurface(SDL_Surface* s) {
    Picture p;
    SDL_Surface* rgba = s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0) : nullptr;
    if (!rgba) return p;
    p.w = rgba->w;
    p.h = rgba->h;
    p.rgba.resize(size_t(p.w) * size_t(p.h) * 4);
    for (int y = 0; y < p.h; ++y)
        std::memcpy(&p.rgba[size_t(y) * size_t(p.w) * 4], static_cast<uint8_t*>(rgba->pixels) + y * rgba->pitch,
                    size_t(p.w) * 4);
    SDL_FreeSurface(rgba);
    return p;
}

// What the window shows: the frame drawn again on its own renderer and read back.
Picture windowPicture(rd::RenderSystem& screen) {
    rdtest::TempDir dir;
    std::string why;
    if (!screen.writeScreenshot(dir.file("shot.png"), why)) {
        ADD_FAILURE() << why;
        return {};
    }
    SDL_Surface* s = IMG_Load(dir.file("shot.png").c_str());
    Picture p = fromSurface(s);
    SDL_FreeSurface(s);
    return p;
}

// The same frame drawn by the software renderer on a surface of its own.
Picture softwarePicture(rd::RenderSystem& screen) {
    SDL_Surface* s = screen.renderToSurface();
    Picture p = fromSurface(s);
    SDL_FreeSurface(s);
    return p;
}

// The backend draws from whole atlas pages, as it does on a GPU. Mesa's
// software GL under Xvfb counts as no GPU, where pictures made at their size
// are drawn instead.
void drawFromPages(rd::RenderSystem& screen) {
    SDL_Renderer* r = screen.targetRenderer();
    screen.backend().detach();
    screen.backend().attach(r, false);
}

int channelGap(SDL_Color a, SDL_Color b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        x_ = std::make_unique<rdtest::XServer>(kScreenW, kScreenH);
        if (!x_->running()) GTEST_SKIP() << "no X server for the window: " << x_->why();
    }
    // After the test's harness, and with it the window, is gone.
    void TearDown() override { x_.reset(); }

    std::unique_ptr<rdtest::XServer> x_;
};

}  // namespace

// ---- Opening, and full screen ----

class WindowOpens : public WindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowOpens, AtTheAskedSizeAndF11SwitchesToFullScreenAndBack) {
    GameHarness h(windowed(800, 450, GetParam()));
    ASSERT_TRUE(h.loaded()) << h.windowError();
    rd::RenderSystem* screen = rd::RenderSystem::current();
    ASSERT_TRUE(screen->hasWindow());
    // A player's default finds no GPU behind the test's X server and draws in software.
    EXPECT_EQ(screen->rendererName() == "software", std::string(GetParam()) == "auto") << screen->rendererName();
    SDL_Window* window = screen->window();
    int w = 0, ht = 0;
    SDL_GetWindowSize(window, &w, &ht);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(ht, 450);
    EXPECT_EQ(screen->width(), 800);
    EXPECT_EQ(screen->height(), 450);
    EXPECT_FALSE(screen->fullscreen());
    h.step(3);
    EXPECT_EQ(screen->presentedFrames(), 3);
    // Opening it is not the game going to the background (which would pause a run).
    EXPECT_EQ(h.engine().backgroundCount(), 0u);

    pressOnWindow(window, SDL_SCANCODE_F11);
    EXPECT_TRUE(stepUntil(h, [&] { return screen->width() == kScreenW && screen->height() == kScreenH; }))
        << screen->width() << "x" << screen->height();
    EXPECT_TRUE(screen->fullscreen());
    // The game's screen is the window's new size.
    EXPECT_EQ(rd::Screen::width(), kScreenW);
    EXPECT_EQ(rd::Screen::height(), kScreenH);

    pressOnWindow(window, SDL_SCANCODE_F11);
    EXPECT_TRUE(stepUntil(h, [&] { return screen->width() == 800 && screen->height() == 450; }))
        << screen->width() << "x" << screen->height();
    EXPECT_FALSE(screen->fullscreen());
    SDL_GetWindowSize(window, &w, &ht);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(ht, 450);
}

INSTANTIATE_TEST_SUITE_P(Renderers, WindowOpens, ::testing::Values("auto", "accelerated"),
                         [](const auto& info) { return std::string(info.param); });

// ---- Pacing ----

TEST_F(WindowTest, FramesArePacedToTheTargetRateBySleeping) {
    GameHarness h(windowed(640, 360, "software"));
    ASSERT_TRUE(h.loaded()) << h.windowError();
    rd::RenderSystem* screen = rd::RenderSystem::current();
    for (int fps : {60, 30}) {
        SCOPED_TRACE(fps);
        h.engine().setTargetFrameRate(fps);
        const double period = 1.0 / fps;
        screen->waitForNextFrame();
        const int frames = fps / 2;
        const auto start = Clock::now();
        const double cpu = cpuSeconds();
        for (int i = 0; i < frames; ++i) screen->waitForNextFrame();
        const double wall = secondsSince(start);
        // The first wait may have returned late into its period (a busy
        // machine), so the frames after it have one period less to fill.
        EXPECT_GE(wall, (frames - 1) * period);
        // Waiting sleeps: the process hardly runs meanwhile.
        EXPECT_LT(cpuSeconds() - cpu, 0.5 * wall);

        // A stall (a slow frame) is not made up for by frames that rush: the
        // next ones are paced from where it ended.
        SDL_Delay(Uint32(4 * period * 1000));
        const auto after = Clock::now();
        for (int i = 0; i < 3; ++i) screen->waitForNextFrame();
        EXPECT_GE(secondsSince(after), 2.5 * period);
    }
    // The frame time handed to the engine is the real time that passed.
    screen->frameSeconds();
    SDL_Delay(40);
    EXPECT_GE(screen->frameSeconds(), 0.039);
}

TEST_F(WindowTest, TheGamePlaysAWindowedRunAtItsFrameRate) {
    rdtest::TempDir data;
    const auto start = Clock::now();
    auto run = rdtest::runProgram(RUNDOWN_GAME_BIN, {"--windowed", "--size", "640x360", "--renderer", "software",
                                                    "--frames", "90", "--data-dir", data.path(), "--assets",
                                                    RUNDOWN_ASSETS_OUT});
    const double wall = secondsSince(start);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(data.read("rundown.log").find("renderer: software"), std::string::npos) << data.read("rundown.log");
    // 90 frames at 60 a second: a second and a half at the least.
    EXPECT_GE(wall, 89.0 / 60.0);
}

// ---- The accelerated renderer's pages ----

struct PagesCase {
    int w, h;
    const char* scene;
    int frames;  // into the scene before the picture is taken
};

// cppcheck-suppress unusedFunction ; GoogleTest prints a case with it
void PrintTo(const PagesCase& c, std::ostream* os) { *os << c.scene << " at " << c.w << "x" << c.h; }

class PagesDrawAsSoftware : public WindowTest, public ::testing::WithParamInterface<PagesCase> {};

TEST_P(PagesDrawAsSoftware, WithinASmallTolerance) {
    const PagesCase& c = GetParam();
    GameHarness h(windowed(c.w, c.h, "accelerated", c.scene));
    ASSERT_TRUE(h.loaded()) << h.windowError();
    rd::RenderSystem* screen = rd::RenderSystem::current();
    ASSERT_NE(screen->rendererName(), "software");
    h.step(c.frames);
    drawFromPages(*screen);
    const Picture pages = windowPicture(*screen);
    const Picture soft = softwarePicture(*screen);
    ASSERT_EQ(pages.w, c.w);
    ASSERT_EQ(pages.h, c.h);
    ASSERT_EQ(soft.w, c.w);
    ASSERT_EQ(soft.h, c.h);
    // Scaled from a page or resampled ahead, edges blend a little differently;
    // a picture cut from the wrong place, mirrored, untinted or missing does not.
    double sum = 0;
    int64_t far = 0;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const int gap = channelGap(pages.at(x, y), soft.at(x, y));
            sum += gap;
            if (gap > 64) ++far;
        }
    const double pixels = double(c.w) * c.h;
    EXPECT_LT(sum / pixels, 6.0);
    EXPECT_LT(double(far) / pixels, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Scenes, PagesDrawAsSoftware,
                         ::testing::Values(PagesCase{1280, 720, "NewGame", 30},   // the 1x pages
                                           PagesCase{1920, 1080, "NewGame", 30},  // the 2x pages
                                           PagesCase{1280, 720, "GamePlay", 90}, PagesCase{1920, 1080, "GamePlay", 90}),
                         [](const auto& info) {
                             return std::string(info.param.scene) + "At" + std::to_string(info.param.h);
                         });

// ---- Upright ----

class UprightWindow : public WindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UprightWindow, ShowsTheTurnPictureUntilItIsTurnedBack) {
    const bool pages = GetParam();
    GameHarness h(windowed(1280, 720, pages ? "accelerated" : "software", "GamePlay"));
    ASSERT_TRUE(h.loaded()) << h.windowError();
    rd::RenderSystem* screen = rd::RenderSystem::current();
    rd::UiSystem* ui = rd::UiSystem::current();
    if (pages) drawFromPages(*screen);
    h.step(30);
    EXPECT_FALSE(ui->covered());

    SDL_SetWindowSize(screen->window(), 540, 960);
    ASSERT_TRUE(stepUntil(h, [&] { return screen->width() == 540 && screen->height() == 960; }))
        << screen->width() << "x" << screen->height();
    EXPECT_TRUE(ui->covered());
    EXPECT_EQ(rd::Time::timeScale(), 0);
    const Picture shot = windowPicture(*screen);
    ASSERT_EQ(shot.w, 540);
    ASSERT_EQ(shot.h, 960);
    // The cover's colour (project.json's) all round; a little above the middle
    // the picture, its two phones orange with little white, and under it the
    // words in white.
    const SDL_Color cover{0x1c, 0x1e, 0x30, 255};
    for (auto [x, y] : {std::pair{2, 2}, {537, 2}, {2, 957}, {537, 957}, {270, 100}, {270, 860}})
        EXPECT_LE(channelGap(shot.at(x, y), cover), 4) << x << "," << y;
    const int pictureBottom = 540;  // the picture spans about rows 280 to 530, the words 550 to 600
    int orange = 0, whiteInPicture = 0, whiteWords = 0;
    for (int y = 200; y < 700; ++y)
        for (int x = 0; x < 540; ++x) {
            const SDL_Color p = shot.at(x, y);
            if (channelGap(p, {0xff, 0xb5, 0x31, 255}) <= 24) ++orange;
            if (p.r > 230 && p.g > 230 && p.b > 230) ++(y < pictureBottom ? whiteInPicture : whiteWords);
        }
    EXPECT_GT(orange, 2000);
    EXPECT_LT(whiteInPicture, 5000);
    EXPECT_GT(whiteWords, 500);

    SDL_SetWindowSize(screen->window(), 1280, 720);
    ASSERT_TRUE(stepUntil(h, [&] { return screen->width() == 1280 && !ui->covered(); }));
    EXPECT_EQ(rd::Time::timeScale(), 1);
}

INSTANTIATE_TEST_SUITE_P(Paths, UprightWindow, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "FromPages" : "InSoftware"); });

// ---- A run watched again ----

// A run recorded on a phone's screen plays in a desktop's window at that
// screen's size, fitted in with bars above and below; a click on the bar's
// leave button, where the window shows it, reaches the bar and ends the watch.
TEST_F(WindowTest, ARunWatchedAgainIsFittedIntoTheWindowAndItsBarTakesClicks) {
    rdtest::TempDir keep;
    {
        GameHarness::Options o;
        o.scene = "GamePlay";
        o.width = 844;
        o.height = 390;
        GameHarness phone(o);
        ASSERT_GE(phone.stepUntil([] { return rd::Runs::recording() && rd::Runs::runTime() > 3; }, 600), 0);
        phone.press("GameManager.Pause");
        phone.step(3);
        ASSERT_TRUE(std::filesystem::exists(phone.dataDir() + "/runs/best-normal.run"));
        std::filesystem::copy_file(phone.dataDir() + "/runs/best-normal.run", keep.file("phone.run"));
    }
    GameHarness h(windowed(1280, 720, "software", "NewGame"));
    ASSERT_TRUE(h.loaded()) << h.windowError();
    rd::RenderSystem* screen = rd::RenderSystem::current();
    rd::RunsSystem* runs = rd::RunsSystem::current();
    h.step(3);
    ASSERT_TRUE(runs->openFile(keep.file("phone.run")));
    ASSERT_TRUE(stepUntil(h, [&] { return runs->watching() && runs->watchFrame() > 10; }));
    EXPECT_EQ(screen->width(), 844);
    EXPECT_EQ(screen->height(), 390);
    // The window is 1280 wide: the picture is 1.5166 times the screen, 591.5
    // rows tall between two bars of 64.25 rows.
    const float k = 1280.f / 844.f, bar = (720.f - 390.f * k) / 2;
    const rd::Rect leave = runs->barButton(rd::RunsSystem::BarButton::Leave);
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(screen->window());
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = int(std::lround((leave.x + leave.w / 2) * k));
        e.button.y = int(std::lround(bar + (390.f - (leave.y + leave.h / 2)) * k));
        SDL_PushEvent(&e);
    }
    ASSERT_TRUE(stepUntil(h, [&] { return !runs->watching() && h.engine().sceneName() == "NewGame"; }));
    ASSERT_TRUE(stepUntil(h, [&] { return screen->width() == 1280 && screen->height() == 720; }));
}
