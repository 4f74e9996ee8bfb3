// Input for the interface: fingers and the mouse pressing buttons and
// dragging scroll lists, keys and gamepad buttons moving the focus or
// pressing the buttons bound to them.
#include "platform/internal/ui_system.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace rd {

// The finger is kept in captures_ under its id with both the button and the list it landed on,
// because only pointerMove can tell whether this becomes a click or a drag.
void UiSystem::pointerDown(int64_t id, Vec2 px) {
    if (covered_) return;
    keyMode_ = false;  // touches and the mouse need no focus drawn
    if (touchHidden_) {
        touchHidden_ = false;  // the thumbs are back: so are their controls
        layoutFresh_ = false;
    }
    // An id still held ends its old press first, before its capture is overwritten.
    if (auto old = captures_.find(id); old != captures_.end()) pointerUp(id, px);
    ensureUiLayout();
    ScrollList* list = nullptr;
    Button* b = hitButton(px, &list, nullptr);
    internal::Capture cap;
    cap.start = cap.last = px;
    cap.list = list;
    // Pixels per canvas unit at the list, which turn the drag threshold into pixels and the
    // dragged pixels back into canvas units.
    for (const auto& e : hits_)
        if (list && e.list == list) cap.scale = e.scale;
    if (usable(b)) {
        cap.button = b;
        captures_[id] = cap;
        pressButton(b);
    } else {
        // A touch on no usable button is kept too, since it may still drag the list.
        captures_[id] = cap;
    }
}

void UiSystem::pointerMove(int64_t id, Vec2 px) {
    auto it = captures_.find(id);
    if (it == captures_.end()) return;
    internal::Capture& cap = it->second;
    Vec2 prev = cap.last;
    cap.last = px;
    ScrollList* list = cap.list.get();
    // Only vertical travel starts a drag: a threshold of 10 units at scale 2 takes 20 pixels.
    if (list && !cap.dragging && std::fabs(px.y - cap.start.y) >= list->dragThreshold * cap.scale) {
        cap.dragging = true;
        // The first step counts from where the finger came down, so the content catches up with
        // it.
        prev = cap.start;
        if (Button* b = cap.button.get()) {
            // With the button gone from the capture, lifting the finger after a drag clicks
            // nothing.
            cap.button.reset();
            releaseButton(b, false);
        }
    }
    if (cap.dragging && list) {
        LayoutRect* content = list->content.get();
        LayoutRect* view = list->object() ? list->object()->get<LayoutRect>() : nullptr;
        if (!content || !view || cap.scale <= 0) return;
        Rect vp = view->screenRect(), ct = content->screenRect();
        float d = px.y - prev.y;
        // Never a gap at either end: the content's top stays at or above the
        // viewport's top and its bottom at or below the viewport's bottom.
        float lo = vp.top() - ct.top(), hi = vp.y - ct.y;
        // Content no taller than the view is put at its top. Otherwise, with the view from 100 to
        // 500 and the content from -200 to 500, lo is 0 and hi is 300: a move of -50 becomes 0 and
        // one of 400 becomes 300.
        if (ct.h <= vp.h) d = lo;
        else d = std::min(std::max(d, lo), hi);
        content->anchoredPosition.y += d / cap.scale;
        // Moved by hand because no layout runs here: the next move must clamp against the new
        // place.
        content->screenRect_.y += d;
        return;
    }
    if (Button* b = cap.button.get()) {
        ensureUiLayout();
        if (!overButton(b, px)) {
            // Sliding off gives the press up for good; coming back does not press again.
            cap.button.reset();
            releaseButton(b, false);
        }
    }
}

void UiSystem::pointerUp(int64_t id, Vec2 px) {
    auto it = captures_.find(id);
    if (it == captures_.end()) return;
    // Copied and erased before the release, so code run by the release finds the finger already
    // gone.
    internal::Capture cap = it->second;
    captures_.erase(it);
    if (Button* b = cap.button.get()) {
        ensureUiLayout();
        bool inside = overButton(b, px) && usable(b);
        releaseButton(b, inside);
    }
}

// A key or a gamepad button held down presses every usable button bound to it;
// letting go releases the ones it pressed.
void UiSystem::bindingInput(std::vector<std::pair<int, Ref<Button>>>& holds, int code, bool down,
                            bool (*bound)(const Button&, int)) {
    if (down) {
        // An open scope limits bound keys to its own buttons; with none, every usable button
        // counts.
        FocusScope* scope = currentScope();
        for (Button* b : engine_.findObjectsOfType<Button>())
            if (bound(*b, code) && usable(b) && (!scope || b->object()->isDescendantOf(scope->object()))) {
                holds.emplace_back(code, b);
                pressButton(b);
            }
        return;
    }
    // The loop runs over a copy, so a release that changes the holds cannot disturb it.
    auto held = holds;
    holds.erase(std::remove_if(holds.begin(), holds.end(), [code](const auto& h) { return h.first == code; }),
                holds.end());
    for (auto& [c, ref] : held)
        if (c == code) releaseButton(ref.get(), usable(ref.get()));
}

void UiSystem::keyChanged(int scancode, bool down) {
    if (scancode <= 0 || covered_) return;
    if (down) touchHidden_ = true;
    Nav nav = Nav::None;
    switch (scancode) {
        case SDL_SCANCODE_LEFT: nav = Nav::Left; break;
        case SDL_SCANCODE_RIGHT: nav = Nav::Right; break;
        case SDL_SCANCODE_UP: nav = Nav::Up; break;
        case SDL_SCANCODE_DOWN: nav = Nav::Down; break;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: nav = Nav::Choose; break;
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_AC_BACK: nav = Nav::Back; break;
        default: break;
    }
    // Without a scope navigate returns false, so even the arrows can reach buttons bound to them.
    if (nav != Nav::None && navigate(nav, down)) return;
    bindingInput(keyHolds_, scancode, down, [](const Button& b, int c) { return b.key.scancode == c; });
}

void UiSystem::padButtonChanged(int button, bool down) {
    // Zero is valid here, being SDL's A button, while scancode 0 is no key.
    if (button < 0 || covered_) return;
    if (down) touchHidden_ = true;
    Nav nav = Nav::None;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: nav = Nav::Left; break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: nav = Nav::Right; break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: nav = Nav::Up; break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: nav = Nav::Down; break;
        case SDL_CONTROLLER_BUTTON_A: nav = Nav::Choose; break;
        case SDL_CONTROLLER_BUTTON_B: nav = Nav::Back; break;
        default: break;
    }
    if (nav != Nav::None && navigate(nav, down)) return;
    // Held apart from the keys because the numbers overlap: 4 is both the A key and the gamepad's
    // Back.
    bindingInput(padHolds_, button, down, [](const Button& b, int c) { return b.gamepad.button == c; });
}

}  // namespace rd
