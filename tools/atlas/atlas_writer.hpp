// Lays the sprites out on pages, composes each page at every density from the
// cached rasters (with edge extrusion) and writes the pages and index.json.
#pragma once

#include "atlas.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace rundown::atlas {

struct BakeLayout {
    struct Page {
        int width = 0;  // at 1x
        int height = 0;
        bool ownPage = false;
    };
    struct Slot {
        int page = 0;
        int x = 0;      // the sprite's own pixels at 1x, padding and extrusion excluded
        int y = 0;
    };
    std::vector<Page> pages;
    std::vector<Slot> slots;  // one per sprite, in sprite order
};

// Fails (adding a problem that names the SVG and its manifest) for a sprite too
// large for a page at 2x.
bool layOut(const std::vector<SpriteInfo>& sprites, int maxPage, BakeLayout& layout, Problems& problems);

std::string pageFileName(int page, int density);

// `rasters[i][d]` is the cached PNG of sprite i at kDensities[d]. Writes the
// pages that changed since the last bake (counted in `pagesWritten`), then
// index.json, then removes pages of an earlier, larger bake.
bool writeAtlas(const std::vector<SpriteInfo>& sprites, const BakeLayout& layout,
                const std::vector<std::vector<std::filesystem::path>>& rasters, const std::filesystem::path& outDir,
                const std::filesystem::path& cacheDir, Problems& problems, int& pagesWritten);

}  // namespace rundown::atlas
