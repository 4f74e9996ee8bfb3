// Turns SVGs into PNGs with rsvg-convert, several processes at a time, into a
// cache keyed by the SVG's content and the pixel size, so a rebake only runs
// rsvg-convert for sprites whose file or size changed.
#pragma once

#include "atlas.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace rundown::atlas {

struct RasterJob {
    std::filesystem::path svgFile;
    std::filesystem::path cacheFile;
    int width = 0;
    int height = 0;
};

struct RasterStats {
    int rasterised = 0;
    int fromCache = 0;
};

// Finds the rasteriser (a path, or a name looked up on PATH) and returns a
// fingerprint of the installed binary, so an upgrade of it invalidates the
// cache. Empty, with a problem added, when it cannot be found.
std::string rasteriserFingerprint(const std::string& rsvg, Problems& problems);

std::filesystem::path cacheFileFor(const std::filesystem::path& cacheDir, const SpriteInfo& sprite, int density,
                                   const std::string& fingerprint);

// Makes every job's cache file exist and hold a valid, non-empty PNG of the
// job's size. Runs at most `parallel` rasterisers at once. Failures are added
// to `problems` with the SVG named.
void rasterise(const std::vector<RasterJob>& jobs, const std::string& rsvg, int parallel,
               const std::filesystem::path& cacheDir, Problems& problems, RasterStats& stats);

}  // namespace rundown::atlas
