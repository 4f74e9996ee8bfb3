/*
 * Decides where each rectangle goes and how many pages that takes. pack sorts the item indices by
 * size, then for each page tries candidate bins from small to large and keeps the first that holds
 * everything still remaining. When none does, it fills one bin of the largest size and carries the
 * misses over to the next page. fill runs one such attempt in a fresh MaxRectsBin, whose list of
 * free rectangles is rewritten after each insert. The attempts share one placements array, so a
 * later attempt overwrites what an abandoned one left.
 */
#include "packer.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <numeric>

namespace rundown::atlas {
namespace {

struct Rect {
    int x, y, w, h;
};

bool contains(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// The free rectangles may overlap. Together they cover the unused area, and each is as large as
// the placed items allow.
class MaxRectsBin {
public:
    MaxRectsBin(int w, int h) { free_.push_back({0, 0, w, h}); }

    // Leaves outX and outY alone when it returns false.
    bool insert(int w, int h, int& outX, int& outY) {
        int bestShort = INT_MAX;
        int bestLong = INT_MAX;
        const Rect* best = nullptr;
        for (const Rect& f : free_) {
            if (f.w < w || f.h < h) continue;
            int leftW = f.w - w;
            int leftH = f.h - h;
            int shortSide = std::min(leftW, leftH);
            int longSide = std::max(leftW, leftH);
            // The smallest leftover on the tighter side wins, then the smallest on the other. A
            // 30x20 item leaves 10 and 40 in a 40x60 gap but 5 and 15 in a 35x35 one, so it takes
            // the latter. Full ties keep the earlier rectangle.
            if (shortSide < bestShort || (shortSide == bestShort && longSide < bestLong)) {
                bestShort = shortSide;
                bestLong = longSide;
                best = &f;
            }
        }
        if (best == nullptr) return false;
        // Copied out before split runs, because split replaces free_ and leaves best dangling.
        Rect placed{best->x, best->y, w, h};
        split(placed);
        outX = placed.x;
        outY = placed.y;
        return true;
    }

private:
    void split(const Rect& used) {
        std::vector<Rect> next;
        next.reserve(free_.size() + 4);
        for (const Rect& f : free_) {
            if (used.x >= f.x + f.w || used.x + used.w <= f.x || used.y >= f.y + f.h || used.y + used.h <= f.y) {
                next.push_back(f);
                continue;
            }
            // Up to four full-length strips survive around the placed item, and they overlap on
            // purpose. Putting 20x10 in the corner of a 64x64 gap leaves 44x64 to the right and
            // 64x54 below.
            if (used.x > f.x) next.push_back({f.x, f.y, used.x - f.x, f.h});
            if (used.x + used.w < f.x + f.w) next.push_back({used.x + used.w, f.y, f.x + f.w - used.x - used.w, f.h});
            if (used.y > f.y) next.push_back({f.x, f.y, f.w, used.y - f.y});
            if (used.y + used.h < f.y + f.h) next.push_back({f.x, used.y + used.h, f.w, f.y + f.h - used.y - used.h});
        }
        // Drop free rectangles that lie inside another one.
        std::vector<Rect> pruned;
        pruned.reserve(next.size());
        for (std::size_t i = 0; i < next.size(); ++i) {
            bool inside = false;
            for (std::size_t j = 0; j < next.size() && !inside; ++j) {
                if (i == j || !contains(next[j], next[i])) continue;
                // Of two equal rectangles keep the first.
                inside = !contains(next[i], next[j]) || j < i;
            }
            if (!inside) pruned.push_back(next[i]);
        }
        free_ = std::move(pruned);
    }

    std::vector<Rect> free_;
};

// Places `order` (indices into items) in a w x h bin; returns the indices that
// did not fit. `stopAtFirstMiss` makes a trial bin give up early.
std::vector<std::size_t> fill(const std::vector<PackItem>& items, const std::vector<std::size_t>& order, int w, int h,
                              bool stopAtFirstMiss, std::vector<Placement>& placements, int page) {
    MaxRectsBin bin(w, h);
    std::vector<std::size_t> missed;
    for (std::size_t index : order) {
        int x = 0;
        int y = 0;
        if (bin.insert(items[index].width, items[index].height, x, y)) {
            placements[index] = {page, x, y};
        } else {
            missed.push_back(index);
            if (stopAtFirstMiss) return missed;
        }
    }
    return missed;
}

}  // namespace

PackResult pack(const std::vector<PackItem>& items, int maxSide) {
    PackResult result;
    result.placements.resize(items.size());

    std::vector<std::size_t> remaining(items.size());
    std::iota(remaining.begin(), remaining.end(), std::size_t{0});
    // Big and awkward first: that is what leaves the fewest holes.
    std::stable_sort(remaining.begin(), remaining.end(), [&](std::size_t a, std::size_t b) {
        int sideA = std::max(items[a].width, items[a].height);
        int sideB = std::max(items[b].width, items[b].height);
        if (sideA != sideB) return sideA > sideB;
        return items[a].width * items[a].height > items[b].width * items[b].height;
    });

    // Candidate bins from 64 px up to the page limit, smallest area first,
    // squarer first among equal areas.
    std::vector<std::pair<int, int>> bins;
    std::vector<int> sides;
    // A limit of 1000 gives 64, 128, 256, 512 and 1000; a limit of 64 or less gives just the limit
    // itself.
    for (int s = 64; s < maxSide; s *= 2) sides.push_back(s);
    sides.push_back(maxSide);
    for (int w : sides) {
        for (int h : sides) bins.emplace_back(w, h);
    }
    std::stable_sort(bins.begin(), bins.end(), [](const auto& a, const auto& b) {
        long long areaA = 1LL * a.first * a.second;
        long long areaB = 1LL * b.first * b.second;
        if (areaA != areaB) return areaA < areaB;
        // 128x128 comes before 64x256, which has the same area.
        return std::abs(a.first - a.second) < std::abs(b.first - b.second);
    });

    while (!remaining.empty()) {
        int page = int(result.pages.size());
        long long need = 0;
        for (std::size_t index : remaining) need += 1LL * items[index].width * items[index].height;

        std::vector<std::size_t> left;
        bool allFit = false;
        for (const auto& [w, h] : bins) {
            // Enough area does not prove a fit, but too little rules one out without a trial.
            if (1LL * w * h < need) continue;
            if (fill(items, remaining, w, h, true, result.placements, page).empty()) {
                allFit = true;
                break;
            }
        }
        if (!allFit) left = fill(items, remaining, maxSide, maxSide, false, result.placements, page);

        PackedPage used;
        for (std::size_t index : remaining) {
            if (std::find(left.begin(), left.end(), index) != left.end()) continue;
            used.width = std::max(used.width, result.placements[index].x + items[index].width);
            used.height = std::max(used.height, result.placements[index].y + items[index].height);
        }
        // With nothing placed, remaining would never shrink and the loop would not end.
        if (left.size() == remaining.size()) break;  // cannot happen when every item fits a page alone
        result.pages.push_back(used);
        remaining = std::move(left);
    }
    return result;
}

}  // namespace rundown::atlas
