// Reads what the baker needs from an SVG without rendering it: the root
// element's viewBox (for the aspect ratio of a sprite given only a width or a
// height), a content hash for the raster cache, and hints about unsupported SVG features.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rundown::atlas {

struct ViewBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Returns false with a reason when there is no <svg> root or no usable viewBox.
bool readViewBox(std::string_view svgText, ViewBox& out, std::string& reason);

// Elements rsvg-convert renders differently from machine to machine, or that
// reach outside the file; the art keeps to plain shapes, paths and gradients.
std::vector<std::string> unsupportedFeatures(std::string_view svgText);

std::uint64_t contentHash(std::string_view bytes, std::uint64_t seed = 0);

}  // namespace rundown::atlas
