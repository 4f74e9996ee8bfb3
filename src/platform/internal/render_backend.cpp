// The texture store behind the renderer: sprite pictures and atlas pages made
// by the page work as they are first drawn and let go when they are no longer
// drawn, text textures, and the playing of a frame's draw list.
#include <SDL2/SDL_ttf.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/assets.h"
#include "platform/internal/page_work.h"
#include "platform/internal/render_internal.h"
#include "platform/log.h"
#include "platform/text.h"

namespace rd::internal {

namespace {
// Frames a picture or a text texture is kept after it was last drawn; large
// pictures (a full-screen wipe frame, an effect) go sooner, since they come
// back from their page in a few milliseconds.
constexpr int64_t kKeepFrames = 300;
// Texts change often (the counters): a text not drawn for two seconds goes.
constexpr int64_t kKeepTextFrames = 120;
constexpr int64_t kKeepLargeFrames = 90;
constexpr int64_t kLargeBytes = 1 << 20;
// Whole pages of an accelerated renderer.
constexpr int64_t kKeepPageFrames = 600;
// A sprite drawn at ever new sizes (a growing pop-up) is scaled per draw instead.
constexpr int kMaxVariantsPerSprite = 6;
// Tinted copies: at most this many tints of one sprite, made once a tint has
// been drawn on this many frames (a fade changes it every frame and gets none).
constexpr int kMaxTintsPerSprite = 4;
constexpr int kTintAfterFrames = 30;
// How long a live frame waits for the pictures it needs; past that it is drawn
// without them and they appear as they are done.
constexpr double kLiveWait = 0.25;

SDL_Rect toSdl(const Sprite::PixelRect& r) { return {r.x, r.y, r.w, r.h}; }

int64_t bytesOf(SDL_Texture* t) {
    int w = 0, h = 0;
    if (t && SDL_QueryTexture(t, nullptr, nullptr, &w, &h) == 0) return int64_t(w) * h * 4;
    return 0;
}

// A texture holding a copy of an ARGB8888 surface; solid pictures go into an
// RGB888 texture (the same bytes, the alpha byte unread), the screen's own
// format, so that the software renderer copies them by rows.
SDL_Texture* upload(SDL_Renderer* r, SDL_Surface* s, bool solid, std::string& error) {
    SDL_Texture* t = SDL_CreateTexture(r, solid ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STATIC, s->w, s->h);
    if (!t || SDL_UpdateTexture(t, nullptr, s->pixels, s->pitch) != 0) {
        error = SDL_GetError();
        if (t) SDL_DestroyTexture(t);
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, solid ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
}

// What a picture job hands back beside its surfaces (whole, solid sheet, see-through sheet).
struct PictureOutcome {
    bool opaque = false;
    std::vector<PreparedPicture::Run> runs;
};

// A large picture is made in bands of rows, each a job of its own, so that a
// picture a frame waits for waits behind at most one band of another (the
// next theme's background), not all of it. About this many pixels a band:
constexpr int64_t kSliceArea = 512 * 512;

// What the bands of one picture share: the picture they fill, made by the first
// band to start.
struct Slicing {
    std::mutex lock;
    SDL_Surface* picture = nullptr;
    Slicing() = default;
    Slicing(const Slicing&) = delete;
    Slicing& operator=(const Slicing&) = delete;
    ~Slicing() {
        if (picture) SDL_FreeSurface(picture);
    }
    SDL_Surface* target(int w, int h) {
        std::lock_guard<std::mutex> hold(lock);
        if (!picture) picture = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        return picture;
    }
};

// Copies `band` into `to` from row `y` on.
void copyRows(SDL_Surface* to, int y, const SDL_Surface* band) {
    for (int r = 0; r < band->h; ++r)
        std::memcpy(static_cast<uint8_t*>(to->pixels) + size_t(y + r) * size_t(to->pitch),
                    static_cast<const uint8_t*>(band->pixels) + size_t(r) * size_t(band->pitch), size_t(band->w) * 4);
}
}  // namespace

struct Backend::Cut {
    SDL_Texture* solid = nullptr;
    SDL_Texture* mixed = nullptr;
    std::vector<PreparedPicture::Run> runs;
};

struct Backend::Picture {
    // The job whose outcome the picture takes; a large picture's earlier
    // slices (bands of its rows) run before it.
    std::shared_ptr<PageTask> task;
    std::vector<std::shared_ptr<PageTask>> slices;
    SDL_Texture* texture = nullptr;  // in one piece
    bool opaque = false;
    bool isCut = false;
    Cut cut;
    int w = 0, h = 0;
    // The part of the whole picture (fullW by fullH) it holds.
    SDL_Rect part{};
    int fullW = 0, fullH = 0;
    int64_t lastUsed = 0, bytes = 0;
    bool failed = false;
    ~Picture() {
        for (SDL_Texture* t : {texture, cut.solid, cut.mixed})
            if (t) SDL_DestroyTexture(t);
    }
};

Backend::Backend(AssetLibrary& assets, AtlasIndex& atlas) : assets_(assets), atlas_(atlas) {
    work_ = std::make_unique<PageWork>(
        [this](int d, int index) { return assets_.path("atlas/" + atlas_.pages[d][size_t(index)]); });
}

Backend::~Backend() {
    detach();
    work_.reset();
    for (auto& [k, f] : fonts_) TTF_CloseFont(f);
    fonts_.clear();
    if (ttfReady_) TTF_Quit();
}

// Textures belong to one renderer, so a new one starts with empty caches. A call with the renderer
// already attached returns early and leaves the software flag as it was.
void Backend::attach(SDL_Renderer* r, bool software) {
    if (r == renderer_) return;
    detach();
    renderer_ = r;
    software_ = software;
}

void Backend::releaseTextures() {
    // Work under way still finishes; its results are dropped with the entries.
    if (work_) work_->cancelPending();
    for (auto& [k, p] : pages_)
        if (p.texture) SDL_DestroyTexture(p.texture);
    pages_.clear();
    pictures_.clear();
    variantCount_.clear();
    tintCount_.clear();
    tintSeen_.clear();
    missing_.clear();
    waiting_.clear();
    for (auto& [k, t] : texts_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    texts_.clear();
}

void Backend::detach() {
    releaseTextures();
    renderer_ = nullptr;
}

void Backend::setScreen(int w, int h) {
    (void)w;
    float ppu = float(h) / 10.0f;
    // The 2x pages once the screen is denser than 1x by a fifth: downscaling keeps edges crisp.
    // Pages of the other density stand in until this density's are made (endFrame lets them go).
    density_ = ppu > atlas_.pixelsPerUnit * 1.2f ? 2 : 1;
    ppu_ = ppu;
}

// ---- Whole pages (accelerated renderers) ----

bool Backend::finish(Page& p) {
    if (!p.task->done) return false;
    std::shared_ptr<PageTask> t = std::move(p.task);
    std::string why = t->error;
    if (why.empty() && !t->surfaces.empty() && t->surfaces[0]) {
        p.texture = upload(renderer_, t->surfaces[0], false, why);
        p.bytes = bytesOf(p.texture);
    } else if (why.empty()) {
        why = "no pixels";
    }
    if (!p.texture) {
        Log::line("cannot load an atlas page: " + why);
        p.failed = true;
    }
    return true;
}

Backend::Page* Backend::page(int d, int index) {
    if (index < 0 || size_t(index) >= atlas_.pages[d].size()) return nullptr;
    Page& p = pages_[{d, index}];
    p.lastUsed = frame_;
    if (p.failed) return nullptr;
    if (p.texture) return &p;
    if (!p.task) {
        p.task = std::make_shared<PageTask>();
        p.task->density = d;
        p.task->page = index;
        p.task->run = [](PagePixels& px, PageTask& t) {
            if (SDL_Surface* s = px.read({0, 0, px.width(), px.height()}, t.error)) t.surfaces.push_back(s);
        };
        work_->submit(p.task);
    }
    if (finish(p) && p.texture) return &p;
    return nullptr;
}

void Backend::waitFor(int d, int index) {
    auto it = pages_.find({d, index});
    if (it == pages_.end() || !it->second.task) return;
    missing_.push_back(it->second.task);
    waiting_.push_back(nullptr);
}

// ---- Pictures (the software renderer) ----

bool Backend::finish(Picture& p) {
    if (!p.task->done) return false;
    std::shared_ptr<PageTask> t = std::move(p.task);
    p.slices.clear();
    std::string why = t->error;
    auto* outcome = static_cast<PictureOutcome*>(t->extra.get());
    if (why.empty() && outcome && t->surfaces.size() == 3) {
        if (SDL_Surface* whole = t->surfaces[0]) {
            p.opaque = outcome->opaque;
            p.texture = upload(renderer_, whole, p.opaque, why);
            p.bytes = bytesOf(p.texture);
        } else {
            p.isCut = true;
            p.cut.runs = std::move(outcome->runs);
            if (t->surfaces[1]) p.cut.solid = upload(renderer_, t->surfaces[1], true, why);
            if (t->surfaces[2]) p.cut.mixed = upload(renderer_, t->surfaces[2], false, why);
            if ((t->surfaces[1] && !p.cut.solid) || (t->surfaces[2] && !p.cut.mixed)) p.isCut = false;
            p.bytes = bytesOf(p.cut.solid) + bytesOf(p.cut.mixed);
        }
    } else if (why.empty()) {
        why = "no pixels";
    }
    if (!p.texture && !p.isCut) {
        Log::line("cannot make a sprite picture: " + why);
        p.failed = true;
    }
    return true;
}

namespace {
// Multiplies every pixel by a tint, as the renderer's colour and alpha modulation would.
void applyTint(SDL_Surface* s, uint32_t tint) {
    const uint32_t ta = tint >> 24, tr = (tint >> 16) & 255, tg = (tint >> 8) & 255, tb = tint & 255;
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch));
        for (int x = 0; x < s->w; ++x) {
            const uint32_t p = row[x];
            auto mul = [](uint32_t a, uint32_t b) { return (a * b + 127) / 255; };
            row[x] = mul(p >> 24, ta) << 24 | mul((p >> 16) & 255, tr) << 16 | mul((p >> 8) & 255, tg) << 8 |
                     mul(p & 255, tb);
        }
    }
}

uint32_t packTint(const SDL_Color& c) {
    if (c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255) return 0;
    return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}
}  // namespace

Backend::Picture* Backend::picture(const Sprite& s, int d, int w, int h, bool exact, uint32_t tint, bool wait,
                                   const SDL_Rect* part) {
    // A picture taken straight from a page is keyed by its density, the others by their size.
    PictureKey key = exact ? PictureKey{&s, -1 - d, 0, tint} : PictureKey{&s, w, h, tint};
    if (part) key.part = *part;
    auto it = pictures_.find(key);
    if (it == pictures_.end()) {
        int& count = tint ? tintCount_[&s] : variantCount_[&s];
        if (tint || !exact || part) {
            if (count >= (tint ? kMaxTintsPerSprite : kMaxVariantsPerSprite)) return nullptr;
            ++count;
        }
        auto p = std::make_unique<Picture>();
        const int fullW = exact ? s.rect[d].w : w, fullH = exact ? s.rect[d].h : h;
        p->part = part ? *part : SDL_Rect{0, 0, fullW, fullH};
        p->fullW = fullW;
        p->fullH = fullH;
        p->w = p->part.w;
        p->h = p->part.h;
        p->task = std::make_shared<PageTask>();
        p->task->density = d;
        p->task->page = s.page;
        p->task->extra = std::make_shared<PictureOutcome>();
        SDL_Rect from = toSdl(s.rect[d]);
        const SDL_Rect window = p->part;
        const bool copy = from.w == fullW && from.h == fullH;
        // A copy reads only its part of the page; a resampled picture is made for its part alone.
        if (copy) from = {from.x + window.x, from.y + window.y, window.w, window.h};
        auto finishPicture = [](SDL_Surface* pic, PageTask& t) {
            PreparedPicture ready = preparePicture(pic, true);
            auto* outcome = static_cast<PictureOutcome*>(t.extra.get());
            outcome->opaque = ready.opaque;
            outcome->runs = std::move(ready.runs);
            t.surfaces = {ready.whole, ready.solid, ready.mixed};
        };
        const int bandRows = std::max(PreparedPicture::kTile, int(kSliceArea / std::max(1, window.w)) /
                                                                  PreparedPicture::kTile * PreparedPicture::kTile);
        if (int64_t(window.w) * window.h <= 2 * kSliceArea || window.h <= bandRows) {
            p->task->run = [from, fullW, fullH, window, copy, tint, finishPicture](PagePixels& px, PageTask& t) {
                SDL_Surface* pic = px.read(from, t.error);
                if (pic && !copy) {
                    SDL_Surface* scaled = resample(pic, {0, 0, pic->w, pic->h}, fullW, fullH, &window);
                    SDL_FreeSurface(pic);
                    pic = scaled;
                }
                if (!pic) {
                    if (t.error.empty()) t.error = "cannot resample";
                    return;
                }
                if (tint) applyTint(pic, tint);
                finishPicture(pic, t);
            };
        } else {
            // In bands, side by side where the platform can: each reads the
            // rows of the page its band draws on (a resampled band draws on a
            // row or two past its own share), makes the band and lays it into
            // the picture; the last job readies the whole picture as a single
            // job would.
            auto shared = std::make_shared<Slicing>();
            for (int y0 = 0; y0 < window.h; y0 += bandRows) {
                const int n = std::min(bandRows, window.h - y0);
                auto slice = std::make_shared<PageTask>();
                slice->density = d;
                slice->page = s.page;
                slice->run = [shared, from, fullW, fullH, window, copy, tint, y0, n](PagePixels& px, PageTask& t) {
                    SDL_Surface* to = shared->target(window.w, window.h);
                    if (!to) {
                        t.error = SDL_GetError();
                        return;
                    }
                    SDL_Surface* band = nullptr;
                    if (copy) {
                        band = px.read({from.x, from.y + y0, from.w, n}, t.error);
                    } else {
                        const int top = int(std::max<int64_t>(0, int64_t(window.y + y0) * from.h / fullH - 1));
                        const int bottom = rowsDrawnOn(window.y + y0 + n, from.h, fullH);
                        if (SDL_Surface* rows = px.read({from.x, from.y + top, from.w, bottom - top}, t.error)) {
                            const SDL_Rect part{window.x, window.y + y0, window.w, n};
                            band = resample(rows, {0, 0, from.w, from.h}, fullW, fullH, &part, top);
                            SDL_FreeSurface(rows);
                            if (!band) t.error = "cannot resample";
                        }
                    }
                    if (!band) return;
                    if (tint) applyTint(band, tint);
                    copyRows(to, y0, band);
                    SDL_FreeSurface(band);
                };
                work_->submit(slice);
                p->slices.push_back(slice);
                p->task->after.push_back(std::move(slice));
            }
            p->task->run = [shared, finishPicture](PagePixels&, PageTask& t) {
                for (const auto& band : t.after)
                    if (!band->error.empty()) {
                        t.error = band->error;
                        return;
                    }
                std::lock_guard<std::mutex> hold(shared->lock);
                if (!shared->picture) {
                    t.error = "no band was made";
                    return;
                }
                SDL_Surface* pic = shared->picture;
                shared->picture = nullptr;
                finishPicture(pic, t);
            };
        }
        work_->submit(p->task);
        it = pictures_.emplace(key, std::move(p)).first;
    }
    Picture& p = *it->second;
    p.lastUsed = frame_;
    if (p.failed) return nullptr;
    if (p.task && !finish(p)) {
        if (wait) {
            // Its bands first, in their order, then the job that readies it.
            for (const auto& slice : p.slices)
                if (!slice->done) {
                    missing_.push_back(slice);
                    waiting_.push_back(&p);
                }
            missing_.push_back(p.task);
            waiting_.push_back(&p);
        }
        return nullptr;
    }
    return p.failed ? nullptr : &p;
}

void Backend::prefetch(const Sprite& s, int w, int h, SDL_Color color, const SDL_Rect* part) {
    if (!renderer_ || w <= 0 || h <= 0) return;
    const size_t missingBefore = missing_.size();
    Source ignored;
    sprite(s, w, h, ignored, color, part);
    // Asked for ahead of its use: the frame does not wait for it.
    missing_.resize(missingBefore);
    waiting_.resize(missingBefore);
}

bool Backend::choose(const Sprite& s, int w, int h, int& d, bool& exact) const {
    // A page that holds the sprite at this size (its picture is a copy of the
    // page's), or else the smallest page holding it larger, else the largest
    // (a resampled picture).
    d = -1;
    exact = false;
    for (int k = 0; k < 2 && d < 0; ++k) {
        const auto& r = s.rect[k];
        if (s.hasDensity[k] && std::abs(r.w - w) <= 1 && std::abs(r.h - h) <= 1) {
            d = k;
            exact = true;
        }
    }
    for (int k = 0; k < 2 && d < 0; ++k)
        if (s.hasDensity[k] && s.rect[k].w >= w && s.rect[k].h >= h) d = k;
    if (d < 0) d = s.hasDensity[1] ? 1 : (s.hasDensity[0] ? 0 : -1);
    return d >= 0;
}

void Backend::pictureSize(const Sprite& s, int w, int h, int& pictureW, int& pictureH) const {
    int d = 0;
    bool exact = false;
    pictureW = w;
    pictureH = h;
    if (choose(s, w, h, d, exact) && exact) {
        pictureW = s.rect[d].w;
        pictureH = s.rect[d].h;
    }
}

bool Backend::sprite(const Sprite& s, int w, int h, Source& out, SDL_Color color, const SDL_Rect* part, bool wait) {
    if (!renderer_ || w <= 0 || h <= 0) return false;
    wait = wait || unlimited_;
    if (!software_) {
        int d = density_ - 1;
        if (!s.hasDensity[d]) d = 1 - d;
        if (!s.hasDensity[d]) return false;
        if (Page* p = page(d, s.page)) {
            out = {p->texture, toSdl(s.rect[d]), false};
            out.whole = {s.rect[d].w, s.rect[d].h};
            return true;
        }
        // While the page is being made, the same page at the other density
        // stands in where it is there (a screen that crossed densities, a
        // page that is slow to come): the same sprite, a little softer or
        // sharper, for a few frames. Pictures of the screen wait for the right one.
        const int other = 1 - d;
        auto standIn = pages_.find({other, s.page});
        if (!unlimited_ && s.hasDensity[other] && standIn != pages_.end() && standIn->second.texture) {
            standIn->second.lastUsed = frame_;
            out = {standIn->second.texture, toSdl(s.rect[other]), false};
            out.whole = {s.rect[other].w, s.rect[other].h};
            return true;
        }
        if (wait) waitFor(d, s.page);
        return false;
    }
    auto use = [&](Picture* p, bool exact) {
        if (!p) return false;
        if (p->isCut) out = {nullptr, {0, 0, p->w, p->h}, exact, false, &p->cut};
        else out = {p->texture, {0, 0, p->w, p->h}, exact, p->opaque};
        out.origin = {p->part.x, p->part.y};
        out.whole = {p->fullW, p->fullH};
        return true;
    };
    int d = -1;
    bool exact = false;
    if (!choose(s, w, h, d, exact)) return false;
    if (!exact && int64_t(w) * h > int64_t(8192) * 8192) return use(picture(s, d, 0, 0, true, 0, wait), false);
    // A part only where it is a part of a picture made at this size.
    SDL_Rect within{};
    if (part) {
        const int fullW = exact ? s.rect[d].w : w, fullH = exact ? s.rect[d].h : h;
        const SDL_Rect all{0, 0, fullW, fullH};
        if (!SDL_IntersectRect(part, &all, &within) || (within.w == fullW && within.h == fullH)) part = nullptr;
        else part = &within;
    }

    // Blending with a tint costs the software renderer several times a plain
    // blend: a tint that stays on a picture for a while (a see-through panel)
    // gets a picture of its own with the tint in its pixels.
    if (const uint32_t tint = packTint(color)) {
        TintSeen& seen = tintSeen_[exact ? PictureKey{&s, -1 - d, 0, tint} : PictureKey{&s, w, h, tint}];
        if (seen.frame != frame_) {
            seen.frame = frame_;
            ++seen.frames;
        }
        if (seen.frames >= kTintAfterFrames)
            if (Picture* p = picture(s, d, w, h, exact, tint, false, part); p && use(p, exact)) {
                out.tinted = true;
                return true;
            }
    }
    if (part) {
        PictureKey key = exact ? PictureKey{&s, -1 - d, 0, 0} : PictureKey{&s, w, h, 0};
        key.part = *part;
        if (Picture* p = picture(s, d, w, h, exact, 0, wait, part)) return use(p, true);
        if (pictures_.count(key)) return false;  // being made
        // Too many parts of it: the whole picture.
    }
    if (exact) return use(picture(s, d, w, h, true, 0, wait), true);
    if (Picture* p = picture(s, d, w, h, false, 0, wait)) return use(p, true);
    // Too many sizes: the page's own copy, scaled as it is drawn.
    if (!pictures_.count(PictureKey{&s, w, h, 0})) return use(picture(s, d, 0, 0, true, 0, wait), false);
    return false;
}

void Backend::emit(const Source& src, const SDL_Rect& part, const Blit& proto, std::vector<Blit>& out) {
    if (!src.cut) {
        Blit b = proto;
        b.texture = src.texture;
        b.src = {src.rect.x + part.x, src.rect.y + part.y, part.w, part.h};
        b.opaque = src.opaque;
        out.push_back(b);
        return;
    }
    if (part.w <= 0 || part.h <= 0) return;
    const float kx = proto.dst.w / float(part.w), ky = proto.dst.h / float(part.h);
    const bool flipX = (proto.flip & SDL_FLIP_HORIZONTAL) != 0, flipY = (proto.flip & SDL_FLIP_VERTICAL) != 0;
    // Whole pixels on both sides keep the renderer copying, not scaling, when kx and ky are 1.
    auto edge = [](float v, bool whole) { return whole ? std::round(v) : v; };
    const bool whole =
        kx == 1 && ky == 1 && proto.dst.x == std::round(proto.dst.x) && proto.dst.y == std::round(proto.dst.y);
    for (const PreparedPicture::Run& r : src.cut->runs) {
        SDL_Rect in;
        if (!SDL_IntersectRect(&r.at, &part, &in)) continue;
        Blit b = proto;
        b.texture = r.solid ? src.cut->solid : src.cut->mixed;
        b.opaque = r.solid;
        b.src = {r.sheet.x + (in.x - r.at.x), r.sheet.y + (in.y - r.at.y), in.w, in.h};
        const float x0 = float(flipX ? part.x + part.w - (in.x + in.w) : in.x - part.x);
        const float y0 = float(flipY ? part.y + part.h - (in.y + in.h) : in.y - part.y);
        const float left = edge(proto.dst.x + x0 * kx, whole), top = edge(proto.dst.y + y0 * ky, whole);
        b.dst = {left, top, edge(proto.dst.x + (x0 + float(in.w)) * kx, whole) - left,
                 edge(proto.dst.y + (y0 + float(in.h)) * ky, whole) - top};
        // Every run turns about the picture's own centre.
        b.center = {proto.center.x - (b.dst.x - proto.dst.x), proto.center.y - (b.dst.y - proto.dst.y)};
        out.push_back(b);
    }
}

bool Backend::settle(double seconds) {
    if (missing_.empty()) return true;
    // Each picture goes up as soon as it is made and its pixels are let go, so
    // a new scene never holds all its pictures twice.
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::duration<double>(unlimited_ ? 3600.0 : std::min(seconds, kLiveWait));
    // Asking with no time to wait puts what this frame needs first in the queue.
    work_->wait(missing_, 0);
    bool done = true;
    for (size_t i = 0; i < missing_.size() && done; ++i) {
        const double left = std::max(0.0, std::chrono::duration<double>(until - Clock::now()).count());
        done = work_->wait({missing_[i]}, left);
        if (done && waiting_[i] && waiting_[i]->task == missing_[i]) finish(*waiting_[i]);
    }
    missing_.clear();
    waiting_.clear();
    return done;
}

bool Backend::holds(const Sprite& s) const {
    for (const auto& [k, p] : pictures_)
        if (k.sprite == &s && !p->task && !p->failed) return true;
    return false;
}

int64_t Backend::heldBytes() const {
    int64_t n = 0;
    for (const auto& [k, p] : pages_) n += p.bytes;
    for (const auto& [k, p] : pictures_) n += p->bytes;
    return n;
}

// ---- Text ----

_TTF_Font* Backend::font(const Font* f, int px, int outline) {
    if (!f) f = assets_.find<Font>(kDefaultFont);
    if (!f) {
        if (!warnedText_) Log::line(std::string("no font to draw text with (fonts/") + kDefaultFont + " is missing)");
        warnedText_ = true;
        return nullptr;
    }
    if (!ttfReady_) {
        if (TTF_Init() != 0) {
            if (!warnedText_) Log::line(std::string("cannot start the font renderer: ") + TTF_GetError());
            warnedText_ = true;
            return nullptr;
        }
        ttfReady_ = true;
    }
    auto key = std::make_tuple(f->path(), px, outline);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    TTF_Font* font = TTF_OpenFont(f->path().c_str(), px);
    if (!font) Log::line("cannot open the font " + f->path() + ": " + TTF_GetError());
    else if (outline > 0) TTF_SetFontOutline(font, outline);  // a font of its own: the outline holds for all its glyphs
    fonts_[key] = font;
    return font;
}

SDL_Texture* Backend::text(const Font* f, const std::string& text, int px, int& w, int& h, int outline) {
    if (!renderer_ || text.empty()) return nullptr;
    px = std::min(std::max(px, 4), 512);
    outline = std::min(std::max(outline, 0), px / 4);
    TTF_Font* font = this->font(f, px, outline);
    if (!font) return nullptr;
    auto key = std::make_tuple(f ? f->path() : std::string(), text, px, outline);
    if (auto it = texts_.find(key); it != texts_.end()) {
        it->second.lastUsed = frame_;
        w = it->second.w;
        h = it->second.h;
        return it->second.texture;
    }
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    TextEntry e{t, s->w, s->h, frame_};
    SDL_FreeSurface(s);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    texts_[key] = e;
    w = e.w;
    h = e.h;
    return t;
}

bool Backend::measure(const Font* f, const std::string& text, int px, int& w, int& h) {
    px = std::min(std::max(px, 4), 512);
    if (text.empty()) {
        w = h = 0;
        return true;
    }
    // Drawn before at this size: the texture knows.
    auto key = std::make_tuple(f ? f->path() : std::string(), text, px, 0);
    if (auto it = texts_.find(key); it != texts_.end()) {
        w = it->second.w;
        h = it->second.h;
        return true;
    }
    TTF_Font* font = this->font(f, px, 0);
    return font && TTF_SizeUTF8(font, text.c_str(), &w, &h) == 0;
}

void Backend::forget(const PictureKey& key) {
    if (key.tint) --tintCount_[key.sprite];
    else if (key.a >= 0 || key.part.w > 0) --variantCount_[key.sprite];
}

void Backend::laidOut() {
    if (frame_ != sceneStart_) return;
    // The first frame of a new scene: the old scene's pictures go before the new ones are made.
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        if (it->second->lastUsed < frame_ && (!it->second->task || it->second->task->done)) {
            forget(it->first);
            it = pictures_.erase(it);
        } else {
            ++it;
        }
    }
}

void Backend::letLargeIdleGo() {
    // The frames of a full-screen animation (the map change) are each shown
    // for a moment and then idle, as is the background of the theme before a
    // change: they go a few frames after they were last drawn, since holding
    // even one more full-screen picture at a change is what raises the most
    // memory the game holds. What comes back is made again, ahead where it is
    // known to come (an animation's next picture, the next theme).
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        const Picture& p = *it->second;
        if (p.bytes >= kLargeBytes && p.lastUsed < frame_ - 1 && (!p.task || p.task->done)) {
            forget(it->first);
            it = pictures_.erase(it);
        } else {
            ++it;
        }
    }
}

void Backend::endFrame() {
    ++frame_;
    missing_.clear();
    waiting_.clear();
    work_->poll();
    // A page of the other density that stood in goes once the screen's own is there (the frame is drawn).
    for (auto it = pages_.begin(); it != pages_.end();) {
        auto own = it->first.first != density_ - 1 ? pages_.find({density_ - 1, it->first.second}) : pages_.end();
        if (own != pages_.end() && own->second.texture && !it->second.task) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = pages_.erase(it);
        } else {
            ++it;
        }
    }
    if (frame_ % 6 == 0) letLargeIdleGo();
    // A few frames into a new scene, whatever the old one drew and this one does not goes.
    const bool sweep = sceneStart_ >= 0 && frame_ == sceneStart_ + 3;
    if (frame_ % 30 != 0 && !sweep) return;
    auto stale = [&](int64_t lastUsed, int64_t keep) {
        return frame_ - lastUsed > keep || (sweep && lastUsed < sceneStart_);
    };
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        Picture& p = *it->second;
        if (stale(p.lastUsed, p.bytes >= kLargeBytes ? kKeepLargeFrames : kKeepFrames) && (!p.task || p.task->done)) {
            forget(it->first);
            it = pictures_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = tintSeen_.begin(); it != tintSeen_.end();)
        it = frame_ - it->second.frame > 2 ? tintSeen_.erase(it) : std::next(it);
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (stale(it->second.lastUsed, kKeepPageFrames) && (!it->second.task || it->second.task->done)) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = pages_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (stale(it->second.lastUsed, kKeepTextFrames)) {
            SDL_DestroyTexture(it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {

// What a draw list hides of itself: the screen in cells of kCell pixels, a
// cell counted as covered once a later solid picture or fill covers all of it.
// A blit whose cells are all covered is not drawn, and a large unscaled one
// that is partly covered is drawn in the pieces that show (the backgrounds
// under the ground and the hills), which gives the same pixels for less work.
struct Occlusion {
    static constexpr int kCell = 16;
    static constexpr int64_t kSplitArea = 128 * 128;
    int cols = 0, rows = 0;
    std::vector<uint8_t> covered;
    std::vector<uint8_t> hidden;
    // Per blit, the range of its pieces in `pieces` (empty: drawn whole).
    std::vector<std::pair<uint32_t, uint32_t>> pieceRange;
    std::vector<SDL_Rect> pieces;

    // The pixels a blit may touch; false when it touches none. Turned ones are
    // never hidden (their corners leave the rectangle), mirrored ones are drawn
    // on float rectangles (their region is rounded outwards).
    static bool region(const Blit& b, const std::vector<SDL_Rect>& clips, const SDL_Rect& screen, SDL_Rect& out) {
        SDL_Rect d{int(b.dst.x), int(b.dst.y), int(b.dst.w), int(b.dst.h)};
        if (b.texture && b.angle != 0) {
            out = screen;
            return true;
        }
        if (b.texture && b.flip != SDL_FLIP_NONE) {
            const int x0 = int(std::floor(b.dst.x)), y0 = int(std::floor(b.dst.y));
            d = {x0, y0, int(std::ceil(b.dst.x + b.dst.w)) - x0, int(std::ceil(b.dst.y + b.dst.h)) - y0};
        }
        if (b.clip >= 0 && !SDL_IntersectRect(&d, &clips[size_t(b.clip)], &d)) return false;
        return SDL_IntersectRect(&d, &screen, &out) == SDL_TRUE;
    }
    static bool solid(const Blit& b) {
        if (b.color.a != 255 || b.angle != 0 || b.flip != SDL_FLIP_NONE) return false;
        return !b.texture || b.opaque;
    }

    void build(const std::vector<Blit>& blits, const std::vector<SDL_Rect>& clips, const SDL_Rect& screen) {
        cols = (screen.w + kCell - 1) / kCell;
        rows = (screen.h + kCell - 1) / kCell;
        covered.assign(size_t(cols) * size_t(rows), 0);
        hidden.assign(blits.size(), 0);
        pieceRange.assign(blits.size(), {0, 0});
        pieces.clear();
        for (size_t i = blits.size(); i-- > 0;) {
            const Blit& b = blits[i];
            SDL_Rect d;
            if (!region(b, clips, screen, d)) {
                hidden[i] = 1;
                continue;
            }
            const int c0 = (d.x - screen.x) / kCell, c1 = (d.x - screen.x + d.w - 1) / kCell;
            const int r0 = (d.y - screen.y) / kCell, r1 = (d.y - screen.y + d.h - 1) / kCell;
            int open = 0;
            for (int y = r0; y <= r1; ++y)
                for (int x = c0; x <= c1; ++x) open += covered[size_t(y) * size_t(cols) + size_t(x)] ? 0 : 1;
            const int cells = (r1 - r0 + 1) * (c1 - c0 + 1);
            if (open == 0) {
                hidden[i] = 1;
                continue;
            }
            const bool unscaled = b.texture && b.src.w == int(b.dst.w) && b.src.h == int(b.dst.h);
            if (open < cells && unscaled && b.clip < 0 && b.angle == 0 && b.flip == SDL_FLIP_NONE &&
                int64_t(d.w) * d.h >= kSplitArea)
                split(i, d, screen, c0, c1, r0, r1);
            if (solid(b)) {
                // Cells wholly inside the region.
                const int x0 = (d.x - screen.x + kCell - 1) / kCell, x1 = (d.x - screen.x + d.w) / kCell;
                const int y0 = (d.y - screen.y + kCell - 1) / kCell, y1 = (d.y - screen.y + d.h) / kCell;
                const bool reachesRight = d.x + d.w >= screen.x + screen.w,
                           reachesBottom = d.y + d.h >= screen.y + screen.h;
                for (int y = y0; y < (reachesBottom ? rows : y1); ++y)
                    for (int x = x0; x < (reachesRight ? cols : x1); ++x)
                        covered[size_t(y) * size_t(cols) + size_t(x)] = 1;
            }
        }
    }

    // The pieces of `d` over open cells: runs of open cells along each row of
    // cells, rows with the same runs joined.
    void split(size_t i, const SDL_Rect& d, const SDL_Rect& screen, int c0, int c1, int r0, int r1) {
        const uint32_t first = uint32_t(pieces.size());
        std::vector<SDL_Rect> above;  // the previous row's pieces, still open for joining
        for (int y = r0; y <= r1; ++y) {
            std::vector<SDL_Rect> row;
            for (int x = c0; x <= c1;) {
                if (covered[size_t(y) * size_t(cols) + size_t(x)]) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end + 1 <= c1 && !covered[size_t(y) * size_t(cols) + size_t(end + 1)]) ++end;
                SDL_Rect cell{screen.x + x * kCell, screen.y + y * kCell, (end - x + 1) * kCell, kCell}, part;
                if (SDL_IntersectRect(&cell, &d, &part)) row.push_back(part);
                x = end + 1;
            }
            bool same = row.size() == above.size();
            for (size_t k = 0; same && k < row.size(); ++k) same = row[k].x == above[k].x && row[k].w == above[k].w;
            if (same) {
                for (size_t k = 0; k < row.size(); ++k) pieces[pieces.size() - row.size() + k].h += row[k].h;
            } else {
                pieces.insert(pieces.end(), row.begin(), row.end());
            }
            above = std::move(row);
        }
        pieceRange[i] = {first, uint32_t(pieces.size())};
    }
};

}  // namespace

void executeBlits(SDL_Renderer* r, const std::vector<Blit>& blits, const std::vector<SDL_Rect>& clips,
                  bool integerRects) {
    static Occlusion occlusion;
    SDL_Rect screen{};
    SDL_RenderGetViewport(r, &screen);
    screen.x = screen.y = 0;
    const bool cull = integerRects && screen.w > 0 && screen.h > 0;
    if (cull) occlusion.build(blits, clips, screen);
    int clip = -1;
    for (size_t i = 0; i < blits.size(); ++i) {
        const Blit& b = blits[i];
        if (cull && occlusion.hidden[i]) continue;
        if (b.clip != clip) {
            clip = b.clip;
            SDL_RenderSetClipRect(r, clip >= 0 ? &clips[size_t(clip)] : nullptr);
        }
        if (!b.texture) {
            SDL_SetRenderDrawBlendMode(r, b.color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(r, b.color.r, b.color.g, b.color.b, b.color.a);
            if (integerRects) {
                SDL_Rect d{int(b.dst.x), int(b.dst.y), int(b.dst.w), int(b.dst.h)};
                SDL_RenderFillRect(r, &d);
            } else {
                SDL_RenderFillRectF(r, &b.dst);
            }
            continue;
        }
        SDL_SetTextureColorMod(b.texture, b.color.r, b.color.g, b.color.b);
        SDL_SetTextureAlphaMod(b.texture, b.color.a);
        if (b.opaque) {
            // Solid pictures are copied, unless they are faded.
            SDL_BlendMode want = b.color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND, now;
            if (SDL_GetTextureBlendMode(b.texture, &now) == 0 && now != want) SDL_SetTextureBlendMode(b.texture, want);
        }
        if (b.angle == 0 && b.flip == SDL_FLIP_NONE) {
            if (integerRects) {
                SDL_Rect d{int(b.dst.x), int(b.dst.y), int(b.dst.w), int(b.dst.h)};
                if (cull && occlusion.pieceRange[i].first != occlusion.pieceRange[i].second) {
                    for (uint32_t k = occlusion.pieceRange[i].first; k < occlusion.pieceRange[i].second; ++k) {
                        const SDL_Rect& p = occlusion.pieces[k];
                        const SDL_Rect from{b.src.x + (p.x - d.x), b.src.y + (p.y - d.y), p.w, p.h};
                        SDL_RenderCopy(r, b.texture, &from, &p);
                    }
                    continue;
                }
                SDL_RenderCopy(r, b.texture, &b.src, &d);
            } else {
                SDL_RenderCopyF(r, b.texture, &b.src, &b.dst);
            }
        } else {
            SDL_RenderCopyExF(r, b.texture, &b.src, &b.dst, b.angle, &b.center, b.flip);
        }
    }
    if (clip >= 0) SDL_RenderSetClipRect(r, nullptr);
}

}  // namespace rd::internal
