/*
 * Turns the sprites folder into a name-sorted list of SpriteInfo in two passes. The first pass
 * walks the tree and notes, per folder, which SVGs it holds and whether it has a manifest. The
 * second parses each manifest and matches its keys against those SVGs in both directions, then
 * works out world size, pixel size and content key for every pair that passes. A bad entry is
 * added to the shared Problems and skipped, so one run can report faults from many folders. Only a
 * root that is missing or cannot be listed ends the work early.
 */
#include "manifest.hpp"

#include "svg_header.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace rundown::atlas {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kManifestName = "sprites.json";
// The "resolution" message in readEntry spells this limit out as 4, so the two must change
// together.
constexpr double kMaxResolution = 4;

// What the walk finds in one folder. The set is sorted, so messages about missing entries come out
// in the same order whatever order the disk lists files in.
struct Folder {
    std::set<std::string> svgStems;  // file names without ".svg"
    bool hasManifest = false;
};

// Binary mode keeps the bytes exactly as stored, which matters because the SVG text is hashed for
// the content key. An empty file counts as read and gives an empty string.
bool readFile(const fs::path& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return !in.bad();
}

bool hidden(const fs::path& p) {
    std::string name = p.filename().string();
    return !name.empty() && name[0] == '.';
}

std::string quoted(const std::string& key) { return "\"" + key + "\""; }

// The derived side of a sprite is rounded so index.json reads 1.1, not 1.1000000000000001.
double tidy(double v) { return std::round(v * 1e6) / 1e6; }

// The type test has to come first: get<double>() throws on a string, a list or a boolean.
bool positiveNumber(const json& v) { return v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() > 0; }

// nlohmann keeps the last of two equal keys without a word; in a manifest that
// silently throws away one sprite's settings, so it is an error.
json parseRejectingDuplicates(const std::string& text, std::vector<std::string>& duplicates) {
    // One set of keys per object still open, innermost last. The same key in two sibling objects
    // is therefore fine, while {"a": 1, "a": 2} puts "a" in the list once.
    std::vector<std::set<std::string>> openObjects;
    json::parser_callback_t callback = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            openObjects.emplace_back();
        } else if (event == json::parse_event_t::object_end) {
            if (!openObjects.empty()) openObjects.pop_back();
        } else if (event == json::parse_event_t::key && !openObjects.empty()) {
            std::string key = parsed.get<std::string>();
            if (!openObjects.back().insert(key).second) duplicates.push_back(key);
        }
        // True keeps the value; false would drop it from the parsed document. Syntax errors are
        // not handled here: json::parse throws and loadSprites catches it.
        return true;
    };
    return json::parse(text, callback);
}

// Checks one manifest entry and fills the manifest side of `sprite`; every
// problem names the manifest and the key.
bool readEntry(const json& entry, const std::string& key, const fs::path& manifest, SpriteInfo& sprite,
               double& wantWidth, double& wantHeight, Problems& problems) {
    // Faults below only clear `ok` instead of returning, so one run lists everything wrong with
    // the entry. On false `sprite` may be half filled and the caller must drop it. On true either
    // both wanted sides are above 0 (from "size") or exactly one is, and the 0 tells the caller to
    // derive that side.
    const std::string where = quoted(key);
    if (!entry.is_object()) {
        problems.error(manifest, where + ": entry must be an object such as {\"height\": 1.6}");
        return false;
    }
    bool ok = true;
    // A misspelt key such as "pivto" would otherwise leave the default in force without notice. A
    // new key has to be added here and in the message below.
    static const std::set<std::string> kKnown = {"size", "width", "height", "pivot", "resolution", "ownPage"};
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (kKnown.count(it.key()) == 0) {
            problems.error(manifest, where + "." + quoted(it.key()) +
                                         ": unknown key (known: size, width, height, pivot, resolution, ownPage)");
            ok = false;
        }
    }

    // Each contains() counts as 0 or 1, so {"size": [2, 1], "width": 2} gives 2 and an entry with
    // only a pivot gives 0; both are errors.
    int dimensions = int(entry.contains("size")) + int(entry.contains("width")) + int(entry.contains("height"));
    if (dimensions != 1) {
        problems.error(manifest, where + ": needs exactly one of \"size\", \"width\" or \"height\", has " +
                                     std::to_string(dimensions));
        ok = false;
    }
    wantWidth = 0;
    wantHeight = 0;
    if (entry.contains("size")) {
        // Indexing a const json with a key it lacks is undefined behaviour, so every lookup in
        // this function sits behind contains().
        const json& v = entry["size"];
        if (v.is_array() && v.size() == 2 && positiveNumber(v[0]) && positiveNumber(v[1])) {
            wantWidth = v[0].get<double>();
            wantHeight = v[1].get<double>();
        } else {
            problems.error(manifest,
                           where + ".\"size\": must be [width, height] in world units, both above 0, got " + v.dump());
            ok = false;
        }
    }
    for (const char* side : {"width", "height"}) {
        if (!entry.contains(side)) continue;
        const json& v = entry[side];
        if (positiveNumber(v)) {
            (side[0] == 'w' ? wantWidth : wantHeight) = v.get<double>();
        } else {
            problems.error(manifest,
                           where + "." + quoted(side) + ": must be a number of world units above 0, got " + v.dump());
            ok = false;
        }
    }

    // The optional keys write to `sprite` only when present and valid; a missing one leaves the
    // default from SpriteInfo. Both ends of the pivot range are allowed, so [0, 1] is the top-left
    // corner.
    if (entry.contains("pivot")) {
        const json& v = entry["pivot"];
        auto inRange = [](const json& n) { return n.is_number() && n.get<double>() >= 0 && n.get<double>() <= 1; };
        if (v.is_array() && v.size() == 2 && inRange(v[0]) && inRange(v[1])) {
            sprite.pivotX = v[0].get<double>();
            sprite.pivotY = v[1].get<double>();
        } else {
            problems.error(manifest, where +
                                         ".\"pivot\": must be [x, y], each from 0 to 1 (from the bottom-left "
                                         "corner), got " +
                                         v.dump());
            ok = false;
        }
    }
    if (entry.contains("resolution")) {
        const json& v = entry["resolution"];
        if (positiveNumber(v) && v.get<double>() <= kMaxResolution) {
            sprite.resolution = v.get<double>();
        } else {
            problems.error(manifest,
                           where + ".\"resolution\": must be a number above 0 and at most 4, got " + v.dump());
            ok = false;
        }
    }
    if (entry.contains("ownPage")) {
        const json& v = entry["ownPage"];
        if (v.is_boolean()) {
            sprite.ownPage = v.get<bool>();
        } else {
            problems.error(manifest, where + ".\"ownPage\": must be true or false, got " + v.dump());
            ok = false;
        }
    }
    return ok;
}

}  // namespace

std::vector<SpriteInfo> loadSprites(const fs::path& root, Problems& problems) {
    std::vector<SpriteInfo> sprites;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        problems.error(root, "the sprites folder does not exist or is not a folder");
        return sprites;
    }

    // Keyed by the path relative to root, with the empty path standing for root itself. The map's
    // order also makes the order of problems independent of the directory listing.
    std::map<fs::path, Folder> folders;
    folders[fs::path()];  // the root may hold sprites too
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    if (ec) {
        problems.error(root, "cannot list the sprites folder: " + ec.message());
        return sprites;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) {
            problems.error(root, "cannot list the sprites folder: " + ec.message());
            return sprites;
        }
        const fs::path& p = it->path();
        if (hidden(p)) {
            // Without this the walk would skip the hidden folder's own entry but still go down
            // into it.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        fs::path rel = p.lexically_relative(root);
        if (it->is_directory()) {
            // Lookup alone creates the record.
            folders[rel];
        } else if (p.extension() == ".svg") {
            // For a file directly in root the parent path is empty, which is the key added before
            // the walk.
            folders[rel.parent_path()].svgStems.insert(p.stem().string());
        } else if (p.filename() == kManifestName) {
            folders[rel.parent_path()].hasManifest = true;
        } else if (p.extension() == ".SVG" || p.extension() == ".Svg") {
            problems.warning(p, "ignored: sprite files must end in lower-case \".svg\"");
        }
    }

    for (const auto& [relFolder, folder] : folders) {
        const fs::path dir = relFolder.empty() ? root : root / relFolder;
        const fs::path manifest = dir / kManifestName;
        // A folder with neither manifest nor SVGs passes silently; each SVG without a manifest
        // beside it is an error of its own.
        if (!folder.hasManifest) {
            for (const std::string& stem : folder.svgStems) {
                problems.error(dir / (stem + ".svg"), "has no entry: its folder has no manifest " + manifest.string());
            }
            continue;
        }

        std::string text;
        if (!readFile(manifest, text)) {
            problems.error(manifest, "cannot be read");
            continue;
        }
        json doc;
        std::vector<std::string> duplicates;
        try {
            doc = parseRejectingDuplicates(text, duplicates);
        } catch (const json::exception& e) {
            problems.error(manifest, std::string("is not valid JSON: ") + e.what());
            continue;
        }
        for (const std::string& key : duplicates) {
            problems.error(manifest, quoted(key) + ": key appears more than once");
        }
        if (!doc.is_object()) {
            problems.error(manifest, "must be a JSON object of sprite entries keyed by SVG file name");
            continue;
        }

        for (auto entry = doc.begin(); entry != doc.end(); ++entry) {
            const std::string& key = entry.key();
            // A key with a separator could never match, since svgStems holds bare names from this
            // one folder.
            if (key.empty() || key.find('/') != std::string::npos || key.find('\\') != std::string::npos) {
                problems.error(manifest, quoted(key) +
                                             ": keys are SVG file names in this folder without \".svg\"; "
                                             "sprites in other folders go into their folder's sprites.json");
                continue;
            }
            if (key.size() > 4 && key.substr(key.size() - 4) == ".svg") {
                problems.error(manifest, quoted(key) + ": write the key without \".svg\"");
                continue;
            }
            const fs::path svg = dir / (key + ".svg");
            // Looks in the set from the walk, not on disk, so the match is exact in upper and
            // lower case.
            if (folder.svgStems.count(key) == 0) {
                problems.error(manifest, quoted(key) + ": no such sprite, " + svg.string() + " does not exist");
                continue;
            }

            SpriteInfo sprite;
            sprite.svgFile = svg;
            sprite.manifestFile = manifest;
            // Key "crow" in folder "enemies" becomes "enemies/crow", with forward slashes on every
            // platform. The folder part lets two folders use the same file name.
            sprite.name = relFolder.empty() ? key : (relFolder / key).generic_string();
            double wantWidth = 0;
            double wantHeight = 0;
            if (!readEntry(entry.value(), key, manifest, sprite, wantWidth, wantHeight, problems)) continue;

            std::string svgText;
            if (!readFile(svg, svgText)) {
                problems.error(svg, "cannot be read");
                continue;
            }
            ViewBox box;
            std::string reason;
            if (!readViewBox(svgText, box, reason)) {
                problems.error(svg, reason);
                continue;
            }
            // Hints are warnings only; the sprite still goes into the list.
            for (const std::string& hint : unsupportedFeatures(svgText)) problems.warning(svg, hint);

            // A missing side follows the viewBox's aspect ratio.
            if (wantWidth > 0 && wantHeight > 0) {
                // With a 100 x 50 viewBox, {"height": 1.6} gives a width of 1.6 * 100 / 50 = 3.2.
                // When "size" gives both sides they are taken as written and the viewBox ratio
                // plays no part. The last branch can count on wantHeight being above 0, because
                // readEntry has passed.
                sprite.width = wantWidth;
                sprite.height = wantHeight;
            } else if (wantWidth > 0) {
                sprite.width = wantWidth;
                sprite.height = tidy(wantWidth * box.height / box.width);
            } else {
                sprite.height = wantHeight;
                sprite.width = tidy(wantHeight * box.width / box.height);
            }
            // At least one pixel per side, as a very small sprite could otherwise round to 0. The
            // rounding is per side, so the pixel ratio can differ slightly from the world ratio.
            sprite.pixelWidth = std::max(1, int(std::lround(sprite.width * kPixelsPerUnit * sprite.resolution)));
            sprite.pixelHeight = std::max(1, int(std::lround(sprite.height * kPixelsPerUnit * sprite.resolution)));

            // Two 64-bit hashes with different seeds make 32 hex digits, which fit the buffer with
            // their terminator. The key depends on the SVG text alone, so identical files in
            // different folders get the same key.
            char key32[40];
            std::snprintf(key32, sizeof key32, "%016llx%016llx",
                          static_cast<unsigned long long>(contentHash(svgText, 0)),
                          static_cast<unsigned long long>(contentHash(svgText, 0x9e3779b97f4a7c15ull)));
            sprite.contentKey = key32;
            sprites.push_back(std::move(sprite));
        }

        // The reverse check, for SVGs no key mentions. It asks only whether the key exists, so a
        // sprite whose entry was rejected above is not reported a second time as missing.
        for (const std::string& stem : folder.svgStems) {
            if (!doc.contains(stem)) {
                problems.error(dir / (stem + ".svg"), "has no entry " + quoted(stem) + " in " + manifest.string());
            }
        }
    }

    // Folder order is not name order: a root sprite "zebra" is found before "enemies/crow" but
    // belongs after it. Names are unique, so the result does not depend on how the sort treats
    // ties.
    std::sort(sprites.begin(), sprites.end(), [](const SpriteInfo& a, const SpriteInfo& b) { return a.name < b.name; });
    return sprites;
}

}  // namespace rundown::atlas
