// Buttons: which one a finger is over (padded hit areas give way to the
// nearest picture), pressing and releasing them with their bindings, and
// letting go of what is held when it can no longer be used.
#include "platform/internal/ui_system.h"

#include <algorithm>
#include <cmath>

namespace rd {

namespace {

bool contains(const Rect& r, Vec2 p) { return p.x >= r.x && p.x <= r.right() && p.y >= r.y && p.y <= r.top(); }

float distanceTo(const Rect& r, Vec2 p) {
    float dx = std::max({r.x - p.x, 0.f, p.x - r.right()}), dy = std::max({r.y - p.y, 0.f, p.y - r.top()});
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

bool UiSystem::usable(const Button* b) { return b && b->alive() && b->isActiveAndEnabled() && b->interactable; }

Button* UiSystem::hitButton(Vec2 px, ScrollList** list, bool* blocked) {
    auto under = [px](const internal::HitEntry& e) {
        return contains(e.rect, px) && (!e.clipped || contains(e.clip, px));
    };
    auto margin = [px](const internal::HitEntry& e) { return e.padded && !contains(e.inner, px); };
    for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
        if (!under(*it)) continue;
        auto pick = it;
        if (margin(*it)) {
            // In a button's margin: the nearest picture among the margins
            // that overlap here (or a picture right under them) takes it.
            float best = usable(it->button.get()) ? distanceTo(it->inner, px) : INFINITY;
            for (auto jt = std::next(it); jt != hits_.rend(); ++jt) {
                if (!under(*jt)) continue;
                const bool inMargin = margin(*jt);
                if (usable(jt->button.get())) {
                    float d = inMargin ? distanceTo(jt->inner, px) : 0;
                    if (d < best) {
                        best = d;
                        pick = jt;
                    }
                }
                if (!inMargin) break;  // a picture or a panel: nothing below it counts
            }
        }
        if (list) *list = pick->list.get();
        if (blocked) *blocked = true;
        return pick->button.get();
    }
    if (list) *list = nullptr;
    if (blocked) *blocked = false;
    return nullptr;
}

bool UiSystem::overButton(const Button* b, Vec2 px) const {
    for (const auto& e : hits_)
        if (e.button == b && contains(e.rect, px) && (!e.clipped || contains(e.clip, px))) return true;
    return false;
}

void UiSystem::pressButton(Button* b) {
    if (b->holders_++ > 0) return;
    layoutFresh_ = false;
    std::vector<OpBinding> calls = b->onPress;  // a call may change the button
    for (const auto& c : calls) c.invoke();
}

void UiSystem::releaseButton(Button* b, bool click) {
    if (!b || b->holders_ <= 0) return;
    if (--b->holders_ > 0) return;
    layoutFresh_ = false;
    std::vector<OpBinding> release = b->onRelease, clicks = b->onClick;
    for (const auto& c : release) c.invoke();
    if (click)
        for (const auto& c : clicks) c.invoke();
}

void UiSystem::releaseAll() {
    std::vector<Button*> held;
    for (auto& [id, cap] : captures_)
        if (Button* b = cap.button.get()) held.push_back(b);
    for (auto& [k, ref] : keyHolds_)
        if (Button* b = ref.get()) held.push_back(b);
    for (auto& [k, ref] : padHolds_)
        if (Button* b = ref.get()) held.push_back(b);
    if (Button* b = navHeld_.get()) held.push_back(b);
    navHeld_.reset();
    captures_.clear();
    keyHolds_.clear();
    padHolds_.clear();
    for (Button* b : held) releaseButton(b, false);
}

void UiSystem::checkHeldButtons() {
    // A button that was hidden, switched off or made non-interactable while
    // held lets go (without a click); one that is gone simply drops out.
    std::vector<Button*> lost;
    for (auto& [id, cap] : captures_) {
        Button* b = cap.button.get();
        if (b && !usable(b)) {
            lost.push_back(b);
            cap.button.reset();
        }
    }
    auto sweep = [&lost](std::vector<std::pair<int, Ref<Button>>>& holds) {
        for (auto it = holds.begin(); it != holds.end();) {
            Button* b = it->second.get();
            if (!usable(b)) {
                if (b) lost.push_back(b);
                it = holds.erase(it);
            } else {
                ++it;
            }
        }
    };
    sweep(keyHolds_);
    sweep(padHolds_);
    for (Button* b : lost) releaseButton(b, false);
}

}  // namespace rd
