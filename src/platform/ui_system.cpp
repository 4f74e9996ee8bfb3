/*
 * Lays out the interface's canvases, draws them and turns touches, keys and gamepad buttons into
 * presses, releases and clicks of buttons. One recursive walk, layoutNode, does both jobs: it
 * appends hit entries to hits_ back to front and, while emitting_ is set, also the blits and
 * clips. Input and focus code then works from hits_ and the screen rectangles the walk stored,
 * calling ensureUiLayout first where layoutFresh_ may have been cleared. Fingers, keys, gamepad
 * buttons and the focus's choose key share one holder count per button, so each press needs its
 * matching release. beginEvents runs before a frame's input and endEvents after it.
 */
#include "internal/ui_system.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "engine.h"
#include "internal/render.h"
#include "internal/render_internal.h"
#include "log.h"

namespace rd {

namespace {
// The system constructed last; its destructor clears this only if no newer one has taken the
// place.
UiSystem* gCurrent = nullptr;
}  // namespace

UiSystem::UiSystem(Engine& engine, RenderSystem& screen) : engine_(engine), screen_(screen) { gCurrent = this; }

UiSystem::~UiSystem() {
    canvases_.release();
    // The cover holds the engine's time while it is up, so that hold is given back here or it
    // would outlast the interface.
    if (covered_) engine_.holdTime(false);
    if (gCurrent == this) gCurrent = nullptr;
}

UiSystem* UiSystem::current() { return gCurrent; }

// Forgets everything that points into the old scene without calling releaseButton, so no binding
// fires. A finger still down afterwards has no capture, and its later moves and lift do nothing.
void UiSystem::sceneUnloaded() {
    scope_.reset();
    focus_.reset();
    focusRect_ = {};
    navHeld_.reset();
    markShown_.reset();
    captures_.clear();
    keyHolds_.clear();
    padHolds_.clear();
    hits_.clear();
    layoutFresh_ = false;
}

// ---- The input phase ----

void UiSystem::beginEvents() {
    updateCover();
    // A pause (the time scale dropping to 0) lets go of every held button.
    float ts = engine_.timeScale();
    // Compared with the scale stored at the end of the last event phase. Only the drop from above
    // 0 counts: while the game stays paused, the buttons of its pause panel can be held as usual.
    if (lastTimeScale_ > 0 && ts == 0) releaseAll();
    lastTimeScale_ = ts;
    // Runs before the frame's input, so a button hidden since the last frame is released without a
    // click before a lift could turn into one.
    checkHeldButtons();
}

void UiSystem::endEvents() {
    // The screen may have turned with this frame's events: the frame's logic,
    // which comes next, must already see the cover (an upright view is too
    // narrow for a run, whose character would seem to have left it).
    updateCover();
    // Bindings may have paused the game or hidden buttons.
    lastTimeScale_ = engine_.timeScale();
    // Panels come and go: the focus follows them while keys or a gamepad are in use.
    if (keyMode_ || markShown_) refreshFocus();
}

// ---- Layout and drawing ----

namespace {
// Canvas units to screen pixels (bottom-left origin): p -> o + p * s.
struct Xf {
    // The scale is kept per axis and may be negative when an object is mirrored.
    Vec2 o{0, 0}, s{1, 1};
    Vec2 apply(Vec2 p) const { return {o.x + p.x * s.x, o.y + p.y * s.y}; }
    // Sorts the two mapped corners, so a mirrored rectangle still has a positive size. With o.x =
    // 100 and s.x = -2, a span from 10 to 30 maps to 80 and 40, giving x = 40 and w = 40.
    Rect apply(const Rect& r) const {
        Vec2 a = apply(Vec2{r.x, r.y}), b = apply(Vec2{r.right(), r.top()});
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
    }
    // The inner transform is applied first, then this one. With o = 10, s = 2 outside and o = 5, s
    // = 3 inside, the result is o = 20, s = 6.
    Xf then(const Xf& inner) const { return {apply(inner.o), {s.x * inner.s.x, s.y * inner.s.y}}; }
};

// All four edges count as inside, so a point on a shared edge lies in both neighbours and the
// order of the hit list decides between them.
bool contains(const Rect& r, Vec2 p) { return p.x >= r.x && p.x <= r.right() && p.y >= r.y && p.y <= r.top(); }

// Rectangles that do not meet give a width or height of 0, never a negative one.
Rect intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y), x1 = std::min(a.right(), b.right()),
          y1 = std::min(a.top(), b.top());
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

// Multiplies channel by channel, with 255 leaving a channel as it is: 200 under a tint of 190
// becomes 149. Alpha is multiplied too, so a tint can also fade.
Color tinted(Color c, Color t) {
    return {uint8_t(c.r * t.r / 255), uint8_t(c.g * t.g / 255), uint8_t(c.b * t.b / 255), uint8_t(c.a * t.a / 255)};
}

// The one test for whether a button may be pressed, clicked or focused. It accepts null, so the
// result of a Ref's get() can be passed straight in.
bool usable(const Button* b) { return b && b->alive() && b->isActiveAndEnabled() && b->interactable; }
}  // namespace

// What the walk hands down. Each node starts as a copy of its parent's, so a change made for one
// object reaches its descendants but not its siblings.
struct UiSystem::UiNode {
    // Children anchor against this rectangle, which stays in canvas units; xf alone turns it into
    // pixels.
    Rect rect;  // canvas units
    Xf xf;      // canvas units to pixels, with the scales of the objects above
    // A screen canvas's area (the safe area, or the screen) and the whole screen, in pixels.
    bool onScreen = false;
    Rect areaPx, screenPx;
    bool hidden = false;  // laid out and touchable, but not drawn (a hidden touch control)
    bool clipped = false;
    Rect clip;
    // Index into the screen's clip list, -1 for no clip. It is set only while drawing; hit-testing
    // uses `clip` and `clipped` instead.
    int clipIndex = -1;
    // The nearest enabled button at or above this object, so a picture deep inside a button still
    // sends its touches there.
    Button* button = nullptr;
    ScrollList* list = nullptr;
};

// Does not clear hits_: entries of canvases laid out earlier stay in the list and so lie beneath
// these. Afterwards the list counts as fresh for the input that follows.
void UiSystem::drawScreenCanvases(const std::vector<Canvas*>& canvases, const ViewMath& view) {
    emitting_ = true;
    for (Canvas* c : canvases) layoutCanvas(*c, view);
    if (covered_) drawCover();
    emitting_ = false;
    layoutFresh_ = true;
}

// Returns at once while the last layout holds. Otherwise it rebuilds hits_ and the screen
// rectangles with emitting_ off, so nothing is added to the blits or clips, and it can be called
// in the middle of input.
void UiSystem::ensureUiLayout() {
    if (layoutFresh_) return;
    hits_.clear();
    // Touch layout without drawing: world canvases below, then the screen ones.
    const ViewMath view = screen_.mainView();
    std::vector<Canvas*> world, screen;
    for (Canvas* c : canvases_.items())
        if (c->alive() && c->enabled()) (c->mode == CanvasMode::Screen ? screen : world).push_back(c);
    // The serial number settles equal layers and orders, so the sequence is fully determined. It
    // matters because hitButton searches hits_ from the end: the canvas laid out last gets the
    // touch first.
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

// Leaves layoutFresh_ alone, because one canvas does not make the hit list complete.
void UiSystem::drawCanvas(Canvas& c, const ViewMath& view) {
    emitting_ = true;
    layoutCanvas(c, view);
    emitting_ = false;
}

void UiSystem::layoutCanvas(Canvas& c, const ViewMath& view) {
    SceneObject* o = c.object();
    if (!o || !o->activeInHierarchy()) return;
    UiNode root;
    if (c.mode == CanvasMode::Screen) {
        const int width = screen_.width(), height = screen_.height();
        Rect area = c.safeArea ? Screen::safeArea() : Rect{0, 0, float(width), float(height)};
        float f = c.scaleFor(width, height, area);
        root.xf = {{0, 0}, {f, f}};
        // The area is divided by the scale so that xf brings it back to the same pixels. A safe
        // area starting at 60 pixels with f = 2 starts at 30 units, so the root need not begin at
        // 0.
        root.rect = {area.x / f, area.y / f, area.w / f, area.h / f};
        root.onScreen = true;
        root.areaPx = area;
        root.screenPx = {0, 0, float(width), float(height)};
    } else {
        Affine m = o->worldMatrix();
        Vec2 origin = view.toScreen(m.apply({0, 0}));
        // Only m.a and m.d are taken as scales, so the canvas is laid out parallel to the screen's
        // axes.
        root.xf = {origin, {m.a * view.ppu(), m.d * view.ppu()}};
        // A world canvas uses just the size and pivot of its own layout rectangle; its place comes
        // from the object. A size of 200 by 100 with a centred pivot gives {-100, -50, 200, 100},
        // which puts the pivot at the object's origin.
        LayoutRect* lr = o->get<LayoutRect>();
        Vec2 size = lr ? lr->size : Vec2{100, 100}, pivot = lr ? lr->pivot : Vec2{0.5f, 0.5f};
        root.rect = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
    }
    // Marked as root because its rectangle and scale are already worked out; placing or scaling it
    // again in layoutNode would apply them twice.
    layoutNode(o, root, true);
}

// Handles one object and then its children. Hit entries go in as list, picture, button, then the
// children's, each in front of those before it, which is the order hitButton relies on. An
// inactive object ends the walk for its whole subtree.
void UiSystem::layoutNode(SceneObject* o, const UiNode& parent, bool isRoot) {
    if (!o->alive() || !o->activeInHierarchy()) return;
    UiNode node = parent;
    LayoutRect* lr = o->get<LayoutRect>();
    // An object without an enabled layout rectangle keeps its parent's rectangle, so grouping
    // objects do not disturb the layout below them.
    if (!isRoot && lr && lr->enabled()) node.rect = lr->placeIn(parent.rect);
    Vec3 ls = o->localScale();
    if (!isRoot && (ls.x != 1 || ls.y != 1)) {
        // The object's own scale grows the element about its pivot, children with it.
        Vec2 pv = lr ? lr->pivot : Vec2{0.5f, 0.5f};
        Vec2 p{node.rect.x + pv.x * node.rect.w, node.rect.y + pv.y * node.rect.h};
        // The offset keeps the pivot in place: with the pivot at 50 and a scale of 2, the offset
        // is 50 - 100 = -50, and 50 maps to -50 + 100 = 50 again.
        node.xf = node.xf.then(Xf{{p.x - p.x * ls.x, p.y - p.y * ls.y}, {ls.x, ls.y}});
    }
    if (!isRoot && lr && lr->enabled() && lr->minSizeMm > 0) {
        // Too small on the glass: grow about the anchor, keeping the distance from it in step.
        Rect now = node.xf.apply(node.rect);
        // Measured in pixels with the scales from above and the object's own already applied, so a
        // child that its parent's growth has made large enough does not grow again.
        float side = std::min(now.w, now.h), want = lr->minSizeMm * Screen::pixelsPerMm();
        if (side > 0 && side < want) {
            // The same factor scales the size and the distance from the anchor. With the anchor at
            // 0, a control from 20 to 80 pixels that should measure 90 gets k = 1.5 and ends up
            // from 30 to 120.
            float k = want / side;
            const Rect& pr = parent.rect;
            // For a point anchor this is the point itself; for a stretched box it is the place
            // inside the box that the pivot picks.
            Vec2 a{pr.x + (lr->anchor.low.x + lr->pivot.x * (lr->anchor.high.x - lr->anchor.low.x)) * pr.w,
                   pr.y + (lr->anchor.low.y + lr->pivot.y * (lr->anchor.high.y - lr->anchor.low.y)) * pr.h};
            node.xf = node.xf.then(Xf{{a.x - a.x * k, a.y - a.y * k}, {k, k}});
        }
    }
    const Rect px = node.xf.apply(node.rect);
    const float screenH = float(screen_.height());
    // Dragging, focus movement and scrolling read this rectangle later, so it is stored whether or
    // not anything is drawn.
    if (lr) lr->screenRect_ = px;
    // Pixels per canvas unit, for font sizes, outlines, hit padding and scrolling. The sign is
    // dropped so that a mirrored object still gets positive sizes.
    const float scale = std::fabs(node.xf.s.y);

    if (Button* b = o->get<Button>(); b && b->enabled()) {
        node.button = b;
        // `hidden` stops the drawing below but not the hit entries, so the touch that brings the
        // controls back can land on one of them.
        if (b->touchControl && touchHidden_) node.hidden = true;
    }
    // The list gets an entry without a button, so a drag can start on the bare space between its
    // tiles. It carries the clip from outside, as the list's own clip applies only to its
    // children.
    if (ScrollList* s = o->get<ScrollList>(); s && s->enabled()) {
        node.list = s;
        internal::HitEntry e;
        e.rect = px;
        e.clip = node.clip;
        e.clipped = node.clipped;
        e.list = s;
        e.scale = scale;
        hits_.push_back(e);
    }

    if (Image* img = o->get<Image>(); img && img->enabled()) {
        Rect pic = px;
        if (img->bleed && node.onScreen) {
            // Edges on the safe area's edge go on to the screen's.
            auto on = [](float a, float b) { return std::fabs(a - b) < 0.5f; };
            const Rect &a = node.areaPx, &sc = node.screenPx;
            float x0 = on(pic.x, a.x) ? sc.x : pic.x, y0 = on(pic.y, a.y) ? sc.y : pic.y;
            float x1 = on(pic.right(), a.right()) ? sc.right() : pic.right();
            float y1 = on(pic.top(), a.top()) ? sc.top() : pic.top();
            pic = {x0, y0, x1 - x0, y1 - y0};
        }
        if (emitting_ && !node.hidden) {
            Color c = img->color;
            // Only the button's target image takes the tint; other pictures inside the button keep
            // their colour.
            if (node.button && node.button->targetImage() == img) {
                if (!node.button->interactable) c = tinted(c, node.button->disabledTint);
                else if (node.button->isHeld()) c = tinted(c, node.button->pressedTint);
            }
            Rect r = pic;
            // Clamped here as well as in setFillAmount, because scene data can write the field
            // directly.
            float fill = std::min(std::max(img->fillAmount, 0.f), 1.f);
            internal::Blit b;
            b.clip = node.clipIndex;
            b.color = {c.r, c.g, c.b, c.a};
            // Invisible or tiny pictures skip the drawing only; their hit entry further down is
            // still added.
            bool draw = c.a > 0 && fill > 0 && r.w >= 0.5f && r.h >= 0.5f;
            internal::Backend::Source src;
            if (draw && img->sprite) {
                if (img->preserveAspect && img->sprite->size.x > 0 && img->sprite->size.y > 0) {
                    float aspect = img->sprite->size.x / img->sprite->size.y;
                    // The largest size of the picture's shape that fits. A square picture in a 200
                    // by 100 box becomes 100 by 100, moved 50 to the right to centre it.
                    float w = std::min(r.w, r.h * aspect), h = w / aspect;
                    r = {r.x + (r.w - w) * 0.5f, r.y + (r.h - h) * 0.5f, w, h};
                }
                // A covering picture is taken at the size that covers, then cut to the rectangle.
                Rect whole = r;
                if (img->cover && !img->preserveAspect && img->sprite->size.x > 0 && img->sprite->size.y > 0) {
                    float aspect = img->sprite->size.x / img->sprite->size.y;
                    // The smallest size of the picture's shape that leaves no gap. A square
                    // picture in a 200 by 100 box becomes 200 by 200 and sticks out by 50 above
                    // and below.
                    float w = std::max(r.w, r.h * aspect), h = w / aspect;
                    whole = {r.x + (r.w - w) * 0.5f, r.y + (r.h - h) * 0.5f, w, h};
                }
                draw = screen_.backend().sprite(*img->sprite, std::max(1, int(std::lround(whole.w))),
                                        std::max(1, int(std::lround(whole.h))), src, b.color);
                // The source already carries the colour, so the blit goes white; otherwise the
                // tint would be multiplied in twice.
                if (src.tinted) b.color = {255, 255, 255, 255};
                if (draw && (whole.w > r.w + 0.5f || whole.h > r.h + 0.5f)) {
                    SDL_Rect& s = src.rect;
                    // Cuts the source in the same proportion as the overflow. For 200 rows
                    // standing for a height of 200 in a box of 100, 100 rows remain, starting 50
                    // further down.
                    int w = std::max(1, int(std::lround(float(s.w) * r.w / whole.w)));
                    int h = std::max(1, int(std::lround(float(s.h) * r.h / whole.h)));
                    s.x += (s.w - w) / 2;
                    s.y += (s.h - h) / 2;
                    s.w = w;
                    s.h = h;
                }
            }
            if (draw) {
                const bool snap = screen_.backend().software();
                // Layout counts y from the bottom and blits count it from the top: on a screen
                // 1080 high, an upper edge at 1000 becomes 80.
                float x = r.x, top = screenH - r.top(), w = r.w, h = r.h;
                if (snap) {
                    x = std::round(x);
                    top = std::round(top);
                    // A source made at exactly the size asked for is drawn at its own size, so
                    // rounding cannot stretch it by a pixel.
                    w = src.exact ? float(src.rect.w) : std::round(w);
                    h = src.exact ? float(src.rect.h) : std::round(h);
                }
                SDL_Rect s = src.rect;
                if (fill < 1) {
                    if (img->fillMethod == FillMethod::Horizontal) {
                        // Picture and source are cut by the same share, so the picture is
                        // uncovered rather than squeezed. With w = 100, a source 200 wide and a
                        // fill of 0.25, 25 pixels show 50 columns; from the end, x moves by 75 and
                        // the source by 150.
                        float shown = snap ? std::round(w * fill) : w * fill;
                        int sw = img->sprite ? int(std::lround(float(s.w) * shown / std::max(w, 1.f))) : 0;
                        if (img->fillFromEnd) {
                            x += w - shown;
                            s.x += s.w - sw;
                        }
                        s.w = sw;
                        w = shown;
                    } else {
                        float shown = snap ? std::round(h * fill) : h * fill;
                        int sh = img->sprite ? int(std::lround(float(s.h) * shown / std::max(h, 1.f))) : 0;
                        if (!img->fillFromEnd) {
                            // From the bottom: the lower rows of the picture stay.
                            top += h - shown;
                            s.y += s.h - sh;
                        }
                        s.h = sh;
                        h = shown;
                    }
                }
                b.dst = {x, top, w, h};
                // Without a sprite the source rectangle stays empty, so this case has to be tested
                // before the one that requires a source size.
                if (w > 0 && h > 0 && !img->sprite) {
                    screen_.blits().push_back(b);  // a plain filled rectangle
                } else if (w > 0 && h > 0 && s.w > 0 && s.h > 0) {
                    // The part is given relative to the source rectangle's own corner, not to the
                    // texture's.
                    const SDL_Rect part{s.x - src.rect.x, s.y - src.rect.y, s.w, s.h};
                    internal::Backend::emit(src, part, b, screen_.blits());
                }
            }
        }
        // Added even when nothing was drawn, so a fully transparent image still stops touches.
        // `inner` equals `rect` here, which means the picture has no margin.
        if (img->catchesTouches) {
            internal::HitEntry e;
            e.rect = e.inner = pic;
            e.clip = node.clip;
            e.clipped = node.clipped;
            e.button = node.button;
            e.list = node.list;
            e.scale = scale;
            hits_.push_back(e);
        }
    }
    if (Button* b = o->get<Button>(); b && b->enabled()) {
        internal::HitEntry e;
        // Padding is in canvas units: 10 units at a scale of 2 add 20 pixels on each side. `inner`
        // keeps the unpadded rectangle so that hitButton can tell the margin from the button
        // itself.
        float pad = b->hitPadding * scale;
        e.rect = {px.x - pad, px.y - pad, px.w + 2 * pad, px.h + 2 * pad};
        e.inner = px;
        e.padded = pad > 0;
        e.clip = node.clip;
        e.clipped = node.clipped;
        e.button = b;
        e.list = node.list;
        e.scale = scale;
        hits_.push_back(e);
    }
    if (TextLabel* t = o->get<TextLabel>();
        emitting_ && !node.hidden && t && t->enabled() && !t->text.empty() && t->color.a > 0) {
        // Text is rendered at its final pixel size instead of being scaled afterwards; below 2
        // pixels it is left out.
        int size = int(std::lround(t->fontSize * scale));
        int w = 0, h = 0;
        if (SDL_Texture* tex = size >= 2 ? screen_.backend().text(t->font, t->text, size, w, h) : nullptr) {
            // The alignment shares out the room left over: text 80 wide in a box of 200 starts at
            // 0, 60 or 120 for 0, 0.5 or 1.
            float left = px.x + (px.w - float(w)) * t->alignment.x;
            float bottom = px.y + (px.h - float(h)) * t->alignment.y;
            internal::Blit b;
            b.texture = tex;
            b.src = {0, 0, w, h};
            // Rounded to whole pixels, as a fractional position would blur the glyphs.
            b.dst = {std::round(left), std::round(screenH - bottom - float(h)), float(w), float(h)};
            b.color = {t->color.r, t->color.g, t->color.b, t->color.a};
            b.clip = node.clipIndex;
            // An outline that was asked for never shrinks below one pixel, however small the
            // canvas is shown.
            const int edge = t->outline > 0 ? std::max(1, int(std::lround(t->outline * scale))) : 0;
            int ow = 0, oh = 0;
            if (SDL_Texture* rim = edge > 0 && t->outlineColor.a > 0
                                       ? screen_.backend().text(t->font, t->text, size, ow, oh, edge)
                                       : nullptr) {
                // Under the text, as much larger on each side; it fades with the text.
                internal::Blit o = b;
                o.texture = rim;
                o.src = {0, 0, ow, oh};
                // Centres the larger rim on the text: with a rim 86 wide and text 80 wide it
                // starts 3 pixels further left.
                o.dst = {b.dst.x - float((ow - w) / 2), b.dst.y - float((oh - h) / 2), float(ow), float(oh)};
                const Color& c = t->outlineColor;
                o.color = {c.r, c.g, c.b, uint8_t(int(c.a) * int(t->color.a) / 255)};
                screen_.blits().push_back(o);
            }
            screen_.blits().push_back(b);
        }
    }

    // Comes after the object's own picture and text, so the clip applies to its children only. The
    // comparison with `o` matters because descendants inherit node.list and must not clip again by
    // their own rectangles.
    if (node.list && node.list->object() == o && node.list->clip) {
        // A list inside another list shows only what both viewports show.
        node.clip = node.clipped ? intersect(node.clip, px) : px;
        node.clipped = true;
        if (emitting_) {
            const Rect& c = node.clip;
            // Rounded outwards so that partly covered pixels at the border are kept: 10.4 to 99.2
            // becomes 10 to 100.
            int x0 = int(std::floor(c.x)), x1 = int(std::ceil(c.right()));
            int y0 = int(std::floor(screenH - c.top())), y1 = int(std::ceil(screenH - c.y));
            screen_.clips().push_back({x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)});
            node.clipIndex = int(screen_.clips().size()) - 1;
        }
    }
    for (SceneObject* child : o->children()) {
        // A canvas inside a canvas draws itself.
        if (Canvas* inner = child->get<Canvas>(); inner && inner->enabled()) continue;
        layoutNode(child, node, false);
    }
}

// ---- Touches and buttons ----

namespace {
// Gives 0 for a point inside, and the straight distance to the nearest edge or corner outside.
float distanceTo(const Rect& r, Vec2 p) {
    float dx = std::max({r.x - p.x, 0.f, p.x - r.right()}), dy = std::max({r.y - p.y, 0.f, p.y - r.top()});
    return std::sqrt(dx * dx + dy * dy);
}
}  // namespace

// The topmost entry under the point decides, even if it has no button or an unusable one, so what
// lies below is blocked. Callers must therefore check the result with usable(). `list` and
// `blocked` may be null.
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
                    // A point on a button's actual picture counts as distance 0 and so beats a
                    // margin. Between two margins the smaller distance wins: 5 pixels from the
                    // lower button beats 8 from the upper one, and a tie stays with the upper.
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

namespace {
// Looks at this button's entries alone, margins and inner pictures included, and ignores what lies
// on top. A finger that holds the button thus keeps it for as long as it stays within those areas.
bool overButton(const std::vector<internal::HitEntry>& hits, const Button* b, Vec2 px) {
    for (const auto& e : hits)
        if (e.button == b && contains(e.rect, px) && (!e.clipped || contains(e.clip, px))) return true;
    return false;
}
}  // namespace

// Only the first holder fires the press bindings; a second finger or key just raises the count.
void UiSystem::pressButton(Button* b) {
    if (b->holders_++ > 0) return;
    // Cleared before the calls, since a binding may move, show or hide anything and a layout it
    // asks for must be a new one.
    layoutFresh_ = false;
    std::vector<OpBinding> calls = b->onPress;  // a call may change the button
    for (const auto& c : calls) c.invoke();
}

// The last holder to let go fires the bindings, and its `click` alone decides whether a click
// follows. A null button, or one that nobody holds, is ignored.
void UiSystem::releaseButton(Button* b, bool click) {
    if (!b || b->holders_ <= 0) return;
    if (--b->holders_ > 0) return;
    layoutFresh_ = false;
    // Both lists are copied before the first call, as a release binding may change or remove the
    // button; it is not touched again after this.
    std::vector<OpBinding> release = b->onRelease, clicks = b->onClick;
    for (const auto& c : release) c.invoke();
    if (click)
        for (const auto& c : clicks) c.invoke();
}

void UiSystem::pointerDown(int64_t id, Vec2 px) {
    if (covered_) return;
    keyMode_ = false;  // touches and the mouse need no focus drawn
    if (touchHidden_) {
        touchHidden_ = false;  // the thumbs are back: so are their controls
        layoutFresh_ = false;
    }
    // The same id going down twice means its lift never arrived; the old press is ended first, so
    // its holder count is not lost when the capture is overwritten.
    if (auto old = captures_.find(id); old != captures_.end()) pointerUp(id, px);
    ensureUiLayout();
    ScrollList* list = nullptr;
    Button* b = hitButton(px, &list, nullptr);
    internal::Capture cap;
    cap.start = cap.last = px;
    cap.list = list;
    // Pixels per canvas unit for the list, used for the drag threshold and for turning finger
    // movement into content movement.
    for (const auto& e : hits_)
        if (list && e.list == list) cap.scale = e.scale;
    if (usable(b)) {
        cap.button = b;
        // Stored before the press, so that a binding which releases everything also finds this
        // finger.
        captures_[id] = cap;
        pressButton(b);
    } else {
        // A touch on no usable button is remembered too, because it may still become a drag of the
        // list.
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
    // Only vertical movement counts. A threshold of 12 units at a scale of 2 needs 24 pixels.
    if (list && !cap.dragging && std::fabs(px.y - cap.start.y) >= list->dragThreshold * cap.scale) {
        cap.dragging = true;
        // The first step is measured from where the finger landed, so the content catches up with
        // the distance covered before the drag was recognised.
        prev = cap.start;
        if (Button* b = cap.button.get()) {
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
        // Content shorter than the viewport is set against its top. Otherwise the step is clamped:
        // with a viewport from 100 to 500 and content from 0 to 600, lo is -100 and hi is 100, so
        // a drag of 150 moves it 100.
        if (ct.h <= vp.h) d = lo;
        else d = std::min(std::max(d, lo), hi);
        content->anchoredPosition.y += d / cap.scale;
        // Moves the stored rectangle along, so another move before the next layout clamps against
        // the content's new place.
        content->screenRect_.y += d;
        return;
    }
    // Sliding off gives up the button for good: returning to it with the finger still down does
    // not press it again.
    if (Button* b = cap.button.get()) {
        ensureUiLayout();
        if (!overButton(hits_, b, px)) {
            cap.button.reset();
            releaseButton(b, false);
        }
    }
}

void UiSystem::pointerUp(int64_t id, Vec2 px) {
    auto it = captures_.find(id);
    if (it == captures_.end()) return;
    // Copied and erased before any binding runs, so a binding that releases everything cannot
    // release this finger a second time.
    internal::Capture cap = it->second;
    captures_.erase(it);
    if (Button* b = cap.button.get()) {
        ensureUiLayout();
        // Judged against the layout as it is now: a button that moved away from under the finger,
        // or became unusable, is released without a click.
        bool inside = overButton(hits_, b, px) && usable(b);
        releaseButton(b, inside);
    }
}

// A key or a gamepad button held down presses every usable button bound to it;
// letting go releases the ones it pressed.
void UiSystem::bindingInput(std::vector<std::pair<int, Ref<Button>>>& holds, int code, bool down,
                                bool (*bound)(const Button&, int)) {
    // Each pressed button is stored with its code, so letting go reaches the ones that were
    // pressed, not whichever are bound and usable by then. With a scope shown, only buttons inside
    // it respond.
    if (down) {
        FocusScope* scope = currentScope();
        for (Button* b : engine_.findObjectsOfType<Button>())
            if (bound(*b, code) && usable(b) && (!scope || b->object()->isDescendantOf(scope->object()))) {
                holds.emplace_back(code, b);
                pressButton(b);
            }
        return;
    }
    // Works from a copy and removes the entries first, because the bindings called below may
    // themselves change the holds.
    auto held = holds;
    holds.erase(std::remove_if(holds.begin(), holds.end(), [code](const auto& h) { return h.first == code; }),
                holds.end());
    for (auto& [c, ref] : held)
        if (c == code) releaseButton(ref.get(), usable(ref.get()));
}

void UiSystem::keyChanged(int scancode, bool down) {
    // 0 is the value of a button without a key, so letting it through would press all of those.
    // The gamepad version excludes -1 for the same reason.
    if (scancode <= 0 || covered_) return;
    // Using a key hides the touch controls until pointerDown brings them back.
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
    // With a focus scope shown, these keys belong to it. Without one, navigate returns false and
    // they reach the buttons bound to them, so the arrows can also steer the game.
    if (nav != Nav::None && navigate(nav, down)) return;
    bindingInput(keyHolds_, scancode, down, [](const Button& b, int c) { return b.key.scancode == c; });
}

void UiSystem::padButtonChanged(int button, bool down) {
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
    // The d-pad, A and B likewise go to the scope first and serve as ordinary bindings only when
    // none is shown.
    if (nav != Nav::None && navigate(nav, down)) return;
    bindingInput(padHolds_, button, down, [](const Button& b, int c) { return b.gamepad.button == c; });
}

// ---- Focus ----

FocusScope* UiSystem::currentScope() const {
    // The scope with the highest shownAt_ wins, and the result is null when there is none.
    FocusScope* best = nullptr;
    for (FocusScope* s : engine_.findObjectsOfType<FocusScope>())
        if (!best || s->shownAt_ > best->shownAt_) best = s;
    return best;
}

// Reads the stored screen rectangles and leaves out buttons with no width, so callers bring the
// layout up to date first.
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
    // Centres within one pixel of height count as the same row, so rounding cannot upset the order
    // from left to right.
    if (std::fabs(ca.y - cb.y) > 1) return ca.y > cb.y;
    return ca.x < cb.x;
}

// The gap between two spans of one axis; 0 where they overlap.
float gapBetween(float lo0, float hi0, float lo1, float hi1) { return std::max(0.f, std::max(lo0, lo1) - std::min(hi0, hi1)); }

// The search starts at the button's own object and goes upwards, passing over disabled lists.
ScrollList* listAround(const Button* b) {
    for (SceneObject* o = b->object(); o; o = o->parent())
        if (ScrollList* s = o->get<ScrollList>(); s && s->enabled()) return s;
    return nullptr;
}

// A tile of a scroll list that the list shows now, at least in part.
bool shownByItsList(const Button* b) {
    ScrollList* list = listAround(b);
    LayoutRect* view = list && list->object() ? list->object()->get<LayoutRect>() : nullptr;
    // A button outside any list, or in one without a layout rectangle, counts as shown.
    if (!view) return true;
    Rect v = view->screenRect(), r = rectOf(b);
    return r.right() > v.x && r.x < v.right() && r.top() > v.y && r.y < v.top();
}
}  // namespace

// Brings the focus in line with what is shown: follows the current scope, replaces a focus that is
// no longer usable, then moves the mark. Repeating it with nothing changed alters nothing.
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
            // Last resort, when neither a successor nor `first` is usable: the first button in
            // reading order among those visible.
            for (Button* b : focusable(*scope))
                if (shownByItsList(b) && (!pick || readsBefore(rectOf(b), rectOf(pick)))) pick = b;
        }
        focus_ = pick;
    }
    if (!scope) focus_.reset();
    // Remembered while the button still has a rectangle, since successor needs the place after the
    // button is gone. An empty rectangle does not overwrite it.
    if (Button* f = focus_.get(); f && rectOf(f).w > 0) focusRect_ = rectOf(f);
    // The focus is kept in touch play too, but its mark shows only while keys or a gamepad are in
    // use.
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
        // Compares straight distances between centres, with no preferred direction; at equal
        // distance the one found first stays.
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
    // Setting the scope as well keeps refreshFocus from seeing a new scope and dropping the focus
    // just given. The mark itself moves at that next refresh.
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
        // How far the centre lies in the wanted direction; negative means behind. The limit of one
        // pixel below keeps out buttons that are level with this one.
        const float along = d.x * dir.x + d.y * dir.y;
        if (along <= 1) continue;
        const float gap = sideways ? gapBetween(r0.y, r0.top(), r.y, r.top()) : gapBetween(r0.x, r0.right(), r.x, r.right());
        const float askew = std::fabs(sideways ? d.y : d.x);
        if (gap > 0 && askew > 2 * along) continue;
        // Going right, a button 40 away with a gap of 10 costs 40 + 100 = 140 and loses to one 100
        // away in the same row. Going up, the same figures give 40 + 20 = 60, and it wins.
        const float cost = along + (sideways ? 10 : 2) * gap;
        bool better = !best || cost < bestCost - 0.5f;
        // Costs within half a pixel count as equal, so rounding does not decide between buttons
        // that look equally near.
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
    // A positive step moves the content up. With a viewport starting at 100, a tile whose bottom
    // is at 40 needs 60; the same limits as in a finger's drag then apply.
    if (at.y < vp.y) d = vp.y - at.y;
    else if (at.top() > vp.top()) d = vp.top() - at.top();
    if (d == 0) return;
    float lo = vp.top() - ct.top(), hi = vp.y - ct.y;
    d = ct.h <= vp.h ? lo : std::min(std::max(d, lo), hi);
    content->anchoredPosition.y += d / scale;
    // The stored rectangles are not adjusted here, so the layout has to be redone before anything
    // reads them again.
    layoutFresh_ = false;
}

// Returns whether the scope took the input. While one is shown it takes all of these keys, even if
// the focus cannot move, so that they do not reach the game.
bool UiSystem::navigate(Nav nav, bool down) {
    FocusScope* scope = currentScope();
    if (!scope) return false;
    keyMode_ = true;
    // Makes sure there is a usable focus to move from or press, for instance right after a panel
    // has opened. The second call below moves the mark to the new button.
    refreshFocus();
    switch (nav) {
        case Nav::Left:
        case Nav::Right:
        case Nav::Up:
        case Nav::Down:
            if (down) {
                Vec2 dir = nav == Nav::Left ? Vec2{-1, 0} : nav == Nav::Right ? Vec2{1, 0} : nav == Nav::Up ? Vec2{0, 1} : Vec2{0, -1};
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
                // One slot serves both choosing and going back, so a button still held through it
                // is let go without a click first.
                if (Button* old = navHeld_.get()) releaseButton(old, false);
                navHeld_ = b;
                pressButton(b);
            } else if (Button* b = navHeld_.get()) {
                // Emptied before the release, so that a binding cannot release the same hold
                // again. The click comes on letting go, as with a finger.
                navHeld_.reset();
                releaseButton(b, usable(b));
            }
            return true;
        }
        case Nav::None: break;
    }
    return false;
}

// Collects the buttons, empties the stores and only then releases, because the bindings may run
// code that uses those stores. A button held by a finger and a key is listed twice: its count goes
// from 2 to 1 to 0 and the release fires once.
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
                // A button that no longer exists gives null, so its entry is erased and there is
                // nothing to release.
                if (b) lost.push_back(b);
                it = holds.erase(it);
            } else {
                ++it;
            }
        }
    };
    sweep(keyHolds_);
    sweep(padHolds_);
    // Released after both sweeps, since bindings could change the stores while they are being
    // walked.
    for (Button* b : lost) releaseButton(b, false);
}

}  // namespace rd

// ---- The upright screen's cover ----

namespace rd {

// project.json "presentation": { "portraitCover": { "sprite": "...", "color": ..., "text": "..." } }.
const UiSystem::Cover& UiSystem::cover() {
    if (cover_.read) return cover_;
    // Set before parsing, so faulty data is read and logged once and not again on each call.
    cover_.read = true;
    const Value* sec = engine_.project().section("presentation");
    const Value* v = sec && sec->isObject() ? sec->member("portraitCover") : nullptr;
    // Without the section `on` stays false, and the cover never appears.
    if (!v || v->isNull()) return cover_;
    LoadContext ctx(engine_.registry(), &engine_.assets());
    ctx.file = "project.json";
    if (!v->isObject()) {
        ctx.error(v->path, "expected { \"sprite\": name, \"color\": colour, \"text\": words }");
    } else {
        for (const auto& [k, m] : v->members) {
            if (k == "sprite") FieldCodec<const Sprite*>::read(m, cover_.sprite, ctx);
            else if (k == "color") FieldCodec<Color>::read(m, cover_.color, ctx);
            else if (k == "text") FieldCodec<std::string>::read(m, cover_.text, ctx);
            else ctx.error(m.path, "unknown key '" + k + "' of the portrait cover (sprite, color, text)");
        }
        if (!cover_.sprite && ctx.ok()) ctx.error(v->path, "the portrait cover needs a \"sprite\"");
    }
    cover_.errors = ctx.errors();
    for (const auto& e : cover_.errors) Log::line(e);
    // Set even when there were errors; drawCover then shows what could be read.
    cover_.on = true;
    return cover_;
}

// Reports the errors kept from the single read, which this call triggers if it has not happened
// yet.
void UiSystem::checkData(std::vector<std::string>& errors) {
    for (const auto& e : cover().errors) errors.push_back(e);
}

void UiSystem::updateCover() {
    // A square screen does not count as upright.
    const bool upright = cover().on && screen_.height() > screen_.width();
    // Acting only on a change keeps the calls of holdTime in pairs, one hold and one release per
    // turn of the screen.
    if (upright == covered_) return;
    covered_ = upright;
    // The world waits for the phone to turn; whatever the game set meanwhile
    // (its own pause) holds once it does.
    engine_.holdTime(upright);
    // While covered, new touches and all key and gamepad changes are ignored, lifts of keys
    // included, so a button still held now could stay held.
    if (upright) releaseAll();
    layoutFresh_ = false;
}

// Runs after the screen canvases have been laid out, so its blits lie over theirs.
void UiSystem::drawCover() {
    const float w = float(screen_.width()), h = float(screen_.height());
    internal::Blit back;
    back.dst = {0, 0, w, h};
    back.color = {cover_.color.r, cover_.color.g, cover_.color.b, cover_.color.a};
    screen_.blits().push_back(back);
    // The picture across most of the width, a little above the middle; the words under it.
    float pw = 0, ph = 0;
    if (const Sprite* s = cover_.sprite; s && s->size.x > 0 && s->size.y > 0) {
        // Limited by width and by height: on a 1080 by 1920 screen a square picture gets the
        // smaller of 669.6 and 864.
        pw = std::min(w * 0.62f, h * 0.45f * s->size.x / s->size.y);
        ph = pw * s->size.y / s->size.x;
        internal::Backend::Source src;
        if (screen_.backend().sprite(*s, std::max(1, int(std::lround(pw))), std::max(1, int(std::lround(ph))), src)) {
            internal::Blit b;
            b.texture = src.texture;
            b.opaque = src.opaque;
            b.src = src.rect;
            float bw = src.exact ? float(src.rect.w) : pw, bh = src.exact ? float(src.rect.h) : ph;
            // Blits count from the top, so the picture's centre sits 42% of the way down.
            b.dst = {std::round((w - bw) * 0.5f), std::round(h * 0.42f - bh * 0.5f), bw, bh};
            screen_.blits().push_back(b);
        }
    }
    if (!cover_.text.empty()) {
        // Sized by the shorter side: 1080 gives 75.6, rounded to 76.
        int size = std::max(2, int(std::lround(std::min(w, h) * 0.07f))), tw = 0, th = 0;
        if (SDL_Texture* tex = screen_.backend().text(nullptr, cover_.text, size, tw, th)) {
            internal::Blit b;
            b.texture = tex;
            b.src = {0, 0, tw, th};
            // Starts 0.6 of the text size below the picture. Without a picture ph is 0, and the
            // words begin just under the 42% line.
            b.dst = {std::round((w - float(tw)) * 0.5f), std::round(h * 0.42f + ph * 0.5f + float(size) * 0.6f),
                     float(tw), float(th)};
            screen_.blits().push_back(b);
        }
    }
}

}  // namespace rd
