// The texture store behind the renderer: atlas pages loaded when first drawn
// from, resampled sprites for the software renderer, text textures, and the
// playing of a frame's draw list.
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <cmath>
#include <cstdlib>

#include "platform/assets.h"
#include "platform/internal/render_internal.h"
#include "platform/log.h"
#include "platform/text.h"

namespace rd::internal {

namespace {
// Frames a resampled sprite or a text texture is kept after it was last drawn.
constexpr int64_t kKeepFrames = 300;
// Pixels resampled per frame at most while a window is live (one sprite always fits).
constexpr int64_t kResamplePixelsPerFrame = 2'000'000;
// A sprite drawn at ever new sizes (a growing pop-up) is scaled per draw instead.
constexpr int kMaxVariantsPerSprite = 6;

// Blending costs the software renderer about three times a plain copy, so
// sprites this large that have no transparent pixel (the backgrounds) are copied.
constexpr int64_t kSolidCheckArea = 256 * 256;

SDL_Rect toSdl(const Sprite::PixelRect& r) { return {r.x, r.y, r.w, r.h}; }

// Pixels are read straight from memory with no bounds check, so the rectangle has to lie inside
// the surface. A null surface or another pixel format counts as not solid, which only means the
// sprite is blended.
bool solidRegion(SDL_Surface* s, const SDL_Rect& r) {
    if (!s || s->format->format != SDL_PIXELFORMAT_ARGB8888) return false;
    for (int y = r.y; y < r.y + r.h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                            size_t(y) * size_t(s->pitch));
        for (int x = r.x; x < r.x + r.w; ++x)
            if ((row[x] >> 24) != 255) return false;
    }
    return true;
}
}  // namespace

Backend::Backend(AssetLibrary& assets, AtlasIndex& atlas) : assets_(assets), atlas_(atlas) {}

// SDL frees a renderer's textures along with it, so the renderer must still exist here unless
// detach() has run before. Fonts are closed before TTF_Quit, which ends the library they belong
// to.
Backend::~Backend() {
    detach();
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

// The counts go together with the variants they count. Fonts and the notes in solid_ stay, as
// neither depends on the renderer. Clearing the pages also forgets their failed marks, so a page
// that could not be loaded is tried again.
void Backend::releaseTextures() {
    for (auto& [k, p] : pages_) {
        if (p.texture) SDL_DestroyTexture(p.texture);
        if (p.surface) SDL_FreeSurface(p.surface);
    }
    pages_.clear();
    for (auto& [k, v] : variants_)
        if (v.texture) SDL_DestroyTexture(v.texture);
    variants_.clear();
    variantCount_.clear();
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
    // The screen is ten units high. With 72 pixels per unit in the atlas the limit is 86.4: a
    // height of 720 gives 72 and the 1x pages, 1080 gives 108 and the 2x pages.
    float ppu = float(h) / 10.0f;
    // The 2x pages once the screen is denser than 1x by a fifth: downscaling keeps edges crisp.
    int density = ppu > atlas_.pixelsPerUnit * 1.2f ? 2 : 1;
    // The software path keeps both densities, because sprite() looks in both for a matching size.
    if (density != density_ && !software_) {
        // Pages of the other density are no longer drawn from.
        for (auto it = pages_.begin(); it != pages_.end();) {
            // Page keys hold the density as an index, 0 or 1, while density counts 1 or 2. A
            // sprite that lacks the new density still falls back to the other one, and page() then
            // loads that page again.
            if (it->first.first != density - 1) {
                if (it->second.texture) SDL_DestroyTexture(it->second.texture);
                if (it->second.surface) SDL_FreeSurface(it->second.surface);
                it = pages_.erase(it);
            } else {
                ++it;
            }
        }
    }
    density_ = density;
    ppu_ = ppu;
}

// The pointer leads into a std::map, so it stays valid while other pages are added, until this
// entry is erased. A failure is remembered in the entry: the file is not read again, nor the
// message repeated, at every draw.
Backend::Page* Backend::page(int d, int index, bool needSurface) {
    if (index < 0 || size_t(index) >= atlas_.pages[d].size()) return nullptr;
    Page& p = pages_[{d, index}];
    if (p.failed) return nullptr;
    // A page may have its texture but no pixels, since endFrame() drops them. If they are wanted
    // again the file is read once more, and the existing texture is kept.
    if ((p.texture && (!needSurface || p.surface))) return &p;
    std::string file = assets_.path("atlas/" + atlas_.pages[d][size_t(index)]);
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) {
        Log::line("cannot load the atlas page " + file + ": " + IMG_GetError());
        p.failed = true;
        return nullptr;
    }
    // solidRegion() and resample() accept only ARGB8888, so every page is brought to that format
    // whatever the file held.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!argb) {
        p.failed = true;
        return nullptr;
    }
    if (!p.texture) {
        p.texture = SDL_CreateTextureFromSurface(renderer_, argb);
        if (!p.texture) {
            Log::line(std::string("cannot make a texture of ") + file + ": " + SDL_GetError());
            SDL_FreeSurface(argb);
            p.failed = true;
            return nullptr;
        }
        SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(p.texture, SDL_ScaleModeLinear);
    }
    if (software_) {
        // Note which large sprites of this page are solid, while the pixels are at hand.
        for (const auto& [name, sp] : atlas_.sprites)
            if (sp.page == index && sp.hasDensity[d] && int64_t(sp.rect[d].w) * sp.rect[d].h >= kSolidCheckArea)
                solid_[{d, name}] = solidRegion(argb, toSdl(sp.rect[d]));
    }
    // Only the software path resamples, and only it needs the pixels kept.
    if (needSurface) p.surface = argb;
    else SDL_FreeSurface(argb);
    return &p;
}

// The answer in solid_ exists only after page() has loaded the sprite's page in software mode, so
// sprite() calls page() first. False means that the caller should draw from the page itself.
bool Backend::opaqueCopy(const Sprite& s, int d, Source& out) {
    auto known = solid_.find({d, s.name});
    if (known == solid_.end() || !known->second) return false;
    const auto& r = s.rect[d];
    // The negative width, -1 or -2 by density, keeps these copies apart from resampled variants,
    // whose width is above zero. endFrame() goes by the sign too, because copies are not counted
    // in variantCount_.
    auto key = std::make_tuple(&s, -1 - d, 0);
    if (auto it = variants_.find(key); it != variants_.end()) {
        it->second.lastUsed = frame_;
        out = {it->second.texture, {0, 0, r.w, r.h}, true, true};
        return true;
    }
    Page* p = page(d, s.page, true);
    if (!p || !p->surface) return false;
    SDL_Surface* copy = SDL_CreateRGBSurfaceWithFormat(0, r.w, r.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!copy) return false;
    SDL_Rect from = toSdl(r);
    // With blending off the blit carries all four channels over unchanged.
    SDL_SetSurfaceBlendMode(p->surface, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(p->surface, &from, copy, nullptr);
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, copy);
    SDL_FreeSurface(copy);
    if (!t) return false;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    variants_[key] = {t, frame_, true};
    // This restarts the wait after which endFrame() frees the pages' pixels, so that they stay
    // while copies are still being made.
    lastResample_ = frame_;
    out = {t, {0, 0, r.w, r.h}, true, true};
    return true;
}

// A hardware renderer gets the page region and scales it itself. In software the order is a page
// region of nearly the right size, a cached variant, a new resampling if allowed, and last the
// page scaled at draw time. False means there is nothing to draw.
bool Backend::sprite(const Sprite& s, int w, int h, Source& out) {
    if (!renderer_ || w <= 0 || h <= 0) return false;
    if (!software_) {
        // The density in use comes first, then the other one, so a sprite baked at a single
        // density is still drawn.
        int d = density_ - 1;
        if (!s.hasDensity[d]) d = 1 - d;
        if (!s.hasDensity[d]) return false;
        Page* p = page(d, s.page, false);
        if (!p) return false;
        out = {p->texture, toSdl(s.rect[d]), false};
        return true;
    }
    // A page that holds the sprite at this size: copy straight from it.
    for (int d = 0; d < 2; ++d) {
        const auto& r = s.rect[d];
        // One pixel of difference is accepted: a region of 100 by 50 serves requests from 99 by 49
        // to 101 by 51. The returned rectangle keeps the region's own size, so it can differ from
        // w and h by that pixel.
        if (s.hasDensity[d] && std::abs(r.w - w) <= 1 && std::abs(r.h - h) <= 1) {
            Page* p = page(d, s.page, false);
            if (!p) return false;
            if (opaqueCopy(s, d, out)) return true;
            out = {p->texture, toSdl(r), true};
            return true;
        }
    }
    // The key holds the sprite's address, so a sprite must stay where it is in memory while its
    // variants are cached.
    auto key = std::make_tuple(&s, w, h);
    if (auto it = variants_.find(key); it != variants_.end()) {
        it->second.lastUsed = frame_;
        out = {it->second.texture, {0, 0, w, h}, true, it->second.opaque};
        return true;
    }
    // The source page: the smallest that is at least as large, else the largest.
    int src = -1;
    // With regions of 100 by 100 and 200 by 200, a request for 80 by 80 takes the first and 150 by
    // 150 the second. At 300 by 300 neither is large enough and the fallback below takes density
    // 1.
    for (int d = 0; d < 2; ++d)
        if (s.hasDensity[d] && s.rect[d].w >= w && s.rect[d].h >= h) {
            src = d;
            break;
        }
    if (src < 0) src = s.hasDensity[1] ? 1 : (s.hasDensity[0] ? 0 : -1);
    if (src < 0) return false;
    const int64_t area = int64_t(w) * h;
    // The budget is only tested for being above zero and may then go negative. From 2,000,000 a
    // sprite of 1920 by 1080 takes 2,073,600 and leaves -73,600, so the next one waits until
    // endFrame() refills it. It starts at zero, so a live window resamples nothing before the
    // first endFrame().
    bool may = area <= int64_t(8192) * 8192 && variantCount_[&s] < kMaxVariantsPerSprite &&
               (unlimited_ || resampleBudget_ > 0);
    if (may) {
        Page* p = page(src, s.page, true);
        if (!p) return false;
        SDL_Surface* scaled = resample(p->surface, toSdl(s.rect[src]), w, h);
        bool solid = scaled && area >= kSolidCheckArea && solidRegion(scaled, {0, 0, w, h});
        SDL_Texture* t = scaled ? SDL_CreateTextureFromSurface(renderer_, scaled) : nullptr;
        if (scaled) SDL_FreeSurface(scaled);
        if (t) {
            SDL_SetTextureBlendMode(t, solid ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            variants_[key] = {t, frame_, solid};
            ++variantCount_[&s];
            resampleBudget_ -= area;
            lastResample_ = frame_;
            out = {t, {0, 0, w, h}, true, solid};
            return true;
        }
    }
    // Reached when resampling was not allowed or failed. The renderer scales the page region for
    // this draw, nothing is cached, and the next draw tries again.
    Page* p = page(src, s.page, false);
    if (!p) return false;
    out = {p->texture, toSdl(s.rect[src]), false};
    return true;
}

// The library is started when the first font is needed. Both early failures share warnedText_, so
// only the first of them is logged.
_TTF_Font* Backend::font(const Font* f, int px) {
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
    auto key = std::make_pair(f->path(), px);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    TTF_Font* font = TTF_OpenFont(f->path().c_str(), px);
    if (!font) Log::line("cannot open the font " + f->path() + ": " + TTF_GetError());
    // A null font is stored as well, so a file that cannot be opened is tried and logged once for
    // each path and size.
    fonts_[key] = font;
    return font;
}

// w and h are written only when a texture is returned. The texture stays owned by the cache, and
// endFrame() may destroy it once it has gone unused, so callers ask again for each frame.
SDL_Texture* Backend::text(const Font* f, const std::string& text, int px, int& w, int& h) {
    if (!renderer_ || text.empty()) return nullptr;
    px = std::min(std::max(px, 4), 512);
    TTF_Font* font = this->font(f, px);
    if (!font) return nullptr;
    auto key = std::make_tuple(f ? f->path() : std::string(), text, px);
    if (auto it = texts_.find(key); it != texts_.end()) {
        it->second.lastUsed = frame_;
        w = it->second.w;
        h = it->second.h;
        return it->second.texture;
    }
    // Colour modulation multiplies, so white glyphs take on exactly the colour that executeBlits()
    // sets.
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

void Backend::endFrame() {
    ++frame_;
    resampleBudget_ = kResamplePixelsPerFrame;
    // Sweeping every 60 frames means an entry goes 301 to 360 frames after its last use: both one
    // last drawn in frame 0 and one last drawn in frame 59 go at frame 360.
    if (frame_ % 60 != 0) return;
    for (auto it = variants_.begin(); it != variants_.end();) {
        if (frame_ - it->second.lastUsed > kKeepFrames) {
            SDL_DestroyTexture(it->second.texture);
            // Dropping a resampled size gives the sprite room for a new one under
            // kMaxVariantsPerSprite.
            if (std::get<1>(it->first) >= 0) --variantCount_[std::get<0>(it->first)];
            it = variants_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (frame_ - it->second.lastUsed > kKeepFrames) {
            SDL_DestroyTexture(it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
    // Pixels kept for resampling go once nothing new has been made for a while.
    if (frame_ - lastResample_ > kKeepFrames)
        for (auto& [k, p] : pages_)
            if (p.surface) {
                // Only the pixels go; the texture stays and can still be drawn from.
                SDL_FreeSurface(p.surface);
                p.surface = nullptr;
            }
}

void executeBlits(SDL_Renderer* r, const std::vector<Blit>& blits, const std::vector<SDL_Rect>& clips,
                  bool integerRects) {
    // Starting at -1 takes it that the renderer has no clip rectangle on entry. After that the
    // clip is set only when the index changes from one blit to the next.
    int clip = -1;
    for (const Blit& b : blits) {
        if (b.clip != clip) {
            clip = b.clip;
            SDL_RenderSetClipRect(r, clip >= 0 ? &clips[size_t(clip)] : nullptr);
        }
        if (!b.texture) {
            SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(r, b.color.r, b.color.g, b.color.b, b.color.a);
            if (integerRects) {
                // The casts cut off the fraction, so 10.9 becomes 10.
                SDL_Rect d{int(b.dst.x), int(b.dst.y), int(b.dst.w), int(b.dst.h)};
                SDL_RenderFillRect(r, &d);
            } else {
                SDL_RenderFillRectF(r, &b.dst);
            }
            continue;
        }
        // Colour and alpha stay set on a texture, and many blits may share one atlas page, so both
        // are set again for each blit.
        SDL_SetTextureColorMod(b.texture, b.color.r, b.color.g, b.color.b);
        SDL_SetTextureAlphaMod(b.texture, b.color.a);
        if (b.opaque) {
            // Solid pictures are copied, unless they are faded.
            SDL_BlendMode want = b.color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND, now;
            // An earlier blit of the same texture may have left the other mode behind, for example
            // after a fade, so the current mode is compared first.
            if (SDL_GetTextureBlendMode(b.texture, &now) == 0 && now != want) SDL_SetTextureBlendMode(b.texture, want);
        }
        if (b.angle == 0 && b.flip == SDL_FLIP_NONE) {
            if (integerRects) {
                SDL_Rect d{int(b.dst.x), int(b.dst.y), int(b.dst.w), int(b.dst.h)};
                SDL_RenderCopy(r, b.texture, &b.src, &d);
            } else {
                SDL_RenderCopyF(r, b.texture, &b.src, &b.dst);
            }
        } else {
            // Turned or flipped pictures use the float rectangle even when integer rectangles were
            // asked for.
            SDL_RenderCopyExF(r, b.texture, &b.src, &b.dst, b.angle, &b.center, b.flip);
        }
    }
    // The last clip would otherwise carry over into whatever is drawn next.
    if (clip >= 0) SDL_RenderSetClipRect(r, nullptr);
}

}  // namespace rd::internal
