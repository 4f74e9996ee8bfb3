// Which sprites share pages: assets/sprites/groups.json names groups (a
// scene's art, one theme's backgrounds and ground) and lists the sprites of
// each by folder, name or a name with '*' in its last part. The game loads a
// group's pages only while it draws from them, so the menu never decodes the
// run's art and a run holds one theme at a time.
#pragma once

#include "atlas.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace rundown::atlas {

inline constexpr const char* kGroupsFile = "groups.json";
inline constexpr const char* kDefaultGroup = "common";

// Sets every sprite's group from <root>/groups.json (all stay in "common"
// without the file). A sprite joins the first group whose list names it; a
// pattern that names no sprite is an error, so a renamed folder cannot
// silently move its art back into "common". Returns the groups in file order,
// "common" last.
std::vector<std::string> assignGroups(const std::filesystem::path& root, std::vector<SpriteInfo>& sprites,
                                      Problems& problems);

// Whether `pattern` names the sprite: the same name, a folder above it, or a
// name whose last part matches with '*' standing for any run of characters.
bool patternNames(const std::string& pattern, const std::string& sprite);

}  // namespace rundown::atlas
