// Pictures made ready for the software renderer: resampled to the size they
// cover on screen, once, so that drawing only ever copies them (downscaling
// averages the covered area; upscaling interpolates linearly; colours are
// weighted by their alpha so that transparent edges do not darken), and large
// ones cut into runs of tiles by what blending they need.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/internal/render_internal.h"

namespace rd::internal {

namespace {

struct Tap {
    int index;
    float weight;
};

// For each output position, the source positions it draws on and their weights.
std::vector<std::vector<Tap>> weights(int in, int out) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(out));
    const double f = double(out) / double(in);
    for (int i = 0; i < out; ++i) {
        auto& t = taps[static_cast<size_t>(i)];
        if (f < 1.0) {
            double a = i / f, b = (i + 1) / f;
            for (int s = int(std::floor(a)); s < int(std::ceil(b)); ++s) {
                double lo = std::max(a, double(s)), hi = std::min(b, double(s + 1));
                if (hi > lo) t.push_back({std::min(std::max(s, 0), in - 1), float((hi - lo) * f)});
            }
        } else {
            double s = (i + 0.5) / f - 0.5;
            int s0 = int(std::floor(s));
            float w1 = float(s - s0);
            t.push_back({std::min(std::max(s0, 0), in - 1), 1 - w1});
            t.push_back({std::min(std::max(s0 + 1, 0), in - 1), w1});
        }
    }
    return taps;
}

}  // namespace

SDL_Surface* resample(SDL_Surface* src, const SDL_Rect& region, int w, int h) {
    if (!src || w <= 0 || h <= 0 || region.w <= 0 || region.h <= 0) return nullptr;
    if (src->format->format != SDL_PIXELFORMAT_ARGB8888) return nullptr;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    const auto tx = weights(region.w, w), ty = weights(region.h, h);

    // Horizontal pass, then vertical, one source row at a time: only the
    // filtered rows the output rows still need are kept (a full-screen picture
    // resampled at once would take several times its size in floats).
    const int rw = region.w;
    std::vector<float> pre(size_t(rw) * 4);
    std::vector<std::vector<float>> kept;  // filtered rows from `first` on
    int first = 0;
    SDL_LockSurface(src);
    auto filtered = [&](int y) -> const std::vector<float>& {
        while (first + int(kept.size()) <= y) {
            const int sy = first + int(kept.size());
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) +
                                                                size_t(region.y + sy) * size_t(src->pitch)) + region.x;
            for (int x = 0; x < rw; ++x) {
                uint32_t p = row[x];
                float a = float(p >> 24) / 255.f;
                pre[size_t(x) * 4 + 0] = float((p >> 16) & 255) * a;
                pre[size_t(x) * 4 + 1] = float((p >> 8) & 255) * a;
                pre[size_t(x) * 4 + 2] = float(p & 255) * a;
                pre[size_t(x) * 4 + 3] = a;
            }
            std::vector<float> o(size_t(w) * 4, 0.f);
            for (int x = 0; x < w; ++x)
                for (const Tap& t : tx[size_t(x)])
                    for (int c = 0; c < 4; ++c) o[size_t(x) * 4 + size_t(c)] += pre[size_t(t.index) * 4 + size_t(c)] * t.weight;
            kept.push_back(std::move(o));
        }
        return kept[size_t(y - first)];
    };
    SDL_LockSurface(out);
    std::vector<float> acc(size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
        std::fill(acc.begin(), acc.end(), 0.f);
        // Source rows only move down with the output row: those above its first tap are done with.
        int lowest = ty[size_t(y)].empty() ? first : ty[size_t(y)].front().index;
        for (const Tap& t : ty[size_t(y)]) lowest = std::min(lowest, t.index);
        while (first < lowest && !kept.empty()) {
            kept.erase(kept.begin());
            ++first;
        }
        if (kept.empty() && first < lowest) first = lowest;
        for (const Tap& t : ty[size_t(y)]) {
            const float* in = filtered(t.index).data();
            for (int i = 0; i < w * 4; ++i) acc[size_t(i)] += in[i] * t.weight;
        }
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + size_t(y) * size_t(out->pitch));
        for (int x = 0; x < w; ++x) {
            float a = acc[size_t(x) * 4 + 3];
            uint32_t A = uint32_t(std::lround(std::min(std::max(a, 0.f), 1.f) * 255.f)), R = 0, G = 0, B = 0;
            if (a > 1e-6f) {
                auto ch = [&](int c) {
                    return uint32_t(std::lround(std::min(std::max(acc[size_t(x) * 4 + size_t(c)] / a, 0.f), 255.f)));
                };
                R = ch(0);
                G = ch(1);
                B = ch(2);
            }
            row[x] = (A << 24) | (R << 16) | (G << 8) | B;
        }
    }
    SDL_UnlockSurface(out);
    SDL_UnlockSurface(src);
    return out;
}

namespace {

enum TileKind : uint8_t { kEmpty, kSolid, kMixed };

TileKind tileKind(const SDL_Surface* s, int x0, int y0, int x1, int y1) {
    bool anySolid = false, anyClear = false;
    for (int y = y0; y < y1; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                            size_t(y) * size_t(s->pitch));
        for (int x = x0; x < x1; ++x) {
            uint32_t a = row[x] >> 24;
            if (a == 255) anySolid = true;
            else if (a == 0) anyClear = true;
            else return kMixed;
            if (anySolid && anyClear) return kMixed;
        }
    }
    return anySolid ? kSolid : kEmpty;
}

}  // namespace

PreparedPicture preparePicture(SDL_Surface* argb, bool mayCut) {
    PreparedPicture out;
    if (!argb || argb->format->format != SDL_PIXELFORMAT_ARGB8888) return out;
    const int w = argb->w, h = argb->h, t = PreparedPicture::kTile;
    const int cols = (w + t - 1) / t, rows = (h + t - 1) / t;
    std::vector<TileKind> kinds(size_t(cols) * size_t(rows));
    int64_t pixels[3] = {0, 0, 0};
    for (int ty = 0; ty < rows; ++ty)
        for (int tx = 0; tx < cols; ++tx) {
            const int x0 = tx * t, y0 = ty * t, x1 = std::min(w, x0 + t), y1 = std::min(h, y0 + t);
            TileKind k = tileKind(argb, x0, y0, x1, y1);
            kinds[size_t(ty) * size_t(cols) + size_t(tx)] = k;
            pixels[k] += int64_t(x1 - x0) * (y1 - y0);
        }
    const int64_t all = int64_t(w) * h;
    if (pixels[kSolid] == all) {
        // Solid through and through (the backgrounds): copied, never blended.
        out.whole = argb;
        out.opaque = true;
        return out;
    }
    // Cutting pays where a good share of the picture needs no blending: in a
    // large picture (clear sky between clouds), or where there are a few
    // tiles' worth of solid pixels (the body of a ground piece under its
    // ragged top); never where most of it is see-through.
    const bool pays = all >= PreparedPicture::kCutArea || pixels[kSolid] >= PreparedPicture::kCutSolid;
    if (!mayCut || !pays || pixels[kMixed] * 4 > all * 3) {
        out.whole = argb;
        return out;
    }
    // Runs of like tiles along each row of tiles; a run just like the one
    // under it in the row above (same columns, same kind) makes that one
    // taller, so a solid block is one copy, not one per row of tiles.
    struct Span {
        int x0, x1, y0, y1;  // in tiles, end exclusive
        TileKind kind;
    };
    std::vector<Span> spans;
    std::vector<size_t> above, here;  // spans ending on the previous row and on this one
    for (int ty = 0; ty < rows; ++ty) {
        here.clear();
        for (int tx = 0; tx < cols;) {
            const TileKind k = kinds[size_t(ty) * size_t(cols) + size_t(tx)];
            int end = tx + 1;
            while (end < cols && kinds[size_t(ty) * size_t(cols) + size_t(end)] == k) ++end;
            if (k != kEmpty) {
                size_t span = spans.size();
                for (size_t a : above)
                    if (spans[a].x0 == tx && spans[a].x1 == end && spans[a].kind == k) span = a;
                if (span < spans.size()) spans[span].y1 = ty + 1;
                else spans.push_back({tx, end, ty, ty + 1, k});
                here.push_back(span);
            }
            tx = end;
        }
        std::swap(above, here);
    }
    // Laid on two sheets (solid, see-through) in shelves as tall as their tallest run.
    int shelfX[2] = {0, 0}, shelfY[2] = {0, 0}, shelfH[2] = {0, 0};
    for (const Span& sp : spans) {
        PreparedPicture::Run r;
        r.at = {sp.x0 * t, sp.y0 * t, std::min(w, sp.x1 * t) - sp.x0 * t, std::min(h, sp.y1 * t) - sp.y0 * t};
        r.solid = sp.kind == kSolid;
        const int sheet = r.solid ? 0 : 1;
        if (shelfX[sheet] + r.at.w > w) {
            shelfX[sheet] = 0;
            shelfY[sheet] += shelfH[sheet];
            shelfH[sheet] = 0;
        }
        r.sheet = {shelfX[sheet], shelfY[sheet]};
        shelfX[sheet] += r.at.w;
        shelfH[sheet] = std::max(shelfH[sheet], r.at.h);
        out.runs.push_back(r);
    }
    for (int sheet = 0; sheet < 2; ++sheet) shelfY[sheet] += shelfH[sheet];
    SDL_Surface* sheets[2] = {nullptr, nullptr};
    for (int sheet = 0; sheet < 2; ++sheet) {
        if (shelfY[sheet] == 0) continue;
        sheets[sheet] = SDL_CreateRGBSurfaceWithFormat(0, w, shelfY[sheet], 32, SDL_PIXELFORMAT_ARGB8888);
        if (!sheets[sheet]) {
            for (SDL_Surface* s : sheets)
                if (s) SDL_FreeSurface(s);
            out.runs.clear();
            out.whole = argb;
            return out;
        }
    }
    for (const PreparedPicture::Run& r : out.runs) {
        SDL_Surface* to = sheets[r.solid ? 0 : 1];
        for (int y = 0; y < r.at.h; ++y)
            std::memcpy(static_cast<uint8_t*>(to->pixels) + size_t(r.sheet.y + y) * size_t(to->pitch) +
                            size_t(r.sheet.x) * 4,
                        static_cast<const uint8_t*>(argb->pixels) + size_t(r.at.y + y) * size_t(argb->pitch) +
                            size_t(r.at.x) * 4,
                        size_t(r.at.w) * 4);
    }
    out.solid = sheets[0];
    out.mixed = sheets[1];
    SDL_FreeSurface(argb);
    return out;
}

}  // namespace rd::internal
