// Resampling of sprite pictures to the size they cover on screen, once, so that
// the software renderer only ever copies them. Downscaling averages the
// covered area; upscaling interpolates linearly. Colours are weighted by their
// alpha so that transparent edges do not darken.
#include <algorithm>
#include <cmath>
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
            // Output i covers the source span from a to b. For 5 pixels into 2, f is 0.4 and
            // output 0 covers 0 to 2.5: pixels 0 and 1 weigh 0.4 each and pixel 2 weighs 0.2,
            // which adds up to 1.
            double a = i / f, b = (i + 1) / f;
            for (int s = int(std::floor(a)); s < int(std::ceil(b)); ++s) {
                double lo = std::max(a, double(s)), hi = std::min(b, double(s + 1));
                // Rounding can push b slightly past the last pixel; the clamp gives that sliver to
                // the edge pixel.
                if (hi > lo) t.push_back({std::min(std::max(s, 0), in - 1), float((hi - lo) * f)});
            }
        } else {
            // Pixel centres are matched, hence the halves. For 2 pixels into 4, output 1 lands at
            // 0.25 and takes 0.75 of pixel 0 and 0.25 of pixel 1. Output 0 lands at -0.25, where
            // both taps clamp to pixel 0.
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

// The caller owns the returned surface and frees it. The region must lie inside the source, as it
// is not checked against its size. Filtering the two directions separately needs far fewer reads
// than visiting the whole covered area for each output pixel.
SDL_Surface* resample(SDL_Surface* src, const SDL_Rect& region, int w, int h) {
    if (!src || w <= 0 || h <= 0 || region.w <= 0 || region.h <= 0) return nullptr;
    if (src->format->format != SDL_PIXELFORMAT_ARGB8888) return nullptr;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    const auto tx = weights(region.w, w), ty = weights(region.h, h);

    // Premultiplied source rows of the region.
    const int rw = region.w, rh = region.h;
    // Four floats for each pixel: red, green and blue from 0 to 255 times alpha, then alpha from 0
    // to 1.
    std::vector<float> pre(size_t(rw) * size_t(rh) * 4);
    SDL_LockSurface(src);
    for (int y = 0; y < rh; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) +
                                                            size_t(region.y + y) * size_t(src->pitch)) + region.x;
        float* o = &pre[size_t(y) * size_t(rw) * 4];
        for (int x = 0; x < rw; ++x) {
            uint32_t p = row[x];
            float a = float(p >> 24) / 255.f;
            o[x * 4 + 0] = float((p >> 16) & 255) * a;
            o[x * 4 + 1] = float((p >> 8) & 255) * a;
            o[x * 4 + 2] = float(p & 255) * a;
            o[x * 4 + 3] = a;
        }
    }
    SDL_UnlockSurface(src);

    // Horizontal pass, then vertical.
    std::vector<float> mid(size_t(w) * size_t(rh) * 4, 0.f);
    // The result is already w wide but still has the region's height; the vertical pass below
    // brings it to h rows.
    for (int y = 0; y < rh; ++y) {
        const float* in = &pre[size_t(y) * size_t(rw) * 4];
        float* o = &mid[size_t(y) * size_t(w) * 4];
        for (int x = 0; x < w; ++x)
            for (const Tap& t : tx[size_t(x)])
                for (int c = 0; c < 4; ++c) o[x * 4 + c] += in[t.index * 4 + c] * t.weight;
    }
    SDL_LockSurface(out);
    std::vector<float> acc(size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
        std::fill(acc.begin(), acc.end(), 0.f);
        for (const Tap& t : ty[size_t(y)]) {
            const float* in = &mid[size_t(t.index) * size_t(w) * 4];
            for (int i = 0; i < w * 4; ++i) acc[size_t(i)] += in[i] * t.weight;
        }
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + size_t(y) * size_t(out->pitch));
        for (int x = 0; x < w; ++x) {
            float a = acc[size_t(x) * 4 + 3];
            uint32_t A = uint32_t(std::lround(std::min(std::max(a, 0.f), 1.f) * 255.f)), R = 0, G = 0, B = 0;
            // Dividing by alpha undoes the weighting. An opaque red of 200 averaged with a clear
            // pixel gives 100 at alpha 0.5, which is stored as red 200 with alpha 128. Near zero
            // alpha the division is skipped and the pixel becomes clear black.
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
    return out;
}

}  // namespace rd::internal
