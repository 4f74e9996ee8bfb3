#include "platform/internal/render.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/animation.h"
#include "platform/app_options.h"
#include "platform/internal/page_work.h"
#include "platform/internal/render_internal.h"
#include "platform/internal/ui_system.h"
#include "platform/log.h"
#include "platform/particles.h"
#include "platform/sprite.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace rd {

namespace {
RenderSystem* gCurrent = nullptr;
// How long a live frame may wait for the pictures it draws for the first time.
constexpr double kFrameWait = 0.25;
// Pictures this large are made ahead of their animation frame.
constexpr int64_t kAheadPixels = 256 * 256;
// How far off the screen a picture's edges may lie and still be drawn: well
// inside the whole pixels of an int.
constexpr float kMaxBlitPixels = float(1 << 28);
// SDL's software renderer stretches a picture that crosses the screen's edge
// through a surface of its whole drawn size: past this many screens of it, the
// picture is not drawn rather than made at gigabytes.
constexpr double kMaxSoftwareScreens = 16;
bool drawable(const internal::Blit& b, bool software, int width, int height) {
    auto within = [](float v) { return std::fabs(v) <= kMaxBlitPixels; };  // false for NaN
    if (!within(b.dst.x) || !within(b.dst.y) || !within(b.dst.x + b.dst.w) || !within(b.dst.y + b.dst.h)) return false;
    return !software || double(b.dst.w) * double(b.dst.h) <= kMaxSoftwareScreens * double(width) * double(height);
}
}  // namespace

struct RenderSystem::Item {
    int layer = 0;
    int order = 0;
    uint64_t seq = 0;
    WorldDrawable* d = nullptr;
    Affine m;
};

// ---- The system ----

RenderSystem::RenderSystem(Engine& engine, const AppOptions& options) : engine_(engine) {
    gCurrent = this;
    width_ = options.width;
    height_ = options.height;
    atlas_ = std::make_unique<internal::AtlasIndex>();
    backend_ = std::make_unique<internal::Backend>(engine.assets(), *atlas_);
    readInsets(engine.project(), insets_, nullptr);
    backend_->setScreen(width_, height_);
}

// project.json "presentation": { "safeAreaInsets": [left, right, top, bottom] } in pixels,
// for platforms that know their screen's cut-outs ahead of time. Insets that
// are not whole pixels of a screen leave the platform's own (and fail the check).
bool RenderSystem::readInsets(const ProjectConfig& project, Screen::Insets& out, std::vector<std::string>* errors) {
    const Value* sec = project.section("presentation");
    const Value* s = sec && sec->isObject() ? sec->member("safeAreaInsets") : nullptr;
    if (!s) return true;
    auto side = [](const Value& v) {
        return v.isNumber() && v.integral && v.number >= 0 && v.number <= kMaxInsetPixels;
    };
    if (!s->isArray() || s->items.size() != 4 || !side(s->items[0]) || !side(s->items[1]) || !side(s->items[2]) ||
        !side(s->items[3])) {
        if (errors)
            errors->push_back("project.json: " + s->path +
                              ": expected [left, right, top, bottom], whole pixels from 0 to " +
                              std::to_string(kMaxInsetPixels));
        return false;
    }
    out = {int(s->items[0].number), int(s->items[1].number), int(s->items[2].number), int(s->items[3].number)};
    return true;
}

void RenderSystem::checkData(std::vector<std::string>& errors) {
    Screen::Insets insets;
    readInsets(engine_.project(), insets, &errors);
}

RenderSystem::~RenderSystem() {
    drawables_.release();
    backend_->detach();
    if (offscreenRenderer_) SDL_DestroyRenderer(offscreenRenderer_);
    if (offscreen_) SDL_FreeSurface(offscreen_);
    window_.reset();
    if (gCurrent == this) gCurrent = nullptr;
}

RenderSystem* RenderSystem::current() { return gCurrent; }

internal::AtlasIndex& RenderSystem::atlas() { return *atlas_; }

const std::vector<internal::Blit>& RenderSystem::lastBlits() const { return blits_; }
const std::vector<SDL_Rect>& RenderSystem::lastClips() const { return clips_; }

void RenderSystem::setScreenSize(int w, int h) {
    if (w < 1 || h < 1) return;
    width_ = w;
    height_ = h;
    backend_->setScreen(w, h);
    layoutStale();
}

void RenderSystem::layoutStale() {
    if (ui_) ui_->layoutStale();
}

void RenderSystem::add(WorldDrawable* d) {
    drawables_.add(d, this);
    // A large picture that starts to show (a new scene's background) is asked
    // for at once, so that it is made while the rest of the scene is built.
    if (auto* sr = dynamic_cast<SpriteRenderer*>(d); sr && sr->sprite) prepare(*sr, *sr->sprite, kAheadPixels);
}

void RenderSystem::remove(WorldDrawable* d) { drawables_.remove(d, this); }

Camera* RenderSystem::mainCamera() {
    Camera* c = mainCamera_.get();
    if (c && c->enabled() && c->object() && c->object()->activeInHierarchy() && c->object()->compareTag(kMainCameraTag))
        return c;
    mainCamera_.reset();
    SceneObject* o = engine_.findWithTag(kMainCameraTag);
    if (!o) return nullptr;
    c = o->get<Camera>();
    if (!c) c = engine_.addComponent<Camera>(o);
    mainCamera_ = c;
    return c;
}

ViewMath RenderSystem::mainView() {
    Camera* c = mainCamera();
    return {c ? c->center() : Vec2{}, width_, height_};
}

void RenderSystem::sceneUnloaded() {
    mainCamera_.reset();
    backend_->sceneChanged();
}

// ---- Drawing phase ----

SDL_Renderer* RenderSystem::targetRenderer() const {
    if (window_ && window_->renderer) return window_->renderer;
    return offscreenRenderer_;
}

void RenderSystem::draw() {
    refreshScreenSize();
    if (!drawPixels_) {
        ViewMath view = mainView();
        Camera* cam = mainCamera();
        collectWorld(view, cam ? cam->cullingMask : -1, false);
        layoutStale();
        return;
    }
    // A minimised window shows nothing: keep the bookkeeping, skip the pixels.
    if (window_ && window_->window &&
        (SDL_GetWindowFlags(window_->window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) {
        ViewMath view = mainView();
        Camera* cam = mainCamera();
        collectWorld(view, cam ? cam->cullingMask : -1, false);
        layoutStale();
        return;
    }
    drawFrame(true);
}

void RenderSystem::drawFrame(bool present) {
    SDL_Renderer* target = targetRenderer();
    const bool raster = target != nullptr;
    if (raster) backend_->attach(target, softwareRendering() || !window_);
    ViewMath view = mainView();
    Camera* cam = mainCamera();
    const int mask = cam ? cam->cullingMask : -1;
    blits_.clear();
    clips_.clear();
    if (ui_) ui_->beginFrame();
    collectWorld(view, mask, raster);
    if (!raster) {
        layoutStale();
        return;
    }
    std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        return a.seq < b.seq;
    });
    auto emitAll = [&] {
        blits_.clear();
        clips_.clear();
        if (ui_) ui_->beginFrame();
        for (const Item& it : items_) emitItem(it, view);
        if (ui_) ui_->drawScreenCanvases(screenCanvases_, view);
        if (overlay_) overlay_();
    };
    emitAll();
    backend_->laidOut();
    if (backend_->missing()) {
        // Pictures drawn for the first time are being made: wait for them where
        // the platform can, so a new scene shows whole; where it cannot, the
        // screen keeps its last picture until they are there.
        if (backend_->settle(kFrameWait)) emitAll();
        else if (!internal::PageWork::canWait()) {
            backend_->endFrame();
            return;
        }
    }

    // A picture placed or stretched past any screen (a scale on a scale) would
    // overflow the whole pixels the renderer works in: not drawn.
    const bool software = backend_->software();
    blits_.erase(std::remove_if(blits_.begin(), blits_.end(),
                                [&](const internal::Blit& b) { return !drawable(b, software, width_, height_); }),
                 blits_.end());
    Color bg = cam ? cam->background : Color{0, 0, 0, 255};
    SDL_RenderSetClipRect(target, nullptr);
    if (window_ && target == window_->renderer) {
        // A held screen is fitted into the window; the bars beside it are cleared each frame.
        SDL_RenderSetLogicalSize(target, screenHeld_ ? width_ : 0, screenHeld_ ? height_ : 0);
        if (screenHeld_) {
            SDL_SetRenderDrawBlendMode(target, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(target, 0, 0, 0, 255);
            SDL_RenderClear(target);
        }
    }
    // A solid picture over the whole screen first (the backgrounds) makes clearing it needless.
    if (!coveredBySolid()) {
        SDL_SetRenderDrawBlendMode(target, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(target, bg.r, bg.g, bg.b, 255);
        SDL_RenderClear(target);
    }
    internal::executeBlits(target, blits_, clips_, backend_->software());
    if (present && window_) {
        SDL_RenderPresent(target);
        // The start-up benchmark watches for this line.
        if (presented_++ == 0) {
            char line[64];
            std::snprintf(line, sizeof line, "first frame presented after %.3f s", Time::realtime());
            Log::line(line);
        }
    } else {
        SDL_RenderFlush(target);
    }
    backend_->endFrame();
}

bool RenderSystem::coveredBySolid() const {
    for (const internal::Blit& b : blits_) {
        if (!b.texture) return false;
        if (b.clip >= 0 || b.angle != 0 || b.color.a != 255) return false;
        if (b.opaque && b.dst.x <= 0 && b.dst.y <= 0 && b.dst.x + b.dst.w >= float(width_) &&
            b.dst.y + b.dst.h >= float(height_))
            return true;
        // Anything else drawn first needs what is under it.
        return false;
    }
    return false;
}

void RenderSystem::collectWorld(const ViewMath& view, int mask, bool raster) {
    items_.clear();
    screenCanvases_.clear();
    auto layerOk = [mask](const SceneObject* o) {
        int l = o->layer();
        return l >= 0 && l < 32 && ((mask >> l) & 1) != 0;
    };
    for (WorldDrawable* d : drawables_.items()) {
        SceneObject* o = d->object();
        if (!d->alive() || !d->enabled() || !o) {
            d->visible_ = false;
            continue;
        }
        bool vis = false;
        Affine m = o->worldMatrix();
        if (auto* sr = dynamic_cast<SpriteRenderer*>(d)) {
            vis = sr->sprite && view.inView(internal::worldBox(m, sr->localBox()));
            // A layer the camera hides for a moment (the backgrounds during a
            // map change) shows again: its pictures are kept ready meanwhile.
            if (vis && !layerOk(o)) {
                vis = false;
                if (raster) prepare(*sr, *sr->sprite);
            }
        } else if (auto* pe = dynamic_cast<ParticleEmitter*>(d)) {
            if (pe->sprite && layerOk(o)) {
                Rect box = pe->sprite->localBox();
                for (const auto& p : pe->particles()) {
                    Rect b{p.position.x + box.x * p.size, p.position.y + box.y * p.size, box.w * p.size,
                           box.h * p.size};
                    if (view.inView(b)) {
                        vis = true;
                        break;
                    }
                }
            }
        } else if (auto* wt = dynamic_cast<WorldText*>(d)) {
            if (!wt->text.empty() && layerOk(o)) {
                Vec3 s = o->lossyScale();
                float h = wt->size * std::fabs(s.y),
                      w = h * 0.55f * float(wt->text.size()) * std::fabs(s.x) / std::max(std::fabs(s.y), 1e-6f);
                Vec3 p = o->position();
                vis = view.inView({p.x - wt->alignment.x * w, p.y - wt->alignment.y * h, w, h});
            }
        } else if (auto* c = dynamic_cast<Canvas*>(d)) {
            if (c->mode == CanvasMode::Screen) {
                d->visible_ = true;
                screenCanvases_.push_back(c);
                continue;
            }
            if (layerOk(o)) {
                LayoutRect* lr = o->get<LayoutRect>();
                Vec2 size = lr ? lr->size : Vec2{100, 100}, pivot = lr ? lr->pivot : Vec2{0.5f, 0.5f};
                vis = view.inView(internal::worldBox(m, {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y}));
            }
        }
        d->visible_ = vis;
        if (raster && vis) items_.push_back({d->sortingLayer.index, d->sortingOrder, d->id().serial, d, m});
    }
    std::sort(screenCanvases_.begin(), screenCanvases_.end(), [](const Canvas* a, const Canvas* b) {
        if (a->sortingLayer.index != b->sortingLayer.index) return a->sortingLayer.index < b->sortingLayer.index;
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return a->id().serial < b->id().serial;
    });
}

void RenderSystem::emitItem(const Item& it, const ViewMath& view) {
    if (auto* sr = dynamic_cast<SpriteRenderer*>(it.d)) {
        Vec2 offset = sr->material ? sr->material->mainOffset() : Vec2{};
        emitSprite(*sr->sprite, it.m, sr->color, sr->flipX, sr->flipY,
                   sr->drawMode == DrawMode::Tiled ? std::max(sr->tiles, 0.0f) : 0.0f, offset, view, sr);
    } else if (auto* pe = dynamic_cast<ParticleEmitter*>(it.d)) {
        emitParticles(*pe, view);
    } else if (auto* wt = dynamic_cast<WorldText*>(it.d)) {
        emitWorldText(*wt, view);
    } else if (auto* c = dynamic_cast<Canvas*>(it.d)) {
        if (ui_) ui_->drawCanvas(*c, view);
    }
}

namespace {

// A stretch of texels along one axis of a sprite, repeated and shifted by the
// texture offset: where each piece comes from in the picture and where it goes.
struct Piece {
    float t0, t1;  // texels in the picture
    float d0, d1;  // texels from the start of the drawn strip
};

void pieces(float start, float end, int period, bool integral, std::vector<Piece>& out) {
    out.clear();
    if (period <= 0) return;
    if (integral) {
        start = std::round(start);
        end = std::round(end);
    }
    float p = float(period);
    // Start inside the first repetition so big offsets keep their precision.
    float shift = std::floor(start / p) * p;
    float pos = start - shift, stop = end - shift;
    while (pos < stop - 1e-3f) {
        float k = std::floor(pos / p + 1e-6f);
        float next = std::min(stop, (k + 1) * p);
        if (next - pos > 1e-3f)
            out.push_back({pos - k * p, next - k * p, pos - (start - shift), next - (start - shift)});
        pos = next;
    }
}

// Tiled: `tiles` copies side by side at scale 1, more as the object is stretched.
Rect tiledBox(const Sprite& s, float tiles) {
    Rect lb = s.localBox();
    if (tiles > 0) {
        lb.w = s.size.x * tiles;
        lb.x = -s.pivot.x * lb.w;
    }
    return lb;
}

// The picture a sprite is drawn with, in screen pixels: one tile of a tiled
// strip (repeated `repeat` times), else the whole sprite.
struct PictureSize {
    float w, h, repeat;
    int pixelsW() const { return std::max(1, int(std::lround(w))); }
    int pixelsH() const { return std::max(1, int(std::lround(h))); }
};
PictureSize pictureSize(const Rect& box, float sx, float sy, float tiles, float ppu) {
    const float repeat = tiles > 0 && tiles * sx > 1.0f ? tiles * sx : 1.0f;
    return {box.w * ppu * sx / repeat, box.h * ppu * sy, repeat};
}

}  // namespace

bool RenderSystem::partOnScreen(const SpriteRenderer* from, const Sprite& s, float centreX, float centreY, float w,
                                float h, SDL_Rect& part) {
    // Only what the camera carries stays where it is on screen (a moving
    // picture would want a new part every frame), and only a large picture is worth it.
    Camera* cam = mainCamera();
    SceneObject* o = from ? from->object() : nullptr;
    if (!cam || !o || !cam->object() || !o->isDescendantOf(cam->object()) || !backend_->software()) return false;
    int pw = 0, ph = 0;
    backend_->pictureSize(s, std::max(1, int(std::lround(w))), std::max(1, int(std::lround(h))), pw, ph);
    if (int64_t(pw) * ph < kAheadPixels) return false;
    // Where it lands, as emitSprite places it: an exact copy at its own size.
    const bool exact = pw != std::max(1, int(std::lround(w))) || ph != std::max(1, int(std::lround(h)));
    const float quadW = exact ? float(pw) : w, quadH = exact ? float(ph) : h;
    const int left = int(std::round(centreX - quadW * 0.5f)), top = int(std::round(centreY - quadH * 0.5f));
    // The screen's part of it, out to whole tiles of the picture.
    constexpr int kTile = internal::PreparedPicture::kTile;
    int x0 = std::max(0, -left), y0 = std::max(0, -top);
    int x1 = std::min(pw, width_ - left), y1 = std::min(ph, height_ - top);
    if (x0 >= x1 || y0 >= y1) return false;
    x0 = x0 / kTile * kTile;
    y0 = y0 / kTile * kTile;
    x1 = std::min(pw, (x1 + kTile - 1) / kTile * kTile);
    y1 = std::min(ph, (y1 + kTile - 1) / kTile * kTile);
    // A picture that little of lies off screen is made whole.
    if (int64_t(x1 - x0) * (y1 - y0) * 8 > int64_t(pw) * ph * 7) return false;
    part = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

void RenderSystem::prepare(const SpriteRenderer& r, const Sprite& s, int64_t minPixels) {
    SceneObject* o = r.object();
    if (!o || !backend_) return;
    const Affine m = o->worldMatrix();
    const float sx = Vec2{m.a, m.b}.length(), sy = Vec2{m.c, m.d}.length();
    if (sx < 1e-6f || sy < 1e-6f) return;
    const float tiles = r.drawMode == DrawMode::Tiled ? std::max(r.tiles, 0.0f) : 0.0f;
    const Rect lb = tiledBox(s, tiles);
    const ViewMath view = mainView();
    const PictureSize size = pictureSize(lb, sx, sy, tiles, view.ppu());
    if (int64_t(size.pixelsW()) * size.pixelsH() < minPixels) return;
    // The part emitSprite would draw it with.
    SDL_Rect part{};
    bool hasPart = false;
    const bool mirrored = m.a * m.d - m.b * m.c < 0;
    const Vec2 offset = r.material ? r.material->mainOffset() : Vec2{};
    if (tiles == 0 && !r.flipX && !r.flipY && !mirrored && std::fabs(std::atan2(m.b, m.a)) < 0.01f * kDegToRad &&
        offset.x == 0 && offset.y == 0) {
        const Vec2 centre = view.toScreen(m.apply({lb.x + lb.w * 0.5f, lb.y + lb.h * 0.5f}));
        hasPart = partOnScreen(&r, s, centre.x, float(height_) - centre.y, size.w, size.h, part);
    }
    backend_->prefetch(s, size.pixelsW(), size.pixelsH(), {r.color.r, r.color.g, r.color.b, r.color.a},
                       hasPart ? &part : nullptr);
}

void RenderSystem::emitSprite(const Sprite& s, const Affine& m, Color color, bool flipX, bool flipY, float tiles,
                              Vec2 offset, const ViewMath& view, const SpriteRenderer* from) {
    if (color.a == 0) return;
    const float ppu = view.ppu();
    Vec2 ax{m.a, m.b}, ay{m.c, m.d};
    float sx = ax.length(), sy = ay.length();
    if (sx < 1e-6f || sy < 1e-6f) return;
    if (m.a * m.d - m.b * m.c < 0) {
        // Mirrored: the same as a flip along the sprite's own x.
        ax = ax * -1.0f;
        flipX = !flipX;
    }
    float angle = std::atan2(ax.y, ax.x) / kDegToRad;
    if (std::fabs(angle) < 0.01f) angle = 0;
    const Rect lb = tiledBox(s, tiles);
    const Vec2 centre = view.toScreen(m.apply({lb.x + lb.w * 0.5f, lb.y + lb.h * 0.5f}));
    const PictureSize size = pictureSize(lb, sx, sy, tiles, ppu);
    const float repeat = size.repeat;
    float tileW = size.w, tileH = size.h;
    const int pictureW = size.pixelsW(), pictureH = size.pixelsH();
    // A large picture the camera carries past the screen's edges (a background
    // wider than the screen) is made and drawn only for its part on screen.
    SDL_Rect part{};
    const bool hasPart = tiles == 0 && angle == 0 && !flipX && !flipY && offset.x == 0 && offset.y == 0 &&
                         partOnScreen(from, s, centre.x, float(height_) - centre.y, size.w, size.h, part);
    internal::Backend::Source src;
    const bool drawn = backend_->sprite(s, pictureW, pictureH, src, {color.r, color.g, color.b, color.a},
                                        hasPart ? &part : nullptr, !(from && from->showWhenReady));
    // A large animated picture (a full-screen effect) takes longer to make than
    // a frame lasts: the animation's next one is made while this one shows.
    if (from && int64_t(pictureW) * pictureH >= kAheadPixels)
        if (SceneObject* o = from->object())
            if (Animator* a = o->get<Animator>())
                if (const Sprite* next = a->upcomingSprite(); next && next != &s && next->size == s.size)
                    backend_->prefetch(*next, pictureW, pictureH, {color.r, color.g, color.b, color.a},
                                       hasPart ? &part : nullptr);
    if (!drawn) return;
    if (src.tinted) color = Color{255, 255, 255, 255};
    // The whole picture's size; the source may hold only a part of it.
    const int picW = src.whole.x > 0 ? src.whole.x : src.rect.w, picH = src.whole.y > 0 ? src.whole.y : src.rect.h;
    const SDL_Rect held{src.origin.x, src.origin.y, src.rect.w, src.rect.h};
    const bool partly = held.x != 0 || held.y != 0 || held.w != picW || held.h != picH;
    if (src.exact) {
        tileW = float(picW);
        tileH = float(picH);
    }
    const float kx = tileW / float(picW), ky = tileH / float(picH);
    const bool snap = backend_->software() && angle == 0;

    static std::vector<Piece> xs, ys;
    // A tiled strip keeps its true length, so that pieces laid end to end meet
    // even when a tile had to be rounded to whole pixels.
    const float strip = tiles > 0 && src.exact ? lb.w * ppu * sx : repeat * float(picW);
    pieces(offset.x * float(picW), offset.x * float(picW) + strip, picW, src.exact, xs);
    pieces(offset.y * float(picH), (offset.y + 1) * float(picH), picH, src.exact, ys);
    if (xs.empty() || ys.empty()) return;
    const float quadW = xs.back().d1 * kx, quadH = ys.back().d1 * ky;
    const float cx = centre.x, cy = float(height_) - centre.y;
    float left = cx - quadW * 0.5f, top = cy - quadH * 0.5f;
    if (snap) {
        left = std::round(left);
        top = std::round(top);
        if (left + quadW < 0 || top + quadH < 0 || left > float(width_) || top > float(height_)) return;
    }
    int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
    const float texH = float(picH);
    for (const Piece& px : xs)
        for (const Piece& py : ys) {
            internal::Blit b;
            int sx0 = int(std::lround(px.t0)), sx1 = int(std::lround(px.t1));
            // Picture rows count from the top; the strip's v counts from the bottom.
            int sy0 = int(std::lround(texH - py.t1)), sy1 = int(std::lround(texH - py.t0));
            const SDL_Rect piece{sx0, sy0, sx1 - sx0, sy1 - sy0};
            if (piece.w <= 0 || piece.h <= 0) continue;
            float dx0 = px.d0 * kx, dx1 = px.d1 * kx;
            float dy0 = (ys.back().d1 - py.d1) * ky, dy1 = (ys.back().d1 - py.d0) * ky;
            if (flipX) {
                float a = quadW - dx1, c = quadW - dx0;
                dx0 = a;
                dx1 = c;
            }
            if (flipY) {
                float a = quadH - dy1, c = quadH - dy0;
                dy0 = a;
                dy1 = c;
            }
            b.dst = {left + dx0, top + dy0, dx1 - dx0, dy1 - dy0};
            if (snap && !src.exact) {
                b.dst = {std::round(b.dst.x), std::round(b.dst.y), std::round(dx1 + left) - std::round(dx0 + left),
                         std::round(dy1 + top) - std::round(dy0 + top)};
            }
            SDL_Rect from = piece;
            if (partly) {
                // Only what the source holds of this piece (never mirrored: see hasPart).
                SDL_Rect in;
                if (!SDL_IntersectRect(&piece, &held, &in)) continue;
                const float ux = b.dst.w / float(piece.w), uy = b.dst.h / float(piece.h);
                auto edge = [snap](float v) { return snap ? std::round(v) : v; };
                const float x0 = edge(b.dst.x + float(in.x - piece.x) * ux),
                            y0 = edge(b.dst.y + float(in.y - piece.y) * uy);
                const float x1 = edge(b.dst.x + float(in.x + in.w - piece.x) * ux);
                const float y1 = edge(b.dst.y + float(in.y + in.h - piece.y) * uy);
                b.dst = {x0, y0, x1 - x0, y1 - y0};
                from = {in.x - held.x, in.y - held.y, in.w, in.h};
            }
            b.flip = SDL_RendererFlip(flip);
            b.angle = -angle;
            b.center = {cx - b.dst.x, cy - b.dst.y};
            b.color = {color.r, color.g, color.b, color.a};
            internal::Backend::emit(src, from, b, blits_);
        }
}

void RenderSystem::emitParticles(ParticleEmitter& p, const ViewMath& view) {
    const Sprite& s = *p.sprite;
    for (const auto& q : p.particles()) {
        // Fades out over the last quarter of its life.
        float left = q.life - q.age;
        float fade = q.life > 0 ? std::min(1.0f, left / (0.25f * q.life)) : 1.0f;
        Color c = p.color;
        c.a = uint8_t(std::lround(float(c.a) * std::max(0.0f, fade)));
        if (c.a == 0) continue;
        Affine m{q.size, 0, 0, q.size, q.position.x, q.position.y};
        emitSprite(s, m, c, false, false, 0.0f, {}, view);
    }
}

void RenderSystem::emitWorldText(WorldText& t, const ViewMath& view) {
    SceneObject* o = t.object();
    Vec3 scale = o->lossyScale();
    int px = int(std::lround(t.size * view.ppu() * std::fabs(scale.y)));
    if (px < 2) return;
    int w = 0, h = 0;
    SDL_Texture* tex = backend_->text(t.font, t.text, px, w, h);
    if (!tex) return;
    Vec2 at = view.toScreen(o->position().xy());
    float left = at.x - t.alignment.x * float(w), bottom = at.y - t.alignment.y * float(h);
    internal::Blit b;
    b.texture = tex;
    b.src = {0, 0, w, h};
    b.dst = {std::round(left), std::round(float(height_) - bottom - float(h)), float(w), float(h)};
    b.color = {t.color.r, t.color.g, t.color.b, t.color.a};
    blits_.push_back(b);
}

}  // namespace rd
