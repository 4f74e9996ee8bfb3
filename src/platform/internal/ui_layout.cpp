// The interface's layout: one walk over each canvas's tree that places every
// element in screen pixels, keeps where it landed for touches and, while the
// frame is drawn, has each element drawn where it was placed.
#include "platform/internal/ui_system.h"

#include <algorithm>
#include <cmath>

#include "platform/internal/render.h"
#include "platform/internal/ui_node.h"

namespace rd {

namespace {

Rect intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y), x1 = std::min(a.right(), b.right()),
          y1 = std::min(a.top(), b.top());
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

// An element's place inside its parent's: its layout rectangle, then its own
// scale, then the least size it may have on the glass.
void place(internal::UiNode& node, const Rect& parent, Vec3 ownScale, const LayoutRect* lr) {
    if (lr && lr->enabled()) node.rect = lr->placeIn(parent);
    if (ownScale.x != 1 || ownScale.y != 1) {
        // The object's own scale grows the element about its pivot, children with it.
        Vec2 pv = lr ? lr->pivot : Vec2{0.5f, 0.5f};
        Vec2 p{node.rect.x + pv.x * node.rect.w, node.rect.y + pv.y * node.rect.h};
        const Vec2 k{ownScale.x, ownScale.y};
        node.xf = node.xf.then(internal::Xf{{p.x - p.x * k.x, p.y - p.y * k.y}, k});
    }
    if (lr && lr->enabled() && lr->minSizeMm > 0) {
        // Too small on the glass: grow about the anchor, keeping the distance from it in step.
        Rect now = node.xf.apply(node.rect);
        float side = std::min(now.w, now.h), want = lr->minSizeMm * Screen::pixelsPerMm();
        if (side > 0 && side < want) {
            float k = want / side;
            const Rect& pr = parent;
            Vec2 a{pr.x + (lr->anchor.low.x + lr->pivot.x * (lr->anchor.high.x - lr->anchor.low.x)) * pr.w,
                   pr.y + (lr->anchor.low.y + lr->pivot.y * (lr->anchor.high.y - lr->anchor.low.y)) * pr.h};
            node.xf = node.xf.then(internal::Xf{{a.x - a.x * k, a.y - a.y * k}, {k, k}});
        }
    }
}

// A picture that bleeds: its edges on the safe area's edge go on to the screen's.
Rect bled(const Rect& pic, const Rect& area, const Rect& screen) {
    auto on = [](float a, float b) { return std::fabs(a - b) < 0.5f; };
    float x0 = on(pic.x, area.x) ? screen.x : pic.x, y0 = on(pic.y, area.y) ? screen.y : pic.y;
    float x1 = on(pic.right(), area.right()) ? screen.right() : pic.right();
    float y1 = on(pic.top(), area.top()) ? screen.top() : pic.top();
    return {x0, y0, x1 - x0, y1 - y0};
}

// What touches find at `rect`, cut by the scroll list around it.
internal::HitEntry hitAt(const Rect& rect, const internal::UiNode& node, float scale) {
    internal::HitEntry e;
    e.rect = rect;
    e.clip = node.clip;
    e.clipped = node.clipped;
    e.scale = scale;
    return e;
}

}  // namespace

void UiSystem::drawScreenCanvases(const std::vector<Canvas*>& canvases, const ViewMath& view) {
    emitting_ = true;
    for (Canvas* c : canvases) layoutCanvas(*c, view);
    if (covered_) drawCover();
    emitting_ = false;
    layoutFresh_ = true;
}

void UiSystem::ensureUiLayout() {
    if (layoutFresh_) return;
    hits_.clear();
    // Touch layout without drawing: world canvases below, then the screen ones.
    const ViewMath view = screen_.mainView();
    std::vector<Canvas*> world, screen;
    for (Canvas* c : canvases_.items())
        if (c->alive() && c->enabled()) (c->mode == CanvasMode::Screen ? screen : world).push_back(c);
    auto order = [](const Canvas* a, const Canvas* b) {
        if (a->sortingLayer.index != b->sortingLayer.index) return a->sortingLayer.index < b->sortingLayer.index;
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return a->id().serial < b->id().serial;
    };
    std::sort(world.begin(), world.end(), order);
    std::sort(screen.begin(), screen.end(), order);
    for (Canvas* c : world) layoutCanvas(*c, view);
    for (Canvas* c : screen) layoutCanvas(*c, view);
    layoutFresh_ = true;
}

void UiSystem::drawCanvas(Canvas& c, const ViewMath& view) {
    emitting_ = true;
    layoutCanvas(c, view);
    emitting_ = false;
}

void UiSystem::layoutCanvas(Canvas& c, const ViewMath& view) {
    SceneObject* o = c.object();
    if (!o || !o->activeInHierarchy()) return;
    internal::UiNode root;
    if (c.mode == CanvasMode::Screen) {
        const int width = screen_.width(), height = screen_.height();
        Rect area = c.safeArea ? Screen::safeArea() : Rect{0, 0, float(width), float(height)};
        float f = c.scaleFor(width, height, area);
        root.xf = {{0, 0}, {f, f}};
        root.rect = {area.x / f, area.y / f, area.w / f, area.h / f};
        root.onScreen = true;
        root.areaPx = area;
        root.screenPx = {0, 0, float(width), float(height)};
    } else {
        Affine m = o->worldMatrix();
        Vec2 origin = view.toScreen(m.apply({0, 0}));
        root.xf = {origin, {m.a * view.ppu(), m.d * view.ppu()}};
        LayoutRect* lr = o->get<LayoutRect>();
        Vec2 size = lr ? lr->size : Vec2{100, 100}, pivot = lr ? lr->pivot : Vec2{0.5f, 0.5f};
        root.rect = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
    }
    layoutNode(o, root, true);
}

void UiSystem::layoutNode(SceneObject* o, const internal::UiNode& parent, bool isRoot) {
    if (!o->alive() || !o->activeInHierarchy()) return;
    internal::UiNode node = parent;
    LayoutRect* lr = o->get<LayoutRect>();
    if (!isRoot) place(node, parent.rect, o->localScale(), lr);
    const Rect px = node.xf.apply(node.rect);
    if (lr) lr->screenRect_ = px;
    const float scale = std::fabs(node.xf.s.y);

    if (Button* b = o->get<Button>(); b && b->enabled()) {
        node.button = b;
        if (b->touchControl && touchHidden_) node.hidden = true;
    }
    if (ScrollList* s = o->get<ScrollList>(); s && s->enabled()) {
        node.list = s;
        internal::HitEntry e = hitAt(px, node, scale);
        e.list = s;
        hits_.push_back(e);
    }
    if (Image* img = o->get<Image>(); img && img->enabled()) {
        const Rect pic = img->bleed && node.onScreen ? bled(px, node.areaPx, node.screenPx) : px;
        if (emitting_ && !node.hidden) drawImage(*img, node, pic);
        if (img->catchesTouches) {
            internal::HitEntry e = hitAt(pic, node, scale);
            e.inner = pic;
            e.button = node.button;
            e.list = node.list;
            hits_.push_back(e);
        }
    }
    if (Button* b = o->get<Button>(); b && b->enabled()) {
        float pad = b->hitPadding * scale;
        b->hitRect_ = {px.x - pad, px.y - pad, px.w + 2 * pad, px.h + 2 * pad};
        internal::HitEntry e = hitAt(b->hitRect_, node, scale);
        e.inner = px;
        e.padded = pad > 0;
        e.button = b;
        e.list = node.list;
        hits_.push_back(e);
    }
    if (TextLabel* t = o->get<TextLabel>(); emitting_ && !node.hidden && t && t->enabled())
        drawText(*t, node, px, scale);

    if (node.list && node.list->object() == o && node.list->clip) {
        node.clip = node.clipped ? intersect(node.clip, px) : px;
        node.clipped = true;
        if (emitting_) node.clipIndex = addClip(node.clip);
    }
    for (SceneObject* child : o->children()) {
        // A canvas inside a canvas draws itself.
        if (Canvas* inner = child->get<Canvas>(); inner && inner->enabled()) continue;
        layoutNode(child, node, false);
    }
}

}  // namespace rd
