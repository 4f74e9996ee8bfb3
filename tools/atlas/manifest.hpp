// Walks the sprites folder and turns every SVG and its folder's sprites.json
// entry into a SpriteInfo, checking that both sides match and that every
// manifest value is one the baker understands.
#pragma once

#include "atlas.hpp"

#include <filesystem>
#include <vector>

namespace rundown::atlas {

// Sprites come back sorted by name. Any problem is added to `problems`; the
// returned list then holds only the sprites that were fine.
std::vector<SpriteInfo> loadSprites(const std::filesystem::path& root, Problems& problems);

}  // namespace rundown::atlas
