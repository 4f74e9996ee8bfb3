/*
 * Reads UI settings and button bindings from data, computes canvas scales and layout rectangles,
 * and ties canvases to the systems that lay them out and draw them. A binding is read in two
 * stages: its shape is checked at once, while its target, operation and argument are settled in a
 * callback when the reference is resolved, after which invoke can call it. Rectangles are cached
 * on the elements, so the current... getters ask the UI system for an up-to-date layout before
 * returning them.
 */
#include "ui.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "engine.h"
#include "internal/ui_system.h"

namespace rd {

// ---- Data ----

void FieldCodec<CanvasMode>::read(const Value& v, CanvasMode& out, LoadContext& ctx) {
    if (v.isString() && v.text == "screen") out = CanvasMode::Screen;
    else if (v.isString() && v.text == "world") out = CanvasMode::World;
    else ctx.error(v.path, "expected \"screen\" or \"world\"");
}

void FieldCodec<AnchorBox>::read(const Value& v, AnchorBox& out, LoadContext& ctx) {
    if (!v.isArray() || (v.items.size() != 2 && v.items.size() != 4))
        return ctx.error(v.path, "expected an anchor point [x, y] or box [x0, y0, x1, y1]");
    // Sized for the longer form; the count was checked above, so the loop can't run past it.
    float n[4];
    for (size_t i = 0; i < v.items.size(); ++i) {
        if (!v.items[i].isNumber()) return ctx.error(v.items[i].path, "expected a number");
        // In parts of the parent's size: far past it is no place on any screen.
        if (!v.items[i].numberWithin(DataLimits::kMaxAnchor))
            return ctx.error(v.items[i].path, "expected an anchor from -" +
                                                  std::to_string(int(DataLimits::kMaxAnchor)) + " to " +
                                                  std::to_string(int(DataLimits::kMaxAnchor)));
        n[i] = float(v.items[i].number);
    }
    // Written only after every number has passed. A point is stored as a box without extent, so
    // [0.5, 1] gives low and high both {0.5, 1}.
    out.low = {n[0], n[1]};
    out.high = v.items.size() == 4 ? Vec2{n[2], n[3]} : out.low;
}

void FieldCodec<FillMethod>::read(const Value& v, FillMethod& out, LoadContext& ctx) {
    if (v.isString() && v.text == "horizontal") out = FillMethod::Horizontal;
    else if (v.isString() && v.text == "vertical") out = FillMethod::Vertical;
    else ctx.error(v.path, "expected \"horizontal\" or \"vertical\"");
}

void FieldCodec<KeyName>::read(const Value& v, KeyName& out, LoadContext& ctx) {
    // Cleared first, so null and failed reads both leave the binding without a key rather than
    // with an earlier one.
    out = {};
    if (v.isNull()) return;
    if (!v.isString()) return ctx.error(v.path, "expected the name of a key, such as \"Space\" or \"J\"");
    // The names are SDL's own scancode names, which stand for physical key positions and not for
    // the character a layout puts there.
    SDL_Scancode sc = SDL_GetScancodeFromName(v.text.c_str());
    if (sc == SDL_SCANCODE_UNKNOWN) return ctx.error(v.path, "unknown key '" + v.text + "'");
    out.scancode = int(sc);
}

void FieldCodec<PadButtonName>::read(const Value& v, PadButtonName& out, LoadContext& ctx) {
    out = {};
    if (v.isNull()) return;
    if (!v.isString()) return ctx.error(v.path, "expected a gamepad button such as \"a\" or \"rightshoulder\"");
    SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(v.text.c_str());
    if (b == SDL_CONTROLLER_BUTTON_INVALID) return ctx.error(v.path, "unknown gamepad button '" + v.text + "'");
    out.button = int(b);
}

// The binding stays cleared until its deferred callback succeeds. Unknown keys are refused, so a
// misspelt "arg" is reported instead of being dropped.
void FieldCodec<OpBinding>::read(const Value& v, OpBinding& out, LoadContext& ctx) {
    out = {};
    if (!v.isObject())
        return ctx.error(v.path, "expected a binding {\"target\": {\"ref\": \"path\"}, \"op\": \"name\"}");
    const Value *target = nullptr, *op = nullptr, *type = nullptr, *arg = nullptr;
    for (const auto& [k, val] : v.members) {
        if (k == "target") target = &val;
        else if (k == "op") op = &val;
        else if (k == "type") type = &val;
        else if (k == "arg") arg = &val;
        else return ctx.error(val.path, "unknown key '" + k + "' of a binding (target, type, op, arg)");
    }
    const Value* ref = target && target->isObject() ? target->member("ref") : nullptr;
    if (!ref || !ref->isString())
        return ctx.error(target ? target->path : v.path, "expected \"target\": {\"ref\": \"path\"}");
    if (!op || !op->isString()) return ctx.error(op ? op->path : v.path, "expected \"op\": the operation's name");
    if (type && !type->isString()) return ctx.error(type->path, "expected the name of a component type");
    // The callback runs after this read, so it takes copies of the texts and the argument. Only
    // out is held by address: the binding must stay where it is until references are resolved.
    std::string opName = op->text, typeName = type ? type->text : std::string();
    Value argValue = arg ? *arg : Value{};
    OpBinding* slot = &out;
    ctx.deferReference(ref->text, ref->path, [slot, opName, typeName, argValue](SceneObject* obj, std::string& why) {
        Component* chosen = nullptr;
        const OpInfo* info = nullptr;
        // The first live component that has the operation wins, in the object's component order.
        // Give "type" when several components share an operation name.
        for (const auto& c : obj->components()) {
            if (!c->alive() || !c->type()) continue;
            if (!typeName.empty() && c->type()->name != typeName) continue;
            if (const OpInfo* o = c->type()->op(opName)) {
                chosen = c.get();
                info = o;
                break;
            }
        }
        if (!chosen) {
            why = typeName.empty() ? "no component of the object has an operation '" + opName + "'"
                                   : "the object has no " + typeName + " with an operation '" + opName + "'";
            return false;
        }
        OpArg a;
        const Value& av = argValue;
        auto wrong = [&] {
            why = "'" + opName + "' takes " + argKindName(info->arg) + ", the binding gives " +
                  (av.isNull() ? std::string("none") : std::string(Value::kindName(av.kind)));
            return false;
        };
        switch (info->arg) {
            case ArgKind::None:
                // An operation without an argument refuses one that is given, instead of ignoring
                // it.
                if (!av.isNull()) return wrong();
                break;
            case ArgKind::Int:
                // Two separate refusals: 2.5 is the wrong kind of value, while 3000000000 is whole
                // but doesn't fit an int and gets the message about the range.
                if (!av.isNumber() || !av.integral) return wrong();
                if (!av.isInt()) {
                    why = "'" + opName + "' takes a whole number from -2147483648 to 2147483647";
                    return false;
                }
                a = int(av.number);
                break;
            case ArgKind::Float:
                if (!av.isNumber()) return wrong();
                if (!av.numberWithin(DataLimits::kMaxNumber)) {
                    why = "'" + opName + "' takes a number from -" + std::to_string(int64_t(DataLimits::kMaxNumber)) +
                          " to " + std::to_string(int64_t(DataLimits::kMaxNumber));
                    return false;
                }
                a = float(av.number);
                break;
            case ArgKind::Bool:
                if (av.kind != Value::Kind::Bool) return wrong();
                a = av.boolean;
                break;
            case ArgKind::Text:
                if (!av.isString()) return wrong();
                a = av.text;
                break;
        }
        // The slot is filled only once target, operation and argument all agree, so a failed
        // binding has no target.
        slot->target = chosen;
        slot->op = opName;
        slot->arg = a;
        return true;
    });
}

// Returns false when there is no target, and otherwise what the registry's call reports.
bool OpBinding::invoke() const {
    Component* c = target.get();
    return c && Registry::call(c, op, arg);
}

// Gives screen pixels per reference unit. With fit only the area counts, and w, h and match are
// ignored; otherwise the area is ignored.
float Canvas::scaleFor(int w, int h, const Rect& area) const {
    Engine* e = Engine::current();
    float rw = e ? float(e->project().referenceWidth) : 1280.f, rh = e ? float(e->project().referenceHeight) : 720.f;
    // The smaller ratio keeps the whole reference size inside the area. Sizes that are not
    // positive give a scale of 1 rather than a division by zero.
    if (fit) return rw > 0 && rh > 0 && area.w > 0 && area.h > 0 ? std::min(area.w / rw, area.h / rh) : 1;
    if (rw <= 0 || rh <= 0 || w <= 0 || h <= 0) return 1;
    float m = std::min(std::max(match, 0.f), 1.f);
    // Blends the ratios by their logarithms, so that doubling one side and halving the other
    // cancel at match 0.5. A 2560 x 720 window against 1280 x 720 has ratios 2 and 1: match 0
    // gives 2, match 1 gives 1, and 0.5 gives about 1.41. The checks above keep zero out of the
    // logarithms.
    return std::exp((1 - m) * std::log(float(w) / rw) + m * std::log(float(h) / rh));
}

// The size is added to the anchor box, so it is the plain size for a point anchor and a margin for
// a stretched one. In a 1000 x 500 parent at the origin, anchors 0 to 1, size -20 x -20 and a
// centred pivot give 980 x 480 at (10, 10).
Rect LayoutRect::placeIn(const Rect& parent) const {
    float ax0 = parent.x + anchor.low.x * parent.w, ax1 = parent.x + anchor.high.x * parent.w;
    float ay0 = parent.y + anchor.low.y * parent.h, ay1 = parent.y + anchor.high.y * parent.h;
    float w = (ax1 - ax0) + size.x, h = (ay1 - ay0) + size.y;
    // The pivot is used twice: here it picks the point within the anchor box, and below the point
    // of the rectangle that lands there.
    float px = ax0 + pivot.x * (ax1 - ax0) + anchoredPosition.x, py = ay0 + pivot.y * (ay1 - ay0) + anchoredPosition.y;
    return {px - pivot.x * w, py - pivot.y * h, w, h};
}

void Button::setInteractable(bool on) { interactable = on; }

Rect Button::currentHitRect() const {
    if (UiSystem* ui = UiSystem::current()) ui->ensureUiLayout();
    return hitRect_;
}

// False when no UI system is live or when it declines to give the focus.
bool Button::moveFocusHere() {
    UiSystem* ui = UiSystem::current();
    return ui && ui->giveFocus(this);
}

void Panel::Show() {
    if (object()) object()->setActive(true);
}

void Panel::Hide() {
    if (object()) object()->setActive(false);
}

void FocusScope::onActiveChanged(bool active) {
    // One counter for all scopes, so a higher shownAt_ means activated more recently. Deactivating
    // leaves the number alone, and showing the scope again gives it a new, higher one.
    static uint64_t shown = 0;
    if (active) shownAt_ = ++shown;
}

void Canvas::onActiveChanged(bool active) {
    // A canvas is registered twice, with the render system by the base class and with the UI
    // system here. Leaving out the base call would keep it from being drawn.
    WorldDrawable::onActiveChanged(active);
    if (active) {
        if (UiSystem* ui = UiSystem::current()) ui->add(this);
    } else if (laidOutBy_) {
        laidOutBy_->remove(this);
    }
}

// Leaves the UI system while this is still a whole Canvas; the base destructor then leaves the
// render system.
Canvas::~Canvas() {
    if (laidOutBy_) laidOutBy_->remove(this);
}

void Canvas::onDestroyed() {
    WorldDrawable::onDestroyed();
    if (laidOutBy_) laidOutBy_->remove(this);
}

// An image set explicitly comes before one on the button's own object. The result is null when
// there is neither.
Image* Button::targetImage() const {
    if (Image* i = image.get()) return i;
    return object() ? object()->get<Image>() : nullptr;
}

Rect LayoutRect::currentScreenRect() const {
    if (UiSystem* ui = UiSystem::current()) ui->ensureUiLayout();
    return screenRect_;
}

}  // namespace rd
