// The UI system: screen and world canvases register with it while they are
// active, and everything of the interface below them (layout rectangles,
// images, text labels, buttons, scroll lists) is found through them. It lays
// the canvases out and keeps where each piece landed for hit tests; in the
// input phase it turns the fingers, keys and gamepad buttons the input system
// hands it into presses, releases and clicks that call the buttons'
// bindings; in the drawing phase the drawing system has it draw the canvases.
// While the screen stands upright it covers everything with the picture that
// asks for the phone to be turned (project.json "presentation" "portraitCover"),
// swallows the input and holds the world's time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/camera.h"
#include "platform/internal/input_system.h"
#include "platform/internal/roster.h"
#include "platform/ui.h"

namespace rd {

class RenderSystem;

namespace internal {

// Where the interface was laid out, for touches: in drawing order, topmost last.
struct HitEntry {
    Rect rect;  // screen pixels, bottom-left origin
    Rect inner;          // a button's picture, inside its padded hit area
    bool padded = false; // rect is a button's hit area, larger than `inner`
    Rect clip;
    bool clipped = false;
    Ref<Button> button;  // the button this entry belongs to, if any
    Ref<ScrollList> list;  // the innermost scroll list around it, if any
    float scale = 1;     // pixels per canvas unit
};

// What a finger (or the mouse) holds since it came down.
struct Capture {
    Ref<Button> button;
    Ref<ScrollList> list;
    Vec2 start, last;
    float scale = 1;
    bool dragging = false;
};

struct UiNode;

}  // namespace internal

class UiSystem : public System, public InputReceiver {
public:
    // The screen gives the size, the main camera's view and what the canvases are drawn with.
    UiSystem(Engine& engine, RenderSystem& screen);
    ~UiSystem() override;
    static UiSystem* current();

    void sceneUnloaded() override;

    void add(Canvas* c) { canvases_.add(c, this); }
    void remove(Canvas* c) { canvases_.remove(c, this); }

    // ---- The input phase ----
    void beginEvents() override;
    void endEvents() override;
    void pointerDown(int64_t id, Vec2 px) override;
    void pointerMove(int64_t id, Vec2 px) override;
    void pointerUp(int64_t id, Vec2 px) override;
    void keyChanged(int scancode, bool down) override;
    void padButtonChanged(int button, bool down) override;
    void releaseAll() override;
    void checkData(std::vector<std::string>& errors) override;

    // The screen stands upright and the turn picture covers it.
    bool covered() const { return covered_; }
    // Touch controls are hidden: the player last used keys or a gamepad.
    bool touchControlsHidden() const { return touchHidden_; }
    // The button with the keyboard and gamepad focus (drawn only while keys or
    // a gamepad are in use), or nullptr.
    Button* focused() const { return focus_.get(); }
    // Button::moveFocusHere.
    bool giveFocus(Button* b);
    // What outlives a scene: keys in use, the thumbs' controls hidden, the
    // time scale last seen. A run recorded after the menus starts from them.
    struct Modes {
        bool keyMode = false, touchHidden = false;
        float lastTimeScale = 1;
    };
    Modes modes() const { return {keyMode_, touchHidden_, lastTimeScale_}; }
    void setModes(const Modes& m) {
        keyMode_ = m.keyMode;
        touchHidden_ = m.touchHidden;
        lastTimeScale_ = m.lastTimeScale;
        layoutFresh_ = false;
    }
    // Ui::textScale.
    float textScale() const { return textScale_; }
    void setTextScale(float scale);

    // ---- The drawing phase ----
    // A frame is drawn: what the last one laid out goes.
    void beginFrame() { hits_.clear(); }
    // A world canvas, in its place in the world's sorting order.
    void drawCanvas(Canvas& c, const ViewMath& view);
    // The screen canvases (in their sorting order) above the world; the layout
    // is then fresh for touches.
    void drawScreenCanvases(const std::vector<Canvas*>& canvases, const ViewMath& view);
    // What was laid out no longer matches the screen: lay out again before the next touch.
    void layoutStale() { layoutFresh_ = false; }
    // The frame's logic may have moved, shown or hidden anything: a frame drawn
    // lays out again, and without drawing the next touch does.
    void endOfFrame() override { layoutFresh_ = false; }
    // Lays out what is stale, without drawing.
    void ensureUiLayout();

private:
    // ---- Layout: one walk over a canvas's tree, which also draws while emitting_ ----
    void layoutCanvas(Canvas& c, const ViewMath& view);
    void layoutNode(SceneObject* o, const internal::UiNode& parent, bool root);
    // ---- Drawing: the blits of one element, into the drawing system's frame ----
    void drawImage(const Image& img, const internal::UiNode& node, const Rect& pic);
    void drawText(TextLabel& t, const internal::UiNode& node, const Rect& px, float scale);
    // The pixel size a label is drawn at in its box `px`, its own size `own`
    // grown by the text size as far as the box holds it (or shrunk to fit).
    int fittedSize(TextLabel& t, const Rect& px, int own);
    // A scroll list's clip, in pixels: its index among the frame's clips.
    int addClip(const Rect& clip);
    // ---- Buttons: hit tests, presses and releases, what is held ----
    // Shown, switched on and interactable.
    static bool usable(const Button* b);
    Button* hitButton(Vec2 px, ScrollList** list, bool* blocked);
    // Whether `px` is on the button where it was laid out.
    bool overButton(const Button* b, Vec2 px) const;
    void pressButton(Button* b);
    void releaseButton(Button* b, bool click);
    void checkHeldButtons();
    // ---- Input: keys and gamepad buttons bound to buttons ----
    void bindingInput(std::vector<std::pair<int, Ref<Button>>>& holds, int code, bool down,
                      bool (*bound)(const Button&, int));
    // ---- Focus: keys and the gamepad over a FocusScope ----
    FocusScope* currentScope() const;
    // Handles a navigation key or gamepad button over the current scope; false
    // when it is not one (it then goes to the buttons bound to it).
    enum class Nav { None, Left, Right, Up, Down, Choose, Back };
    bool navigate(Nav nav, bool down);
    void moveFocus(FocusScope& scope, Vec2 dir);
    void scrollIntoView(Button& b);
    void refreshFocus();
    // Where the focus goes when its button has gone from the scope: the button
    // now shown where it was, else the nearest one; nullptr when none is left.
    Button* successor(const FocusScope& scope);
    std::vector<Button*> focusable(const FocusScope& scope);
    // ---- The upright screen's cover ----
    struct Cover {
        bool read = false, on = false;
        const Sprite* sprite = nullptr;
        Color color{28, 30, 48, 255};
        std::string text;
        std::vector<std::string> errors;
    };
    const Cover& cover();
    void updateCover();
    void drawCover();

    Engine& engine_;
    RenderSystem& screen_;
    internal::Roster<Canvas, UiSystem, &Canvas::laidOutBy_, &Canvas::uiSlot_> canvases_;
    std::vector<internal::HitEntry> hits_;
    std::map<int64_t, internal::Capture> captures_;
    std::vector<std::pair<int, Ref<Button>>> keyHolds_;  // scancode, button
    std::vector<std::pair<int, Ref<Button>>> padHolds_;
    Ref<FocusScope> scope_;           // the scope the focus was last picked in
    Ref<Button> focus_;
    Rect focusRect_;                  // where the focused button was last seen, in screen pixels
    Ref<Button> navHeld_;             // pressed by Enter / A, or by Escape / B as the back button
    Ref<SceneObject> markShown_;
    bool keyMode_ = false;            // the player is using keys or a gamepad: focus is drawn
    bool touchHidden_ = false;        // keys or a gamepad came last: touch controls are not drawn
    bool covered_ = false;
    Cover cover_;
    bool layoutFresh_ = false;
    bool emitting_ = false;  // the walk also draws (not only lays out for touches)
    float lastTimeScale_ = 1;
    float textScale_ = 1;
};

}  // namespace rd
