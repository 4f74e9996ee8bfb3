// Pictures made ready for the software renderer: resampled to the size they
// cover on screen, once, so that drawing only ever copies them (downscaling
// averages the covered area; upscaling interpolates linearly; colours are
// weighted by their alpha so that transparent edges do not darken), and large
// ones cut into runs of tiles by what blending they need.
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/internal/render_internal.h"

namespace rd::internal {

namespace {

// Weights are whole numbers of 1/16384: a premultiplied channel (up to
// 255 * 255) times a weight sums within 32 bits.
constexpr int kWeightBits = 14;
constexpr uint32_t kOne = 1u << kWeightBits;

// For each output position, the first source position it draws on and the
// weights of it and the ones after (each position's weights sum to kOne).
struct Taps {
    std::vector<int> first, count;
    std::vector<uint32_t> weights;  // `widest` per position, zero past count
    int widest = 0;
};

Taps weights(int in, int out) {
    std::vector<std::vector<std::pair<int, double>>> taps(static_cast<size_t>(out));
    const double f = double(out) / double(in);
    for (int i = 0; i < out; ++i) {
        auto& t = taps[static_cast<size_t>(i)];
        if (f < 1.0) {
            double a = i / f, b = (i + 1) / f;
            for (int s = int(std::floor(a)); s < int(std::ceil(b)); ++s) {
                double lo = std::max(a, double(s)), hi = std::min(b, double(s + 1));
                if (hi > lo) t.push_back({std::min(std::max(s, 0), in - 1), (hi - lo) * f});
            }
        } else {
            double s = (i + 0.5) / f - 0.5;
            int s0 = int(std::floor(s));
            double w1 = s - s0;
            t.push_back({std::min(std::max(s0, 0), in - 1), 1 - w1});
            t.push_back({std::min(std::max(s0 + 1, 0), in - 1), w1});
        }
    }
    Taps out_;
    for (const auto& t : taps) {
        int lo = in, hi = 0;
        for (const auto& [index, w] : t) {
            lo = std::min(lo, index);
            hi = std::max(hi, index);
        }
        out_.widest = std::max(out_.widest, hi - lo + 1);
    }
    out_.first.resize(size_t(out));
    out_.count.resize(size_t(out));
    out_.weights.assign(size_t(out) * size_t(out_.widest), 0);
    for (int i = 0; i < out; ++i) {
        const auto& t = taps[size_t(i)];
        int lo = in, hi = 0;
        for (const auto& [index, w] : t) {
            lo = std::min(lo, index);
            hi = std::max(hi, index);
        }
        if (t.empty()) lo = hi = 0;
        out_.first[size_t(i)] = lo;
        out_.count[size_t(i)] = hi - lo + 1;
        uint32_t* w = &out_.weights[size_t(i) * size_t(out_.widest)];
        double total = 0;
        for (const auto& [index, weight] : t) total += weight;
        // Rounded, with what rounding loses or adds given to the heaviest, so that a flat colour stays flat.
        int64_t sum = 0;
        int heaviest = 0;
        for (const auto& [index, weight] : t) {
            const int k = index - lo;
            w[k] += uint32_t(std::lround(weight / (total > 0 ? total : 1) * kOne));
        }
        for (int k = 0; k < hi - lo + 1; ++k) {
            sum += w[k];
            if (w[k] > w[heaviest]) heaviest = k;
        }
        w[heaviest] = uint32_t(int64_t(w[heaviest]) + int64_t(kOne) - sum);
    }
    return out_;
}

// acc = (first ? kOne / 2 : acc) + in * weight over the four channels of n
// pixels, written out per pixel so that each becomes one vector operation.
void addWeighted(uint32_t* __restrict acc, const uint32_t* __restrict in, uint32_t weight, size_t n, bool first) {
    if (first) {
        for (size_t i = 0; i < n * 4; i += 4) {
            acc[i] = kOne / 2 + in[i] * weight;
            acc[i + 1] = kOne / 2 + in[i + 1] * weight;
            acc[i + 2] = kOne / 2 + in[i + 2] * weight;
            acc[i + 3] = kOne / 2 + in[i + 3] * weight;
        }
        return;
    }
    for (size_t i = 0; i < n * 4; i += 4) {
        acc[i] += in[i] * weight;
        acc[i + 1] += in[i + 1] * weight;
        acc[i + 2] += in[i + 2] * weight;
        acc[i + 3] += in[i + 3] * weight;
    }
}

}  // namespace

SDL_Surface* resample(SDL_Surface* src, const SDL_Rect& region, int w, int h, const SDL_Rect* window, int firstRow) {
    if (!src || w <= 0 || h <= 0 || region.w <= 0 || region.h <= 0) return nullptr;
    if (src->format->format != SDL_PIXELFORMAT_ARGB8888) return nullptr;
    const SDL_Rect all{0, 0, w, h};
    SDL_Rect part = all;
    if (window && !SDL_IntersectRect(window, &all, &part)) return nullptr;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, part.w, part.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    const Taps tx = weights(region.w, w), ty = weights(region.h, h);

    // Horizontal pass, then vertical, one source row at a time, in whole
    // numbers on colours weighted by their alpha (255 * 255 for a solid
    // white): only the filtered rows the output rows still need are kept, in
    // a ring as deep as the most source rows one output row draws on.
    // Only the source columns the part's own columns draw on are weighted.
    const int x0 = tx.first[size_t(part.x)];
    const int x1 = tx.first[size_t(part.x + part.w - 1)] + tx.count[size_t(part.x + part.w - 1)];
    const int pw = part.w, depth = std::max(1, ty.widest);
    std::vector<uint32_t> pre(size_t(region.w) * 4), ring(size_t(depth) * size_t(pw) * 4);
    std::vector<int> ringRow(size_t(depth), -1);
    SDL_LockSurface(src);
    auto filtered = [&](int y) -> const uint32_t* {
        uint32_t* o = &ring[size_t(y % depth) * size_t(pw) * 4];
        if (ringRow[size_t(y % depth)] == y) return o;
        ringRow[size_t(y % depth)] = y;
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) +
                                                            size_t(region.y + y - firstRow) * size_t(src->pitch)) +
                          region.x;
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = row[x], a = p >> 24;
            pre[size_t(x) * 4 + 0] = ((p >> 16) & 255) * a;
            pre[size_t(x) * 4 + 1] = ((p >> 8) & 255) * a;
            pre[size_t(x) * 4 + 2] = (p & 255) * a;
            pre[size_t(x) * 4 + 3] = a * 255;
        }
        if (tx.widest == 2) {
            // Upscaling: two taps everywhere, the loop the compiler unrolls best.
            for (int i = 0; i < pw; ++i) {
                const int x = part.x + i;
                const uint32_t* in = &pre[size_t(tx.first[size_t(x)]) * 4];
                const uint32_t w0 = tx.weights[size_t(x) * 2], w1 = tx.weights[size_t(x) * 2 + 1];
                const uint32_t* in1 = tx.count[size_t(x)] > 1 ? in + 4 : in;
                uint32_t* to = &o[size_t(i) * 4];
                to[0] = (in[0] * w0 + in1[0] * w1 + kOne / 2) >> kWeightBits;
                to[1] = (in[1] * w0 + in1[1] * w1 + kOne / 2) >> kWeightBits;
                to[2] = (in[2] * w0 + in1[2] * w1 + kOne / 2) >> kWeightBits;
                to[3] = (in[3] * w0 + in1[3] * w1 + kOne / 2) >> kWeightBits;
            }
            return o;
        }
        for (int j = 0; j < pw; ++j) {
            const int x = part.x + j;
            const uint32_t* in = &pre[size_t(tx.first[size_t(x)]) * 4];
            const uint32_t* wt = &tx.weights[size_t(x) * size_t(tx.widest)];
            uint32_t c[4] = {kOne / 2, kOne / 2, kOne / 2, kOne / 2};
            for (int k = 0, n = tx.count[size_t(x)]; k < n; ++k, in += 4)
                for (int i = 0; i < 4; ++i) c[i] += in[i] * wt[k];
            for (int i = 0; i < 4; ++i) o[size_t(j) * 4 + size_t(i)] = c[i] >> kWeightBits;
        }
        return o;
    };
    SDL_LockSurface(out);
    std::vector<uint32_t> acc(size_t(pw) * 4);
    for (int oy = 0; oy < part.h; ++oy) {
        const int y = part.y + oy;
        const int n = ty.count[size_t(y)];
        const uint32_t* wt = &ty.weights[size_t(y) * size_t(ty.widest)];
        bool firstTap = true;
        for (int k = 0; k < n; ++k) {
            if (wt[k] == 0) continue;
            addWeighted(acc.data(), filtered(ty.first[size_t(y)] + k), wt[k], size_t(pw), firstTap);
            firstTap = false;
        }
        if (firstTap) std::fill(acc.begin(), acc.end(), 0u);
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + size_t(oy) * size_t(out->pitch));
        for (int x = 0; x < pw; ++x) {
            const uint32_t* v = &acc[size_t(x) * 4];
            const uint32_t a = v[3] >> kWeightBits;  // alpha * 255
            uint32_t A = 0, R = 0, G = 0, B = 0;
            if (a >= 255 * 255) {
                // Solid: no alpha to divide by (most of a background).
                A = 255;
                R = ((v[0] >> kWeightBits) + 127) / 255;
                G = ((v[1] >> kWeightBits) + 127) / 255;
                B = ((v[2] >> kWeightBits) + 127) / 255;
            } else if (a > 0) {
                A = (a + 127) / 255;
                const float k = 255.0f / float(a);
                auto ch = [&](int c) {
                    return std::min<uint32_t>(uint32_t(float(v[c] >> kWeightBits) * k + 0.5f), 255);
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

int rowsDrawnOn(int outBottom, int inH, int outH) {
    // Averaging reaches the source row under the output's bottom edge;
    // interpolating, the one after the nearest.
    const int64_t under = (int64_t(outBottom) * inH + outH - 1) / outH;
    return int(std::min<int64_t>(inH, under + 1));
}

namespace {

enum TileKind : uint8_t { kEmpty, kSolid, kMixed };

TileKind tileKind(const SDL_Surface* s, int x0, int y0, int x1, int y1) {
    bool anySolid = false, anyClear = false;
    for (int y = y0; y < y1; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch));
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
    for (const Span& sp : spans) {
        PreparedPicture::Run r;
        r.at = {sp.x0 * t, sp.y0 * t, std::min(w, sp.x1 * t) - sp.x0 * t, std::min(h, sp.y1 * t) - sp.y0 * t};
        r.solid = sp.kind == kSolid;
        out.runs.push_back(r);
    }
    // Laid on two sheets (solid, see-through) as tightly as they go: tallest
    // first, each at the lowest place along the top of what is already laid
    // (in whole tiles across, the runs' own grid), leftmost on a tie, on the
    // sheet width that leaves the least room unused.
    std::vector<size_t> order(out.runs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return out.runs[a].at.h > out.runs[b].at.h; });
    int sheetW[2] = {w, w}, sheetH[2] = {0, 0};
    for (int sheet = 0; sheet < 2; ++sheet) {
        int widest = 0;
        for (size_t i : order)
            if (out.runs[i].solid == (sheet == 0)) widest = std::max(widest, out.runs[i].at.w);
        if (widest == 0) continue;
        int64_t best = INT64_MAX;
        std::vector<SDL_Point> at(out.runs.size()), bestAt;
        for (int sw = widest; sw <= w; sw = std::min(w, (sw / t + 1) * t)) {
            std::vector<int> sky(size_t((sw + t - 1) / t), 0);
            int height = 0;
            for (size_t i : order) {
                const PreparedPicture::Run& r = out.runs[i];
                if (r.solid != (sheet == 0)) continue;
                const int span = (r.at.w + t - 1) / t;
                int bestX = 0, bestY = INT32_MAX;
                for (int c = 0; c * t + r.at.w <= sw; ++c) {
                    int y = 0;
                    for (int k = c; k < c + span; ++k) y = std::max(y, sky[size_t(k)]);
                    if (y < bestY) {
                        bestY = y;
                        bestX = c;
                    }
                }
                at[i] = {bestX * t, bestY};
                for (int k = bestX; k < bestX + span; ++k) sky[size_t(k)] = bestY + r.at.h;
                height = std::max(height, bestY + r.at.h);
            }
            if (int64_t(sw) * height < best) {
                best = int64_t(sw) * height;
                bestAt = at;
                sheetW[sheet] = sw;
                sheetH[sheet] = height;
            }
            if (sw == w) break;
        }
        for (size_t i : order)
            if (out.runs[i].solid == (sheet == 0)) out.runs[i].sheet = bestAt[i];
    }
    // What the sheets leave unused is memory spent for the blending saved: at
    // most an eighth of the picture (a full-screen wipe), or 1 MiB (a panel's
    // solid middle between its soft edges, which lie badly on one sheet).
    const int64_t laid = int64_t(sheetW[0]) * sheetH[0] + int64_t(sheetW[1]) * sheetH[1];
    if (laid - all > std::max(all / 8, PreparedPicture::kUnusedArea)) {
        out.runs.clear();
        out.whole = argb;
        return out;
    }
    SDL_Surface* sheets[2] = {nullptr, nullptr};
    for (int sheet = 0; sheet < 2; ++sheet) {
        if (sheetH[sheet] == 0) continue;
        sheets[sheet] = SDL_CreateRGBSurfaceWithFormat(0, sheetW[sheet], sheetH[sheet], 32, SDL_PIXELFORMAT_ARGB8888);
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
            std::memcpy(
                static_cast<uint8_t*>(to->pixels) + size_t(r.sheet.y + y) * size_t(to->pitch) + size_t(r.sheet.x) * 4,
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
