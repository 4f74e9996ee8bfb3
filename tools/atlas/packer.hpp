// Places rectangles on as few pages as it can (maximal-rectangles packing,
// best short side fit), trying small pages first so a handful of sprites does
// not get a 2048 px page.
#pragma once

#include <vector>

namespace rundown::atlas {

struct PackItem {
    int width = 0;
    int height = 0;
};

struct Placement {
    int page = 0;
    int x = 0;
    int y = 0;
};

struct PackedPage {
    int width = 0;  // the extent actually used, not the bin tried
    int height = 0;
};

struct PackResult {
    std::vector<Placement> placements;  // one per item, in item order
    std::vector<PackedPage> pages;
};

// Every item must fit a maxSide x maxSide page on its own (the caller checks);
// items are never rotated. The result depends only on the input.
PackResult pack(const std::vector<PackItem>& items, int maxSide);

}  // namespace rundown::atlas
