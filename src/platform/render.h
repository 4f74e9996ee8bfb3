// The presentation part of the engine: the window (or none, headless), the input
// phase, the animation phase (animators, particles, scrolls) and the drawing
// phase, screenshots, and the hooks that put the part into the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera.h"
#include "engine.h"

struct SDL_Surface;
struct SDL_Renderer;
struct SDL_Rect;
union SDL_Event;

namespace rd {

struct AppOptions;
class Animator;
class Button;
class Canvas;
class Image;
class LayoutRect;
class ParticleEmitter;
class ScrollList;
class SpriteRenderer;
class TextLabel;
class WorldDrawable;
class WorldText;
struct Sprite;

namespace internal {
class Backend;
class Window;
struct InputState;
struct UiState;
struct Blit;
struct AtlasIndex;
}  // namespace internal

void registerPresentationTypes(Registry& registry);
void installPresentation(Engine& engine, const AppOptions& options);
void removePresentation(Engine& engine);

class RenderSystem : public System {
public:
    RenderSystem(Engine& engine, const AppOptions& options);
    ~RenderSystem() override;
    static RenderSystem* current();
    Engine& engine() { return engine_; }

    void input() override;
    void animate() override;
    void draw() override;
    void sceneUnloaded() override;

    // ---- Screen ----
    int width() const { return width_; }
    int height() const { return height_; }
    // Without a window the screen is whatever size is set (--size, or tests).
    void setScreenSize(int w, int h);
    Screen::Insets safeAreaInsets() const { return insets_; }
    void setSafeAreaInsets(Screen::Insets insets);

    // ---- Window (desktop) ----
    bool openWindow(const AppOptions& options, std::string& error);
    bool hasWindow() const;
    std::string rendererName() const;
    bool softwareRendering() const;
    bool fullscreen() const;
    void setFullscreen(bool on);
    // Sleeps out the rest of the frame at the target frame rate (never spins).
    void waitForNextFrame();
    // Seconds since the last call, from the high-resolution clock.
    double frameSeconds();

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
    // The draw list of the last drawn frame and its clip rectangles.
    const std::vector<internal::Blit>& lastBlits() const;
    const std::vector<SDL_Rect>& lastClips() const;

    // ---- Cameras ----
    Camera* mainCamera();
    ViewMath mainView();

    // ---- Registration by components ----
    void add(WorldDrawable* d);
    void remove(WorldDrawable* d);
    void add(Animator* a);
    void remove(Animator* a);

    internal::InputState& inputState() { return *input_; }
    internal::AtlasIndex& atlas();
    void handleEvent(const SDL_Event& e);
    void releaseAllButtons();

private:
    struct Item;
    void refreshScreenSize();
    void drawFrame(bool present);
    void collectWorld(const ViewMath& view, int mask, bool raster);
    void emitItem(const Item& item, const ViewMath& view);
    void emitSprite(const Sprite& s, const Affine& m, Color color, bool flipX, bool flipY, float tiles, Vec2 offset,
                    const ViewMath& view);
    void emitWorldText(WorldText& t, const ViewMath& view);
    void emitParticles(ParticleEmitter& p, const ViewMath& view);
    // UI (ui.cpp)
    void layoutUi(bool raster, const ViewMath& view);
    void layoutCanvas(Canvas& c, const ViewMath& view);
    void emitCanvas(Canvas& c, const ViewMath& view);
    struct UiNode;
    void layoutNode(SceneObject* o, const UiNode& parent, bool root);
    void pointerDown(int64_t id, Vec2 px);
    void pointerMove(int64_t id, Vec2 px);
    void pointerUp(int64_t id, Vec2 px);
    void pressButton(Button* b);
    void releaseButton(Button* b, bool click);
    void bindingKey(int scancode, bool down);
    void bindingPad(int button, bool down);
    void bindingInput(std::vector<std::pair<int, Ref<Button>>>& holds, int code, bool down,
                      bool (*bound)(const Button&, int));
    void checkHeldButtons();
    Button* hitButton(Vec2 px, ScrollList** list, bool* blocked);
    void ensureUiLayout();

    Engine& engine_;
    int width_ = 1280, height_ = 720;
    Screen::Insets insets_;
    std::unique_ptr<internal::Backend> backend_;
    std::unique_ptr<internal::Window> window_;
    std::unique_ptr<internal::InputState> input_;
    std::unique_ptr<internal::UiState> ui_;
    std::unique_ptr<internal::AtlasIndex> atlas_;
    SDL_Surface* offscreen_ = nullptr;
    SDL_Renderer* offscreenRenderer_ = nullptr;

    std::vector<WorldDrawable*> drawables_;
    std::vector<Animator*> animators_;
    std::vector<Item> items_;
    std::vector<Canvas*> screenCanvases_;
    std::vector<internal::Blit> blits_;
    bool emitting_ = false;  // the UI walk also draws (not only lays out for touches)
    Ref<Camera> mainCamera_;
    float lastTimeScale_ = 1;
    uint64_t lastCounter_ = 0;
    uint64_t nextFrameAt_ = 0;
};

}  // namespace rd
