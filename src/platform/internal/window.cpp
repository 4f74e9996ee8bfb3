// The desktop window: its size and full-screen state, the choice between a
// hardware renderer and SDL's software one, and pacing the frames.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/app_options.h"
#include "platform/internal/render.h"
#include "platform/internal/render_internal.h"
#include "platform/log.h"

namespace rd {

namespace internal {

namespace {
// Mesa's software OpenGL spreads over many cores and is slower than SDL's own
// software renderer for this kind of drawing: take it for "no GPU".
bool softwareGl() {
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString || !SDL_GL_GetCurrentContext()) return false;
    const unsigned char* r = getString(0x1F01 /* GL_RENDERER */);
    if (!r) return false;
    const char* name = reinterpret_cast<const char*>(r);
    return std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") || std::strstr(name, "swrast") ||
           std::strstr(name, "Software Rasterizer");
}

// Whether a GPU may be there, judged before anything is created: trying the GL
// driver on a machine without one starts Mesa's software rasterizer, which
// leaves its thread pool and some 70 MiB behind even once it is put away.
bool mayHaveGpu() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver ? driver : "";
    if (name == "offscreen" || name == "dummy" || name == "evdev") return false;
    if (name != "x11" && name != "wayland" && name != "KMSDRM") return true;  // the browser and others: ask the driver
    if (const char* soft = std::getenv("LIBGL_ALWAYS_SOFTWARE"); soft && *soft && std::strcmp(soft, "0") != 0)
        return false;
    // Linux drivers reach a GPU through a render node or a card under /dev/dri.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec)) {
        const std::string f = e.path().filename().string();
        if (f.rfind("renderD", 0) == 0 || f.rfind("card", 0) == 0) return true;
    }
    return false;
}
}  // namespace

Window::~Window() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
}

bool Window::createWindow(const AppOptions& o, bool forSoftware, std::string& error) {
    // Without it every present of a software frame under X goes through an
    // extra GL upload, about 4 ms.
    if (forSoftware) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullscreen && !o.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow("Rundown", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
    if (!window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window, 320, 180);
    windowedW_ = o.width;
    windowedH_ = o.height;
    return true;
}

bool Window::opened() {
    // Making a GL renderer for a window made without GL recreates the window,
    // which queues its hiding and showing; a window tried and put away queues
    // its own. None of that is the player's: the game is not going to the
    // background, and the size is read once the window is there.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);
    return true;
}

bool Window::createRenderer(const std::string& choice, std::string& error) {
    if (choice != "software") {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (renderer) {
            SDL_RendererInfo info{};
            SDL_GetRendererInfo(renderer, &info);
            bool soft = (info.flags & SDL_RENDERER_SOFTWARE) != 0 || softwareGl();
            if (!soft || choice == "accelerated") {
                name = info.name ? info.name : "accelerated";
                software = soft;
                return opened();
            }
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
        } else if (choice == "accelerated") {
            error = std::string("no accelerated renderer: ") + SDL_GetError();
            return false;
        }
    }
    return false;
}

bool Window::open(const AppOptions& o, std::string& error) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
            error = std::string("cannot start the video system: ") + SDL_GetError();
            return false;
        }
        videoStarted_ = true;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // A touch is a touch: no made-up mouse events from it, nor touches from the mouse.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    const bool tryGpu = o.renderer == "accelerated" || (o.renderer != "software" && mayHaveGpu());
    if (tryGpu) {
        if (!createWindow(o, false, error)) return false;
        if (createRenderer(o.renderer, error)) return true;
        if (o.renderer == "accelerated") return false;
        // No GPU worth the name: start again on a window for the software renderer.
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    if (!createWindow(o, true, error)) return false;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        error = std::string("cannot create the software renderer: ") + SDL_GetError();
        return false;
    }
    software = true;
    name = "software";
    return opened();
}

void Window::pixelSize(int& w, int& h) const {
    w = h = 0;
    if (renderer) SDL_GetRendererOutputSize(renderer, &w, &h);
    if ((w <= 0 || h <= 0) && window) SDL_GetWindowSize(window, &w, &h);
}

float Window::pixelsPerInch() const {
    float dpi = 0;
    int display = window ? SDL_GetWindowDisplayIndex(window) : -1;
    if (display < 0 || SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) != 0 || !(dpi > 0)) return 0;
    // The display's figure counts window points; a high-density drawable has more pixels to each.
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    pixelSize(pw, ph);
    return ww > 0 && pw > 0 ? dpi * float(pw) / float(ww) : dpi;
}

bool Window::fullscreen() const {
    return window && (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

void Window::setFullscreen(bool on) {
    if (!window || on == fullscreen()) return;
    if (on) {
        // The size to come back to: without a window manager nothing else
        // keeps it. A maximised window is the window manager's to restore.
        restoreSize_ = (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) == 0;
        if (restoreSize_) SDL_GetWindowSize(window, &windowedW_, &windowedH_);
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window, 0);
        if (restoreSize_ && windowedW_ > 0 && windowedH_ > 0) SDL_SetWindowSize(window, windowedW_, windowedH_);
    }
}

}  // namespace internal

// ---- The system's window side ----

bool RenderSystem::openWindow(const AppOptions& options, std::string& error) {
    auto w = std::make_unique<internal::Window>();
    if (!w->open(options, error)) return false;
    window_ = std::move(w);
    Log::line("renderer: " + window_->name);
    backend_->attach(window_->renderer, window_->software);
    refreshScreenSize();
    // Game controllers plugged in before the start arrive as added events too.
    return true;
}

bool RenderSystem::hasWindow() const { return window_ != nullptr; }
SDL_Window* RenderSystem::window() const { return window_ ? window_->window : nullptr; }
std::string RenderSystem::rendererName() const { return window_ ? window_->name : std::string("none"); }
bool RenderSystem::softwareRendering() const { return !window_ || window_->software; }
bool RenderSystem::fullscreen() const { return window_ && window_->fullscreen(); }

void RenderSystem::setFullscreen(bool on) {
    if (!window_) return;
    window_->setFullscreen(on);
    refreshScreenSize();
}

void RenderSystem::holdScreen(int w, int h, Screen::Insets insets, float ppi) {
    if (!screenHeld_) before_ = {insets_, ppi_, ppiSet_, width_, height_};
    screenHeld_ = false;
    setSafeAreaInsets(insets);
    setPixelsPerInch(ppi);
    screenHeld_ = true;
    if (w != width_ || h != height_) {
        width_ = std::max(1, w);
        height_ = std::max(1, h);
        backend_->setScreen(width_, height_);
    }
    layoutStale();
}

void RenderSystem::releaseScreen() {
    if (!screenHeld_) return;
    screenHeld_ = false;
    // What the command line, the page or the display had said comes back.
    insets_ = before_.insets;
    ppi_ = before_.ppi;
    ppiSet_ = before_.ppiSet;
    if (window_) {
        if (window_->renderer) SDL_RenderSetLogicalSize(window_->renderer, 0, 0);
        refreshScreenSize();
    } else {
        setScreenSize(before_.width, before_.height);
    }
    layoutStale();
}

void RenderSystem::setSafeAreaInsets(Screen::Insets insets) {
    if (screenHeld_) return;
    if (insets.left == insets_.left && insets.right == insets_.right && insets.top == insets_.top &&
        insets.bottom == insets_.bottom)
        return;
    insets_ = insets;
    // Buttons anchored to the safe area move: touches must hit them where they are drawn.
    layoutStale();
}

void RenderSystem::setPixelsPerInch(float ppi) {
    if (!(ppi > 0) || screenHeld_) return;
    ppiSet_ = true;
    if (ppi == ppi_) return;
    ppi_ = ppi;
    layoutStale();  // controls with a size on the glass change size
}

void RenderSystem::refreshScreenSize() {
    if (!window_ || screenHeld_) return;
    // The display may have changed too (the window moved to another one).
    if (float ppi = ppiSet_ ? 0 : window_->pixelsPerInch(); ppi > 0 && ppi != ppi_) {
        ppi_ = ppi;
        layoutStale();
    }
    int w = 0, h = 0;
    window_->pixelSize(w, h);
    if (w > 0 && h > 0 && (w != width_ || h != height_)) {
        width_ = w;
        height_ = h;
        backend_->setScreen(w, h);
        layoutStale();
    }
}

void RenderSystem::resetDevice() {
    if (window_ && window_->renderer) {
        backend_->detach();
        backend_->attach(window_->renderer, window_->software);
    }
}

double RenderSystem::frameSeconds() {
    uint64_t now = SDL_GetPerformanceCounter();
    double dt = lastCounter_ ? double(now - lastCounter_) / double(SDL_GetPerformanceFrequency()) : 1.0 / 60.0;
    lastCounter_ = now;
    return dt;
}

void RenderSystem::waitForNextFrame() {
    int fps = engine_.targetFrameRate();
    const uint64_t freq = SDL_GetPerformanceFrequency();
    uint64_t now = SDL_GetPerformanceCounter();
    if (fps <= 0) {
        nextFrameAt_ = now;
        return;
    }
    const uint64_t period = freq / uint64_t(fps);
    if (nextFrameAt_ == 0 || now > nextFrameAt_ + period) nextFrameAt_ = now;  // fell behind: start afresh
    nextFrameAt_ += period;
    if (now >= nextFrameAt_) return;
    // Sleep in whole milliseconds, leaving the last one to a short second sleep.
    uint64_t left = nextFrameAt_ - now;
    Uint32 ms = Uint32(left * 1000 / freq);
    if (ms > 1) SDL_Delay(ms - 1);
    now = SDL_GetPerformanceCounter();
    if (now < nextFrameAt_) SDL_Delay(Uint32((nextFrameAt_ - now) * 1000 / freq));
}

}  // namespace rd
