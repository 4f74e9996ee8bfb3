/*
 * Matches sprite names against the patterns in the groups file and stamps each sprite with the
 * first group that claims it. Mistakes in single entries are added to the problems and skipped, so
 * one run reports them all. The returned order is the order in which pages are laid out.
 */
#include "groups.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <sstream>

namespace rundown::atlas {
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;  // file order decides which group takes a sprite

namespace {

// '*' matches any run of characters other than '/'.
bool globMatch(const char* p, const char* s) {
    if (*p == 0) return *s == 0;
    if (*p == '*') {
        // Tries the rest of the pattern at each position, starting with an empty run: "bg/tree*"
        // matches "bg/tree" and "bg/tree2", but not "bg/tree/oak", because the run stops at '/'.
        for (;; ++s) {
            if (globMatch(p + 1, s)) return true;
            if (*s == 0 || *s == '/') return false;
        }
    }
    return *s != 0 && *s == *p && globMatch(p + 1, s + 1);
}

}  // namespace

bool patternNames(const std::string& pattern, const std::string& sprite) {
    if (pattern.empty()) return false;
    if (pattern.find('*') != std::string::npos) return globMatch(pattern.c_str(), sprite.c_str());
    // The '/' test keeps a folder from claiming names that merely start alike: "run/tree" names
    // "run/tree/oak" but not "run/treehouse".
    return sprite == pattern || (sprite.size() > pattern.size() && sprite.compare(0, pattern.size(), pattern) == 0 &&
                                 sprite[pattern.size()] == '/');
}

std::vector<std::string> assignGroups(const fs::path& root, std::vector<SpriteInfo>& sprites, Problems& problems) {
    // Done before anything can return early, so sprites have a valid group even when the file is
    // absent or malformed.
    for (SpriteInfo& s : sprites) s.group = kDefaultGroup;
    std::vector<std::string> order;
    const fs::path file = root / kGroupsFile;
    std::error_code ec;
    if (!fs::exists(file, ec)) return {kDefaultGroup};

    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    json doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        problems.error(file, "must be a JSON object of groups, each a list of sprite folders or names");
        return {kDefaultGroup};
    }
    std::vector<bool> placed(sprites.size(), false);
    for (auto g = doc.begin(); g != doc.end(); ++g) {
        const std::string& name = g.key();
        if (name.empty() || name == kDefaultGroup) {
            problems.error(file, "\"" + name + "\": not a group name of its own (\"common\" holds the rest)");
            continue;
        }
        if (!g.value().is_array()) {
            problems.error(file, "\"" + name + "\": must be a list of sprite folders or names");
            continue;
        }
        order.push_back(name);
        for (const json& p : g.value()) {
            if (!p.is_string()) {
                problems.error(file, "\"" + name + "\": " + p.dump() + " is not a folder or sprite name");
                continue;
            }
            const std::string pattern = p.get<std::string>();
            bool any = false;
            for (std::size_t i = 0; i < sprites.size(); ++i) {
                if (!patternNames(pattern, sprites[i].name)) continue;
                // Set even if an earlier group already took the sprite: overlapping patterns are
                // allowed, and only one that matches nothing is an error.
                any = true;
                if (!placed[i]) {
                    placed[i] = true;
                    sprites[i].group = name;
                }
            }
            if (!any) problems.error(file, "\"" + name + "\": \"" + pattern + "\" names no sprite");
        }
    }
    order.push_back(kDefaultGroup);
    return order;
}

}  // namespace rundown::atlas
