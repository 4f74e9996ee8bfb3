/*
 * Turns sprite sizes into page positions, then turns those positions and the cached rasters into
 * page files and an index. layOut works in 1x pixels and fills slots that run parallel to the
 * sprites; writeAtlas multiplies them by each density, so it needs the same sprites in the same
 * order. A page file is rewritten only when its signature or size differs from the record in the
 * cache folder. That record is removed before the first page is written and put back after the
 * index, so a bake that stops half way makes the next one write every page again.
 */
#include "atlas_writer.hpp"

#include "packer.hpp"
#include "png_io.hpp"
#include "svg_header.hpp"
#include "platform/internal/page_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <regex>
#include <set>

namespace rundown::atlas {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kMaxDensity = 2;

// Copies the sprite into the page at (x, y) and repeats its outermost pixels
// `extrude` pixels outwards, corners included.
void blitExtruded(const SDL_Surface& sprite, SDL_Surface& page, int x, int y, int extrude) {
    // Both surfaces must hold 4 bytes per pixel and the sprite's own columns must fit the page,
    // since only rows and extruded columns are tested against its edges.
    auto* dst = static_cast<std::uint8_t*>(page.pixels);
    const auto* src = static_cast<const std::uint8_t*>(sprite.pixels);
    for (int row = -extrude; row < sprite.h + extrude; ++row) {
        // With extrude 2 and a sprite 10 rows high, rows -2 and -1 read source row 0, and rows 10
        // and 11 read source row 9.
        int srcRow = std::clamp(row, 0, sprite.h - 1);
        int dstY = y + row;
        if (dstY < 0 || dstY >= page.h) continue;
        const std::uint8_t* s = src + std::size_t(srcRow) * sprite.pitch;
        std::uint8_t* d = dst + std::size_t(dstY) * page.pitch;
        std::memcpy(d + std::size_t(x) * 4, s, std::size_t(sprite.w) * 4);
        // Runs for the extruded rows too, which is how the corners get filled with the sprite's
        // corner pixels.
        for (int e = 1; e <= extrude; ++e) {
            if (x - e >= 0) std::memcpy(d + std::size_t(x - e) * 4, s, 4);
            if (x + sprite.w - 1 + e < page.w) {
                std::memcpy(d + std::size_t(x + sprite.w - 1 + e) * 4, s + std::size_t(sprite.w - 1) * 4, 4);
            }
        }
    }
}

// What a page is made of; equal signatures mean an identical page, because the
// raster cache names already stand for the SVG content, its size and the rasteriser.
std::string pageSignature(const std::vector<std::size_t>& onPage, const BakeLayout& layout,
                          const BakeLayout::Page& page, const std::vector<std::vector<fs::path>>& rasters,
                          std::size_t d) {
    // Built from the page's inputs, so it is known before anything is composed. Whatever changes
    // the page's pixels without changing a raster name or a position has to be in this first line,
    // as the extrusion width and the format version are.
    std::ostringstream text;
    text << page.width << "x" << page.height << "@" << kDensities[d] << (page.ownPage ? " own" : " shared") << " e"
         << kExtrude << " v" << rd::page::kVersion;
    for (std::size_t i : onPage) {
        text << "\n" << rasters[i][d].filename().string() << " " << layout.slots[i].x << " " << layout.slots[i].y;
    }
    char hex[40];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(contentHash(text.str(), 1)),
                  static_cast<unsigned long long>(contentHash(text.str(), 2)));
    return hex;
}

// A missing or malformed record comes back as an empty object, not as an error: no page is found
// in it, so all are written afresh.
json readPageRecord(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return json::object();
    json record = json::parse(in, nullptr, false);
    return record.is_object() ? record : json::object();
}

}  // namespace

std::string pageFileName(int page, int density, const char* extension) {
    return "atlas_" + std::to_string(page) + "@" + std::to_string(density) + "x" + extension;
}

bool layOut(const std::vector<SpriteInfo>& sprites, const std::vector<std::string>& groups, int maxPage,
            BakeLayout& layout, Problems& problems) {
    // Shared pages are packed at 1x and doubled for 2x, so the 2x page must stay
    // within maxPage: the 1x bin is half of it.
    const int bin = maxPage / kMaxDensity;
    // 1 px of extrusion on both sides plus 2 px of gap makes 4, so a sprite 72 px wide takes a
    // cell of 76.
    const int margin = 2 * kExtrude + kPadding;  // per slot; the page adds kPadding at its top and left

    bool ok = true;
    for (const SpriteInfo& s : sprites) {
        // With maxPage 2048 the bin is 1024: a sprite on its own page may fill it, while a shared
        // one may have 1024 - 2 - 4 = 1018 px.
        int limit = s.ownPage ? bin : bin - kPadding - margin;
        if (s.pixelWidth > limit || s.pixelHeight > limit) {
            problems.error(s.svgFile, "is " + std::to_string(s.pixelWidth * kMaxDensity) + "x" +
                                          std::to_string(s.pixelHeight * kMaxDensity) + " px at 2x, larger than a " +
                                          std::to_string(maxPage) +
                                          " px page; make it smaller or lower its \"resolution\" in " +
                                          s.manifestFile.string());
            ok = false;
        }
    }
    if (!ok) return false;

    layout.pages.clear();
    layout.slots.assign(sprites.size(), {});
    // A sprite whose group is not in this list would keep the default slot on page 0, so `groups`
    // must cover every group the sprites carry.
    for (const std::string& group : groups) {
        std::vector<PackItem> items;
        std::vector<std::size_t> shared;
        std::vector<std::size_t> own;
        for (std::size_t i = 0; i < sprites.size(); ++i) {
            const SpriteInfo& s = sprites[i];
            if (s.group != group) continue;
            if (s.ownPage) {
                own.push_back(i);
            } else {
                shared.push_back(i);
                // Grows in step with `shared`: placement k belongs to sprite shared[k].
                items.push_back({s.pixelWidth + margin, s.pixelHeight + margin});
            }
        }
        // The packer's page numbers are relative to this group; with 5 pages already laid out, its
        // page 1 becomes page 6.
        const int first = int(layout.pages.size());
        PackResult packed = pack(items, bin - kPadding);
        for (const PackedPage& p : packed.pages) {
            layout.pages.push_back({p.width + kPadding, p.height + kPadding, false, group});
        }
        for (std::size_t k = 0; k < shared.size(); ++k) {
            const Placement& at = packed.placements[k];
            // A sprite packed at (0, 0) lands at 2 + 0 + 1 = 3: columns 0 and 1 are padding and
            // column 2 takes the extruded edge.
            layout.slots[shared[k]] = {first + at.page, kPadding + at.x + kExtrude, kPadding + at.y + kExtrude};
        }
        // A page of its own is the bare sprite: it is drawn wrapping, so any border would show as a seam.
        for (std::size_t i : own) {
            layout.slots[i] = {int(layout.pages.size()), 0, 0};
            layout.pages.push_back({sprites[i].pixelWidth, sprites[i].pixelHeight, true, group});
        }
    }
    return true;
}

bool writeAtlas(const std::vector<SpriteInfo>& sprites, const BakeLayout& layout,
                const std::vector<std::vector<fs::path>>& rasters, const AtlasOutput& output, Problems& problems,
                int& pagesWritten) {
    std::vector<std::vector<std::size_t>> onPage(layout.pages.size());
    for (std::size_t i = 0; i < sprites.size(); ++i) onPage[layout.slots[i].page].push_back(i);

    // Compressing a big page costs far more than anything else in a rebake, so
    // a page whose signature and file are unchanged since the last bake is kept.
    const fs::path recordFile = output.cacheDir / "pages.json";
    const json previous = readPageRecord(recordFile);
    // Until every page is written the old record would vouch for pages this
    // bake may already have replaced.
    std::error_code removeError;
    fs::remove(recordFile, removeError);
    json record = json::object();
    pagesWritten = 0;

    struct Target {
        fs::path file;
        std::string key;  // in the record
        bool png;
    };
    json pages = json::object();
    std::set<fs::path> written;
    for (std::size_t d = 0; d < std::size(kDensities); ++d) {
        const int density = kDensities[d];
        json files = json::array();
        for (std::size_t p = 0; p < layout.pages.size(); ++p) {
            const BakeLayout::Page& page = layout.pages[p];
            const std::string name = pageFileName(int(p), density);
            const std::string signature = pageSignature(onPage[p], layout, page, rasters, d);
            files.push_back(name);
            std::vector<Target> targets = {{output.outDir / name, name, false}};
            if (!output.webDir.empty() && density == 1) {
                std::string png = pageFileName(int(p), density, ".png");
                targets.push_back({output.webDir / png, "web/" + png, true});
            }
            std::vector<Target> stale;
            for (const Target& t : targets) {
                // Kept pages are noted as well as rewritten ones, because the clean-up deletes
                // page files that are absent from this set.
                written.insert(t.file);
                std::error_code sizeError;
                const auto bytes = fs::file_size(t.file, sizeError);
                const json* before = previous.contains(t.key) ? &previous[t.key] : nullptr;
                if (!sizeError && before != nullptr && before->is_object() &&
                    before->value("signature", "") == signature && before->value("bytes", std::uintmax_t(0)) == bytes) {
                    // The new record replaces the old one whole, so the entries of kept pages have
                    // to be carried over.
                    record[t.key] = *before;
                } else {
                    stale.push_back(t);
                }
            }
            // The targets share one composed surface: if just the PNG is stale, the page is
            // composed once and only the PNG is written.
            if (stale.empty()) continue;

            Surface surface = makeRgba(page.width * density, page.height * density);
            if (!surface) {
                problems.error(stale.front().file, std::string("out of memory: ") + SDL_GetError());
                return false;
            }
            for (std::size_t i : onPage[p]) {
                std::string reason;
                Surface sprite = loadRgba(rasters[i][d], reason);
                const int w = sprites[i].pixelWidth * density;
                const int h = sprites[i].pixelHeight * density;
                // blitExtruded goes by the raster's own size, so one larger than its slot would
                // run over its neighbours.
                if (sprite && (sprite->w != w || sprite->h != h)) reason = "has the wrong size";
                if (!sprite || !reason.empty()) {
                    // The cache only ever receives checked files, so this one was damaged
                    // afterwards; drop it so the next bake draws it again.
                    std::error_code ignored;
                    fs::remove(rasters[i][d], ignored);
                    problems.error(sprites[i].svgFile, "cached raster " + rasters[i][d].string() + " " + reason +
                                                           "; removed it, bake again");
                    return false;
                }
                const BakeLayout::Slot& slot = layout.slots[i];
                // At density 2 a slot at x 3 with 1 px of extrusion becomes x 6 with 2 px.
                blitExtruded(*sprite, *surface, slot.x * density, slot.y * density,
                             page.ownPage ? 0 : kExtrude * density);
            }
            for (const Target& t : stale) {
                std::string reason;
                std::error_code ec;
                fs::create_directories(t.file.parent_path(), ec);
                if (!(t.png ? savePng(*surface, t.file, reason) : savePixelPage(*surface, t.file, reason))) {
                    problems.error(t.file, reason);
                    return false;
                }
                ++pagesWritten;
                std::error_code sizeError;
                record[t.key] = {{"signature", signature}, {"bytes", fs::file_size(t.file, sizeError)}};
            }
        }
        // A name's place in this list is the page number that sprites and pageGroups refer to. The
        // PNG copies are not listed.
        pages[std::to_string(density)] = files;
    }
    json pageGroups = json::array();
    for (const BakeLayout::Page& page : layout.pages) pageGroups.push_back(page.group);

    // nlohmann::json keeps object keys sorted, so sprites are written in name order whatever order
    // they were loaded in.
    json spriteIndex = json::object();
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        const SpriteInfo& s = sprites[i];
        const BakeLayout::Slot& slot = layout.slots[i];
        json rect = json::object();
        for (int density : kDensities) {
            // Rects are in page pixels while "size" stays in world units. A 72x144 sprite in slot
            // (3, 3) gives [3, 3, 72, 144] for 1x and [6, 6, 144, 288] for 2x.
            rect[std::to_string(density)] = {slot.x * density, slot.y * density, s.pixelWidth * density,
                                             s.pixelHeight * density};
        }
        spriteIndex[s.name] = {
            {"page", slot.page}, {"size", {s.width, s.height}}, {"pivot", {s.pivotX, s.pivotY}}, {"rect", rect}};
    }
    json densities = json::array();
    for (int density : kDensities) densities.push_back(density);

    // One sprite per line: the index stays readable and a changed sprite shows
    // up as one changed line when two bakes are compared.
    std::string text = "{\n  \"pixelsPerUnit\": " + std::to_string(kPixelsPerUnit) +
                       ",\n  \"densities\": " + densities.dump() + ",\n  \"pages\": " + pages.dump() +
                       ",\n  \"pageGroups\": " + pageGroups.dump() + ",\n  \"sprites\": {";
    bool first = true;
    for (const auto& [name, entry] : spriteIndex.items()) {
        text += first ? "\n    " : ",\n    ";
        text += json(name).dump() + ": " + entry.dump();
        first = false;
    }
    // `first` is still true when there are no sprites; the object is then closed on the same line.
    text += first ? "}\n}\n" : "\n  }\n}\n";

    const fs::path indexFile = output.outDir / "index.json";
    // Written beside the index and renamed over it, so a failed write leaves the old index whole.
    fs::path temporary = indexFile;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            problems.error(temporary, "cannot write");
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, indexFile, ec);
    if (ec) {
        problems.error(indexFile, "cannot replace: " + ec.message());
        return false;
    }

    {
        // Comes after the pages and index it vouches for. Failing here does not fail the bake:
        // without a record the next one just writes all pages again.
        fs::path temporary = recordFile;
        temporary += ".part";
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << record.dump(1) << '\n';
        out.close();
        std::error_code ignored;
        if (out) fs::rename(temporary, recordFile, ignored);
    }

    // Pages left over from a bake that needed more of them would only confuse whoever looks.
    static const std::regex kPageName(R"(atlas_\d+@\d+x\.(png|page)(\.part)?)");
    for (const fs::path& dir : {output.outDir, output.webDir}) {
        if (dir.empty()) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
            std::string name = entry.path().filename().string();
            // Entry paths begin with `dir` as it was given, and so do the paths in `written`,
            // which is why they can be compared directly.
            if (entry.is_regular_file() && std::regex_match(name, kPageName) && written.count(entry.path()) == 0) {
                std::error_code ignored;
                fs::remove(entry.path(), ignored);
            }
        }
    }
    return true;
}

}  // namespace rundown::atlas
