// Shared vocabulary of the sprite atlas baker: what a sprite is once its
// manifest entry and SVG have been read, the bake's fixed densities and the
// list of problems every stage adds to instead of stopping at the first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rundown::atlas {

// The camera shows 10 world units of height; at 1280x720 that is 72 px per unit.
inline constexpr int kPixelsPerUnit = 72;
inline constexpr int kDensities[] = {1, 2};

// Around every sprite on a shared page: 1 px of its own edge copied outwards so
// bilinear filtering never samples a neighbour, then 2 px of transparency. Both
// are in 1x pixels; the 2x page is the 1x layout doubled.
inline constexpr int kExtrude = 1;
inline constexpr int kPadding = 2;

struct SpriteInfo {
    std::string name;  // path below the sprites folder, without ".svg"
    std::filesystem::path svgFile;
    std::filesystem::path manifestFile;
    std::string contentKey;  // hash of the SVG's bytes, keys the raster cache
    double width = 0;        // world units
    double height = 0;
    double pivotX = 0.5;  // normalised from the bottom-left corner
    double pivotY = 0.5;
    double resolution = 1;
    bool ownPage = false;
    std::string group;   // pages are packed per group (groups.json); "common" by default
    int pixelWidth = 0;  // at 1x, resolution included; 2x is exactly double
    int pixelHeight = 0;
};

// Errors carry the file (and manifest key) they are about, so an artist can go
// straight to it; the bake reports all of them, then fails.
class Problems {
public:
    void error(const std::filesystem::path& file, const std::string& message);
    void warning(const std::filesystem::path& file, const std::string& message);
    bool failed() const { return !errors_.empty(); }
    const std::vector<std::string>& errors() const { return errors_; }
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    std::vector<std::string> errors_;
    std::vector<std::string> warnings_;
};

}  // namespace rundown::atlas
