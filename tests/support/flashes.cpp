#include "support/flashes.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/internal/render.h"
#include "support/contrast.h"

namespace rdtest {

namespace {
// The screen in a grid of cells; an area is a window of cells about a tenth
// of the screen, at every place the grid allows.
constexpr int kCols = 32, kRows = 18, kAreaCols = 10, kAreaRows = 6;
// What counts as a flash's change, and the brightness below which its darker side must lie.
constexpr double kChange = 0.1, kDarker = 0.8;

double linear(uint8_t channel) {
    double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
}  // namespace

FlashMeter::FlashMeter(GameHarness& game) : game_(game) {
    rd::RenderSystem* render = rd::RenderSystem::current();
    ok_ = render && render->useOffscreenTarget();
}

void FlashMeter::step(int frames) {
    for (int i = 0; i < frames; ++i) {
        game_.step();
        measure();
    }
}

void FlashMeter::measure() {
    rd::RenderSystem* render = rd::RenderSystem::current();
    SDL_Renderer* r = render ? render->targetRenderer() : nullptr;
    if (!r) {
        ok_ = false;
        return;
    }
    const int w = render->width(), h = render->height();
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) != 0) {
        ok_ = false;
        return;
    }
    static double table[256];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 256; ++i) table[i] = linear(uint8_t(i));
        made = true;
    }
    std::vector<double> cell(kCols * kRows, 0.0);
    std::vector<int> count(kCols * kRows, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            const int c = std::min(kCols - 1, x * kCols / w) + std::min(kRows - 1, y * kRows / h) * kCols;
            cell[size_t(c)] += 0.2126 * table[p[0]] + 0.7152 * table[p[1]] + 0.0722 * table[p[2]];
            ++count[size_t(c)];
        }
    for (size_t i = 0; i < cell.size(); ++i) cell[i] /= std::max(1, count[i]);
    std::vector<double> areas;
    for (int ay = 0; ay + kAreaRows <= kRows; ++ay)
        for (int ax = 0; ax + kAreaCols <= kCols; ++ax) {
            double sum = 0;
            for (int y = ay; y < ay + kAreaRows; ++y)
                for (int x = ax; x < ax + kAreaCols; ++x) sum += cell[size_t(x + y * kCols)];
            areas.push_back(sum / (kAreaCols * kAreaRows));
        }
    series_.push_back(std::move(areas));
}

double FlashMeter::brightestChange() const {
    double most = 0;
    for (size_t t = 1; t < series_.size(); ++t)
        for (size_t a = 0; a < series_[t].size(); ++a)
            most = std::max(most, std::fabs(series_[t][a] - series_[t - 1][a]));
    return most;
}

int FlashMeter::mostFlashesInASecond() const {
    if (series_.empty()) return 0;
    int most = 0;
    for (size_t a = 0; a < series_[0].size(); ++a) {
        // The changes of a tenth or more, each counted when it completes:
        // from the last turning point, the brightness moved that far the other way.
        std::vector<size_t> changes;
        double low = series_[0][a], high = low;
        int rising = 0;  // 1 rising, -1 falling, 0 not known yet
        for (size_t t = 1; t < series_.size(); ++t) {
            const double v = series_[t][a];
            if (rising >= 0 && v > high) high = v;
            if (rising <= 0 && v < low) low = v;
            if (rising >= 0 && high - v >= kChange && std::min(high, v) < kDarker) {
                changes.push_back(t);
                rising = -1;
                low = v;
            } else if (rising <= 0 && v - low >= kChange && std::min(low, v) < kDarker) {
                changes.push_back(t);
                rising = 1;
                high = v;
            }
        }
        // A flash is a pair of opposite changes: the most pairs in any 60 frames.
        for (size_t i = 0; i < changes.size(); ++i) {
            size_t j = i;
            while (j < changes.size() && changes[j] < changes[i] + 60) ++j;
            most = std::max(most, int((j - i) / 2));
        }
    }
    return most;
}

}  // namespace rdtest
