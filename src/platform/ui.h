// The 2D interface: canvases on the screen (scaled from the reference resolution,
// inside the safe area) or in the world, anchored layout rectangles, images,
// text labels, buttons that call operations by name and a list that scrolls by drag.
// Canvases register with the UI system, which lays out, hit-tests and draws them.
#pragma once

#include <string>
#include <vector>

#include "sprite.h"
#include "text.h"

namespace rd {

class UiSystem;
class Image;

enum class CanvasMode { Screen, World };
template <>
struct FieldCodec<CanvasMode> {
    static const char* name() { return "canvas mode"; }
    static void read(const Value& v, CanvasMode& out, LoadContext& ctx);
};

// A screen canvas lays its children out in canvas units: the reference
// resolution (project.json "referenceResolution") scaled to the screen,
// following its height (match 1), its width (0) or a blend; or, with `fit`,
// scaled so that the whole reference fits the area it lays out in. A world canvas is
// placed by its object; one canvas unit is one world unit times the object's scale.
// The UI system lays it out; as a world drawable it is also on the drawing system.
class Canvas : public WorldDrawable {
public:
    ~Canvas() override;
    CanvasMode mode = CanvasMode::Screen;
    float match = 1;
    // Children anchor inside the safe area; off for full-bleed backgrounds.
    bool safeArea = true;
    // The whole reference fits the safe area (or the screen): the height rules
    // on screens wider than the reference, the width on narrower ones (4:3),
    // so a panel made for the reference is never cut off. Off: `match` rules,
    // against the whole screen.
    bool fit = false;

    // Screen pixels per canvas unit for a screen canvas on a screen of w by h
    // pixels whose area to lay out in (the safe area, or the screen) is `area`.
    float scaleFor(int w, int h, const Rect& area) const;

    static void describe(Describe<Canvas>& d) {
        d.field("mode", &Canvas::mode)
            .field("match", &Canvas::match)
            .field("safeArea", &Canvas::safeArea)
            .field("fit", &Canvas::fit)
            .field("sortingLayer", &Canvas::sortingLayer)
            .field("sortingOrder", &Canvas::sortingOrder);
    }

protected:
    void onActiveChanged(bool active) override;
    void onDestroyed() override;

private:
    friend class UiSystem;
    UiSystem* laidOutBy_ = nullptr;
    size_t uiSlot_ = 0;
};

// Where a layout rectangle hangs in its parent: a point ([x, y], both 0..1
// from the parent's bottom-left) or a box ([x0, y0, x1, y1]) that stretches with it.
struct AnchorBox {
    Vec2 low{0.5f, 0.5f}, high{0.5f, 0.5f};
};
template <>
struct FieldCodec<AnchorBox> {
    static const char* name() { return "anchor"; }
    static void read(const Value& v, AnchorBox& out, LoadContext& ctx);
};

// A rectangle of the interface, in canvas units. With a point anchor, `size` is
// its size and `anchoredPosition` moves its pivot from the anchor; with a box
// anchor, `size` is added to the stretched box.
class LayoutRect : public Component {
public:
    AnchorBox anchor;
    Vec2 anchoredPosition;
    Vec2 size{100, 100};
    Vec2 pivot{0.5f, 0.5f};
    // Millimetres its smaller side measures at least on the glass (a thumb's
    // control), 0 for no floor. Where the screen would show it smaller, it
    // grows about its anchor, with everything in it and its distance from the
    // anchor, so a corner's controls grow together and keep their gaps.
    float minSizeMm = 0;

    Vec2 getAnchoredPosition() const { return anchoredPosition; }
    void setAnchoredPosition(Vec2 p) { anchoredPosition = p; }
    // The rectangle inside a parent rectangle, before the object's scale.
    Rect placeIn(const Rect& parent) const;
    // Where it was laid out last, in screen pixels from the bottom-left.
    Rect screenRect() const { return screenRect_; }
    // Where it is now: lays the interface out first if it changed since the
    // last frame drawn (headless runs draw nothing, so they need this).
    Rect currentScreenRect() const;

    static void describe(Describe<LayoutRect>& d) {
        d.field("anchor", &LayoutRect::anchor)
            .field("anchoredPosition", &LayoutRect::anchoredPosition)
            .field("size", &LayoutRect::size)
            .field("pivot", &LayoutRect::pivot)
            .field("minSizeMm", &LayoutRect::minSizeMm);
    }

private:
    friend class UiSystem;
    Rect screenRect_;
};

enum class FillMethod { Horizontal, Vertical };
template <>
struct FieldCodec<FillMethod> {
    static const char* name() { return "fill method"; }
    static void read(const Value& v, FillMethod& out, LoadContext& ctx);
};

// A picture filling its layout rectangle; without a sprite, a block of colour.
// The fill amount shows that share of it, from the start (left or bottom) or from the end.
class Image : public Component {
public:
    const Sprite* sprite = nullptr;
    Color color;
    float fillAmount = 1;
    FillMethod fillMethod = FillMethod::Horizontal;
    bool fillFromEnd = false;
    bool preserveAspect = false;
    // Touches on the image stop here (they reach the button it belongs to, if any).
    bool catchesTouches = true;
    // Fills the rectangle keeping the picture's shape, cutting off evenly what
    // overflows: a backdrop at any aspect ratio.
    bool cover = false;
    // Edges that lie on the safe area's edge reach out to the screen's edge,
    // under a notch or a system bar: a dimming backdrop leaves no bright band
    // while what it holds keeps to the safe area.
    bool bleed = false;

    void setSprite(const Sprite* s) { sprite = s; }
    void setColor(Color c) { color = c; }
    void setFillAmount(float f) { fillAmount = f < 0 ? 0 : (f > 1 ? 1 : f); }

    static void describe(Describe<Image>& d) {
        d.field("sprite", &Image::sprite)
            .field("color", &Image::color)
            .field("fillAmount", &Image::fillAmount)
            .field("fillMethod", &Image::fillMethod)
            .field("fillFromEnd", &Image::fillFromEnd)
            .field("preserveAspect", &Image::preserveAspect)
            .field("catchesTouches", &Image::catchesTouches)
            .field("cover", &Image::cover)
            .field("bleed", &Image::bleed)
            .op("setFillAmount", &Image::setFillAmount);
    }
};

// A line of text in a layout rectangle; fontSize is in canvas units.
class TextLabel : public Component {
public:
    std::string text;
    const Font* font = nullptr;  // nullptr: the default font
    float fontSize = 36;
    Color color;
    TextAlign alignment;
    // An edge around the glyphs, in canvas units (0: none), drawn under them
    // in outlineColor: light lettering that stays readable on a bright button.
    float outline = 0;
    Color outlineColor{0, 0, 0, 255};
    // A text too wide (or too tall) for its box is drawn smaller, so that it
    // stays inside it: a key's name on a key cap.
    bool fit = false;

    void setText(const std::string& t) { text = t; }
    // Where the text was drawn last, in screen pixels from the bottom-left
    // (empty before it was first drawn, or when it is empty).
    Rect drawnRect() const { return drawn_; }
    // The pixel size it was drawn at last.
    int drawnSize() const { return drawnSize_; }

    static void describe(Describe<TextLabel>& d) {
        d.field("text", &TextLabel::text)
            .field("font", &TextLabel::font)
            .field("fontSize", &TextLabel::fontSize)
            .field("color", &TextLabel::color)
            .field("alignment", &TextLabel::alignment)
            .field("outline", &TextLabel::outline)
            .field("outlineColor", &TextLabel::outlineColor)
            .field("fit", &TextLabel::fit)
            .op("setText", &TextLabel::setText);
    }

private:
    friend class UiSystem;
    Rect drawn_;
    int drawnSize_ = 0;
    // The size worked out for the text in its box, kept while nothing it depends on changes.
    struct Fitted {
        std::string text;
        float boxW = -1, boxH = -1, scale = 0;
        int own = 0, size = 0;
    } fitted_;
};

// The interface's text size: the player's choice, 1 by default. At more than
// 1 every label grows about its place by that much, as far as its box holds it
// (a label never gets smaller than its own size this way, and one that fills
// its box already stays as it is).
namespace Ui {
float textScale();
void setTextScale(float scale);
// Code moved or resized something of the interface: what asks where things
// are next (currentScreenRect, currentHitRect) lays it out again first.
void layoutChanged();
}  // namespace Ui

// An operation by name on a component of an object, with an optional argument:
// {"target": {"ref": "Path"}, "type": "GameManager", "op": "StartShoot", "arg": 3}.
// "type" is optional (the first component offering the operation). Checked at load.
struct OpBinding {
    Ref<Component> target;
    std::string op;
    OpArg arg;
    // Calls it; false (and nothing called) when the target is gone.
    bool invoke() const;
};
template <>
struct FieldCodec<OpBinding> {
    static const char* name() { return "binding"; }
    static void read(const Value& v, OpBinding& out, LoadContext& ctx);
};

// A keyboard key by its name ("Space", "J", "Return", "Left") or a game
// controller button ("a", "b", "x", "y", "leftshoulder", "start", ...); null for none.
struct KeyName {
    int scancode = 0;
};
template <>
struct FieldCodec<KeyName> {
    static const char* name() { return "key"; }
    static void read(const Value& v, KeyName& out, LoadContext& ctx);
};
struct PadButtonName {
    int button = -1;
};
template <>
struct FieldCodec<PadButtonName> {
    static const char* name() { return "gamepad button"; }
    static void read(const Value& v, PadButtonName& out, LoadContext& ctx);
};

// A touch control. Each finger that lands on it presses it once: the press
// bindings fire; lifting that finger fires the release bindings and, when it
// is still over the button, the click bindings. A finger that slides off, a
// focus loss or a pause releases it without a click. Its hit area is its
// layout rectangle grown by hitPadding (canvas units) on every side; where the
// hit areas of two buttons overlap, a touch goes to the nearer picture.
class Button : public Component {
public:
    bool interactable = true;
    Ref<Image> image;  // tinted by the button's state; default: the image on the same object
    std::vector<OpBinding> onPress, onRelease, onClick;
    KeyName key;
    PadButtonName gamepad;
    float hitPadding = 0;
    Color pressedTint{190, 190, 190, 255};
    Color disabledTint{160, 160, 160, 160};
    // Shown while the button has the keyboard and gamepad focus (a ring, a glow).
    Ref<SceneObject> focusMark;
    // An on-screen control for thumbs: not drawn once the player uses keys or
    // a gamepad, back with the next touch (which it takes as usual). Its key
    // and gamepad button work meanwhile.
    bool touchControl = false;

    bool isInteractable() const { return interactable; }
    void setInteractable(bool on);
    // Gives it the keyboard and gamepad focus, as the arrows would: where a
    // press changes what the player most likely wants next (a gun just bought
    // is equipped next). False, and the focus left where it was, when it is
    // not a usable button of the panel that has the focus.
    bool moveFocusHere();
    // Held by a finger, the mouse, its key or its gamepad button.
    bool isHeld() const { return holders_ > 0; }
    // Its hit area (its rectangle grown by hitPadding) as laid out last, in
    // screen pixels from the bottom-left; and as it is now, laid out afresh
    // if anything changed.
    Rect hitRect() const { return hitRect_; }
    Rect currentHitRect() const;
    Image* targetImage() const;

    static void describe(Describe<Button>& d) {
        d.field("interactable", &Button::interactable)
            .field("image", &Button::image)
            .field("onPress", &Button::onPress)
            .field("onRelease", &Button::onRelease)
            .field("onClick", &Button::onClick)
            .field("key", &Button::key)
            .field("gamepad", &Button::gamepad)
            .field("hitPadding", &Button::hitPadding)
            .field("pressedTint", &Button::pressedTint)
            .field("disabledTint", &Button::disabledTint)
            .field("focusMark", &Button::focusMark)
            .field("touchControl", &Button::touchControl)
            .op("setInteractable", &Button::setInteractable);
    }

private:
    friend class UiSystem;
    int holders_ = 0;
    Rect hitRect_;
};

// Shows and hides its own object: panels opened and closed by buttons in data.
class Panel : public Component {
public:
    void Show();
    void Hide();
    static void describe(Describe<Panel>& d) { d.op("Show", &Panel::Show).op("Hide", &Panel::Hide); }
};

// A panel (a menu, the pause board, the results, the shop) played with keys or
// a gamepad: while it is shown, the arrow keys and the d-pad move the focus to
// the nearest of its buttons that way on the screen, Enter or the gamepad's A
// presses the focused one, and Escape or B presses `back` (or, on a panel
// without one, calls `onBack`). A button that goes while it has the focus
// hands it to the one shown in its place (a switch's other state), or else to
// the nearest. The scope shown last has the focus; keys and gamepad buttons
// bound to buttons outside it do nothing meanwhile, so a panel over the run
// keeps the run's own controls from reacting.
class FocusScope : public Component {
public:
    Ref<Button> first;  // where the focus starts: the button a player most likely wants
    Ref<Button> back;
    std::vector<OpBinding> onBack;  // Escape or B where there is no back button (the main menu asks to quit)

    static void describe(Describe<FocusScope>& d) {
        d.field("first", &FocusScope::first).field("back", &FocusScope::back).field("onBack", &FocusScope::onBack);
    }

protected:
    void onActiveChanged(bool active) override;

private:
    friend class UiSystem;
    uint64_t shownAt_ = 0;
};

// A viewport whose content rectangle moves up and down with a dragging finger,
// kept so that it never leaves a gap at either end. A drag that starts on a
// button inside the list releases that button without a click.
class ScrollList : public Component {
public:
    Ref<LayoutRect> content;
    bool clip = true;
    float dragThreshold = 12;  // canvas units before a touch becomes a drag

    static void describe(Describe<ScrollList>& d) {
        d.field("content", &ScrollList::content)
            .field("clip", &ScrollList::clip)
            .field("dragThreshold", &ScrollList::dragThreshold);
    }
};

}  // namespace rd
