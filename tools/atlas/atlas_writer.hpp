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
        std::string group;
    };
    struct Slot {
        int page = 0;
        int x = 0;  // the sprite's own pixels at 1x, padding and extrusion excluded
        int y = 0;
    };
    std::vector<Page> pages;
    std::vector<Slot> slots;  // one per sprite, in sprite order
};

// Each group (in `groups` order) gets pages of its own. Fails (adding a problem
// that names the SVG and its manifest) for a sprite too large for a page at 2x.
bool layOut(const std::vector<SpriteInfo>& sprites, const std::vector<std::string>& groups, int maxPage,
            BakeLayout& layout, Problems& problems);

// atlas_<page>@<density>x.page (the game's format) or .png.
std::string pageFileName(int page, int density, const char* extension = ".page");

struct AtlasOutput {
    std::filesystem::path outDir;    // index.json and the pages at every density
    std::filesystem::path cacheDir;  // raster cache and the record of written pages
    // When set, the 1x pages also go there as PNG, for the browser build,
    // which lets the browser decode them.
    std::filesystem::path webDir;
};

// `rasters[i][d]` is the cached PNG of sprite i at kDensities[d]. Writes the
// pages that changed since the last bake (counted in `pagesWritten`), then
// index.json, then removes pages of an earlier, larger bake.
bool writeAtlas(const std::vector<SpriteInfo>& sprites, const BakeLayout& layout,
                const std::vector<std::vector<std::filesystem::path>>& rasters, const AtlasOutput& output,
                Problems& problems, int& pagesWritten);

}  // namespace rundown::atlas
