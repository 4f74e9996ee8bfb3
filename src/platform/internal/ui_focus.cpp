// Keys and the gamepad on the menus: the focus inside the panel shown last
// (a FocusScope), moved to the nearest button that way, handed on when its
// button goes, shown by the button's focus mark, and Enter, A, Escape and B
// choosing and going back.
#include "platform/internal/ui_system.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace rd {

FocusScope* UiSystem::currentScope() const {
    FocusScope* best = nullptr;
    for (FocusScope* s : engine_.findObjectsOfType<FocusScope>())
        if (!best || s->shownAt_ > best->shownAt_) best = s;
    return best;
}

std::vector<Button*> UiSystem::focusable(const FocusScope& scope) {
    std::vector<Button*> out;
    for (Button* b : engine_.findObjectsOfType<Button>())
        if (usable(b) && b->object()->isDescendantOf(scope.object()))
            if (LayoutRect* lr = b->object()->get<LayoutRect>(); lr && lr->screenRect().w > 0) out.push_back(b);
    return out;
}

namespace {
Rect rectOf(const Button* b) {
    LayoutRect* lr = b->object()->get<LayoutRect>();
    return lr ? lr->screenRect() : Rect{};
}

Vec2 centreOf(const Rect& r) { return {r.x + r.w * 0.5f, r.y + r.h * 0.5f}; }
Vec2 centreOf(const Button* b) { return centreOf(rectOf(b)); }

// Reading order: higher on the screen first, then further left.
bool readsBefore(const Rect& a, const Rect& b) {
    Vec2 ca = centreOf(a), cb = centreOf(b);
    if (std::fabs(ca.y - cb.y) > 1) return ca.y > cb.y;
    return ca.x < cb.x;
}

// The gap between two spans of one axis; 0 where they overlap.
float gapBetween(float lo0, float hi0, float lo1, float hi1) {
    return std::max(0.f, std::max(lo0, lo1) - std::min(hi0, hi1));
}

ScrollList* listAround(const Button* b) {
    for (SceneObject* o = b->object(); o; o = o->parent())
        if (ScrollList* s = o->get<ScrollList>(); s && s->enabled()) return s;
    return nullptr;
}

// A tile of a scroll list that the list shows now, at least in part.
bool shownByItsList(const Button* b) {
    ScrollList* list = listAround(b);
    LayoutRect* view = list && list->object() ? list->object()->get<LayoutRect>() : nullptr;
    if (!view) return true;
    Rect v = view->screenRect(), r = rectOf(b);
    return r.right() > v.x && r.x < v.right() && r.top() > v.y && r.y < v.top();
}
}  // namespace

void UiSystem::refreshFocus() {
    FocusScope* scope = currentScope();
    if (scope != scope_.get()) {
        scope_ = scope;
        focus_.reset();
        focusRect_ = {};
    }
    Button* now = focus_.get();
    if (scope && !(usable(now) && now->object()->isDescendantOf(scope->object()))) {
        ensureUiLayout();
        // A button that went while it had the focus (a switch showing its other
        // state, a bought gun's buy button) hands it on where it was.
        Button* pick = focusRect_.w > 0 ? successor(*scope) : nullptr;
        if (!pick && usable(scope->first.get())) pick = scope->first.get();
        if (!pick) {
            for (Button* b : focusable(*scope))
                if (shownByItsList(b) && (!pick || readsBefore(rectOf(b), rectOf(pick)))) pick = b;
        }
        focus_ = pick;
    }
    if (!scope) focus_.reset();
    if (Button* f = focus_.get(); f && rectOf(f).w > 0) focusRect_ = rectOf(f);
    SceneObject* want = keyMode_ && focus_ ? focus_.get()->focusMark.get() : nullptr;
    if (want != markShown_.get()) {
        if (SceneObject* old = markShown_.get()) old->setActive(false);
        if (want) want->setActive(true);
        markShown_ = want;
    }
}

Button* UiSystem::successor(const FocusScope& scope) {
    const Vec2 was = centreOf(focusRect_);
    Button* best = nullptr;
    float bestDistance = 0;
    for (Button* b : focusable(scope)) {
        if (!shownByItsList(b)) continue;
        Vec2 d = centreOf(b) - was;
        float distance = std::sqrt(d.x * d.x + d.y * d.y);
        if (!best || distance < bestDistance) {
            best = b;
            bestDistance = distance;
        }
    }
    return best;
}

bool UiSystem::giveFocus(Button* b) {
    FocusScope* scope = currentScope();
    if (!scope || !usable(b) || !b->object()->isDescendantOf(scope->object())) return false;
    scope_ = scope;
    focus_ = b;
    focusRect_ = rectOf(b);
    layoutFresh_ = false;
    if (keyMode_) scrollIntoView(*b);
    return true;
}

// The nearest button that way as a player reads the screen. It counts when
// its centre lies that way and it shares the row (or column) with the
// focused one, or lies no more than twice as far beside as that way. The one
// with the least distance that way plus the gap beside it, weighted, wins:
// rows are read across, so left and right leave the row only where it has
// nothing more that way (the gap weighs ten times), while up and down go on
// to the nearest button of the next row, which may hold fewer (twice). Ties
// go to the one straight ahead, then to reading order. From outside a scroll
// list only the tiles it shows count; inside it the next tile counts wherever
// it is, and the list scrolls to it.
void UiSystem::moveFocus(FocusScope& scope, Vec2 dir) {
    Button* from = focus_.get();
    if (!from) return;
    ensureUiLayout();
    const Rect r0 = rectOf(from);
    const Vec2 c0 = centreOf(r0);
    const ScrollList* home = listAround(from);
    const bool sideways = dir.x != 0;
    Button* best = nullptr;
    Rect bestRect;
    float bestCost = 0, bestAskew = 0;
    for (Button* b : focusable(scope)) {
        if (b == from) continue;
        if (ScrollList* list = listAround(b); list && list != home && !shownByItsList(b)) continue;
        const Rect r = rectOf(b);
        const Vec2 d = centreOf(r) - c0;
        const float along = d.x * dir.x + d.y * dir.y;
        if (along <= 1) continue;
        const float gap =
            sideways ? gapBetween(r0.y, r0.top(), r.y, r.top()) : gapBetween(r0.x, r0.right(), r.x, r.right());
        const float askew = std::fabs(sideways ? d.y : d.x);
        if (gap > 0 && askew > 2 * along) continue;
        const float cost = along + (sideways ? 10 : 2) * gap;
        bool better = !best || cost < bestCost - 0.5f;
        if (best && !better && cost <= bestCost + 0.5f)
            better = askew < bestAskew - 0.5f || (askew <= bestAskew + 0.5f && readsBefore(r, bestRect));
        if (better) {
            best = b;
            bestRect = r;
            bestCost = cost;
            bestAskew = askew;
        }
    }
    if (best) {
        focus_ = best;
        focusRect_ = bestRect;
        scrollIntoView(*best);
    }
}

// A focused button inside a scroll list but out of its view: the list moves
// it in (as far as the list can move), as a finger dragging it would.
void UiSystem::scrollIntoView(Button& b) {
    ScrollList* list = nullptr;
    for (SceneObject* o = b.object(); o && !list; o = o->parent()) list = o->get<ScrollList>();
    LayoutRect* content = list ? list->content.get() : nullptr;
    LayoutRect* view = list && list->object() ? list->object()->get<LayoutRect>() : nullptr;
    LayoutRect* own = b.object()->get<LayoutRect>();
    if (!content || !view || !own) return;
    ensureUiLayout();
    float scale = 0;
    for (const auto& e : hits_)
        if (e.list.get() == list) scale = e.scale;
    if (scale <= 0) return;
    Rect vp = view->screenRect(), ct = content->screenRect(), at = own->screenRect();
    float d = 0;
    if (at.y < vp.y) d = vp.y - at.y;
    else if (at.top() > vp.top()) d = vp.top() - at.top();
    if (d == 0) return;
    float lo = vp.top() - ct.top(), hi = vp.y - ct.y;
    d = ct.h <= vp.h ? lo : std::min(std::max(d, lo), hi);
    content->anchoredPosition.y += d / scale;
    layoutFresh_ = false;
}

bool UiSystem::navigate(Nav nav, bool down) {
    FocusScope* scope = currentScope();
    if (!scope) return false;
    keyMode_ = true;
    refreshFocus();
    switch (nav) {
        case Nav::Left:
        case Nav::Right:
        case Nav::Up:
        case Nav::Down:
            if (down) {
                Vec2 dir = nav == Nav::Left    ? Vec2{-1, 0}
                           : nav == Nav::Right ? Vec2{1, 0}
                           : nav == Nav::Up    ? Vec2{0, 1}
                                               : Vec2{0, -1};
                moveFocus(*scope, dir);
                refreshFocus();
            }
            return true;
        case Nav::Choose:
        case Nav::Back: {
            if (down) {
                if (nav == Nav::Back && !scope->back) {
                    std::vector<OpBinding> calls = scope->onBack;  // a call may change the scope
                    for (const auto& c : calls) c.invoke();
                    return true;
                }
                Button* b = nav == Nav::Choose ? focus_.get() : scope->back.get();
                if (!usable(b)) return true;
                if (Button* old = navHeld_.get()) releaseButton(old, false);
                navHeld_ = b;
                pressButton(b);
            } else if (Button* b = navHeld_.get()) {
                navHeld_.reset();
                releaseButton(b, usable(b));
            }
            return true;
        }
        case Nav::None: break;
    }
    return false;
}

}  // namespace rd
