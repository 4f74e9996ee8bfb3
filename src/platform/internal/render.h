// The drawing system: the window (or none, headless) and the frame pacing,
// the renderer backend with its atlas pages and text textures, the screen's
// size and safe area, the main camera's view, and the drawing phase, the
// frame's last, with the screenshots drawn the same way. World drawables
// (sprite renderers, particle emitters, world texts and canvases) register
// with it while they are active; the UI system draws the canvases for it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/internal/roster.h"
#include "platform/sprite.h"

struct SDL_Surface;
struct SDL_Renderer;
struct SDL_Rect;
struct SDL_Window;

namespace rd {

struct AppOptions;
class Canvas;
class ParticleEmitter;
class UiSystem;
class WorldDrawable;
class WorldText;
struct Sprite;

namespace internal {
class Backend;
class Window;
struct Blit;
struct AtlasIndex;
}  // namespace internal

class RenderSystem : public System {
public:
    RenderSystem(Engine& engine, const AppOptions& options);
    ~RenderSystem() override;
    static RenderSystem* current();
    Engine& engine() { return engine_; }

    void draw() override;
    void sceneUnloaded() override;
    void checkData(std::vector<std::string>& errors) override;
    // The UI system that lays out and draws the canvases (none: no interface is drawn).
    void setUi(UiSystem* ui) { ui_ = ui; }

    // ---- Screen ----
    int width() const { return width_; }
    int height() const { return height_; }
    // Without a window the screen is whatever size is set (--size, or tests).
    void setScreenSize(int w, int h);
    Screen::Insets safeAreaInsets() const { return insets_; }
    // The largest inset project.json may give, as large as a screen may be.
    static constexpr int kMaxInsetPixels = 16384;
    static bool readInsets(const ProjectConfig& project, Screen::Insets& out, std::vector<std::string>* errors);
    void setSafeAreaInsets(Screen::Insets insets);
    float pixelsPerInch() const { return ppi_; }
    // A figure set here (the command line's, the page's) holds; the window's
    // display no longer decides it.
    void setPixelsPerInch(float ppi);

    // ---- A recorded screen (a replay) ----
    // Holds the screen a recorded run had, whatever the window is: the world
    // is laid out and drawn at that size and fitted into the window, with bars
    // beside it; the window's size and density and the page's insets wait
    // until it is let go.
    void holdScreen(int w, int h, Screen::Insets insets, float ppi);
    void releaseScreen();
    bool screenHeld() const { return screenHeld_; }
    // Frames of a fast replay between the ones shown keep the drawing's
    // bookkeeping (what each camera saw) and draw no pixels.
    void setDrawPixels(bool on) { drawPixels_ = on; }
    // Drawn over everything else each frame (a replay's bar), into blits().
    void setOverlay(std::function<void()> draw) { overlay_ = std::move(draw); }

    // ---- Window (desktop) ----
    bool openWindow(const AppOptions& options, std::string& error);
    bool hasWindow() const;
    SDL_Window* window() const;
    std::string rendererName() const;
    bool softwareRendering() const;
    bool fullscreen() const;
    void setFullscreen(bool on);
    // Sleeps out the rest of the frame at the target frame rate (never spins).
    void waitForNextFrame();
    // Seconds since the last call, from the high-resolution clock.
    double frameSeconds();
    // Takes the window's drawable size after it changed.
    void refreshScreenSize();
    // The renderer lost its textures (a device reset): they load again as they are drawn.
    void resetDevice();

    // ---- Pictures of the screen ----
    // Draws the current state with the software renderer into a new surface of
    // the screen's size (the caller frees it); nullptr on failure.
    SDL_Surface* renderToSurface();
    // The last frame as a PNG: read back from the window, or drawn in software without one.
    bool writeScreenshot(const std::string& path, std::string& error);
    // Draws every frame into an offscreen surface with the software renderer
    // (benchmarks); flushes after each frame.
    bool useOffscreenTarget();
    SDL_Renderer* targetRenderer() const;
    // Frames shown in the window so far.
    int64_t presentedFrames() const { return presented_; }
    // The draw list of the last drawn frame and its clip rectangles.
    const std::vector<internal::Blit>& lastBlits() const;
    const std::vector<SDL_Rect>& lastClips() const;

    // ---- Cameras ----
    Camera* mainCamera();
    ViewMath mainView();

    // Makes the picture `r` would draw with `s` ready ahead of its first
    // showing (SpriteRenderer::prepare), when it has at least `minPixels`.
    void prepare(const SpriteRenderer& r, const Sprite& s, int64_t minPixels = 0);

    // ---- Registration by components ----
    void add(WorldDrawable* d);
    void remove(WorldDrawable* d);

    // ---- What the frame is drawn with (the UI system draws into it too) ----
    internal::AtlasIndex& atlas();
    internal::Backend& backend() { return *backend_; }
    std::vector<internal::Blit>& blits() { return blits_; }
    std::vector<SDL_Rect>& clips() { return clips_; }

private:
    struct Item;
    void drawFrame(bool present);
    void collectWorld(const ViewMath& view, int mask, bool raster);
    void emitItem(const Item& item, const ViewMath& view);
    // `from`: the renderer drawing it, whose animation's next picture is made ahead when it is large.
    void emitSprite(const Sprite& s, const Affine& m, Color color, bool flipX, bool flipY, float tiles, Vec2 offset,
                    const ViewMath& view, const SpriteRenderer* from = nullptr);
    void emitWorldText(WorldText& t, const ViewMath& view);
    void emitParticles(ParticleEmitter& p, const ViewMath& view);
    // The part of a sprite's picture drawn w by h about a centre (screen
    // pixels from the top-left) that the screen shows, in the picture's
    // pixels, when the camera carries a large one past the screen's edges;
    // false when it is drawn whole.
    bool partOnScreen(const SpriteRenderer* from, const Sprite& s, float centreX, float centreY, float w, float h,
                      SDL_Rect& part);
    // Tells the UI system that what it laid out for touches no longer matches the screen.
    void layoutStale();
    // The frame's first blit is a solid picture that covers the whole screen.
    bool coveredBySolid() const;

    Engine& engine_;
    int width_ = 1280, height_ = 720;
    Screen::Insets insets_;
    float ppi_ = 96;
    bool ppiSet_ = false;
    bool screenHeld_ = false;
    struct Before {
        Screen::Insets insets;
        float ppi = 96;
        bool ppiSet = false;
        int width = 1280, height = 720;
    } before_;  // the screen's own figures while a held one stands in
    bool drawPixels_ = true;
    std::function<void()> overlay_;
    std::unique_ptr<internal::Backend> backend_;
    std::unique_ptr<internal::Window> window_;
    std::unique_ptr<internal::AtlasIndex> atlas_;
    UiSystem* ui_ = nullptr;
    SDL_Surface* offscreen_ = nullptr;
    SDL_Renderer* offscreenRenderer_ = nullptr;

    internal::Roster<WorldDrawable, RenderSystem, &WorldDrawable::registeredWith_, &WorldDrawable::slot_> drawables_;
    std::vector<Item> items_;
    std::vector<Canvas*> screenCanvases_;
    std::vector<internal::Blit> blits_;
    std::vector<SDL_Rect> clips_;
    Ref<Camera> mainCamera_;
    uint64_t lastCounter_ = 0;
    uint64_t nextFrameAt_ = 0;
    int64_t presented_ = 0;
};

}  // namespace rd
