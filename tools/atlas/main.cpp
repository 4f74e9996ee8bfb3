// rundown-atlas: bakes the SVG sprites under assets/sprites into atlas pages
// at 1x and 2x, packed per group (groups.json), plus the index.json the game's
// sprite loader reads; optionally the 1x pages as PNG for the browser build.
// Run by the build (target rundown_sprites); fails loudly on any mismatch
// between the art and its manifests.
#include "atlas.hpp"
#include "atlas_writer.hpp"
#include "groups.hpp"
#include "manifest.hpp"
#include "rasterise.hpp"

#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace rundown::atlas;

namespace {

// The defaults quoted here are set in Options and in main, so a change there has to be repeated in
// this text.
constexpr const char* kUsage =
    "usage: rundown-atlas --in <assets/sprites> --out <dir> [--cache DIR] [--web-out DIR] [--rsvg rsvg-convert]\n"
    "                     [--max-page 2048] [--jobs N]\n"
    "  --in DIR        folder of SVG sprites, each folder with its own sprites.json, and groups.json\n"
    "  --out DIR       where atlas_<n>@1x.page, atlas_<n>@2x.page and index.json go\n"
    "  --cache DIR     the raster cache (default: cache/ inside --out)\n"
    "  --web-out DIR   also write the 1x pages there as PNG, for the browser build\n"
    "  --rsvg PATH     the rasteriser (default: rsvg-convert on PATH)\n"
    "  --max-page N    largest page side in pixels at 2x (default 2048)\n"
    "  --jobs N        rasterisers run at once (default: number of cores, at most 4)\n";

// What the command line asked for. An empty `cache` stands for the cache folder inside `out`, an
// empty `webOut` for no PNG copies, and 0 `jobs` for a number main picks from the core count;
// parseArgs never stores a 0 itself.
struct Options {
    fs::path in;
    fs::path out;
    fs::path cache;
    fs::path webOut;
    std::string rsvg = "rsvg-convert";
    int maxPage = 2048;
    int jobs = 0;
};

// Accepts 1 to 65536 and leaves `out` alone on failure, so a default survives. Text after the
// digits, as in "12px", is refused by the *end test, and a number too big for long is refused as
// well, since strtol then returns the largest long.
bool parseInt(const std::string& text, int& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end != 0 || v <= 0 || v > 1 << 16) return false;
    out = int(v);
    return true;
}

// Options come in pairs of name and value, and a repeated option takes its last value. Help is the
// one exception, so it is looked for before the test that a value follows.
bool parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (i + 1 >= argc) {
            std::cerr << "rundown-atlas: " << arg << " needs a value\n" << kUsage;
            return false;
        }
        std::string value = argv[++i];
        if (arg == "--in") {
            o.in = value;
        } else if (arg == "--out") {
            o.out = value;
        } else if (arg == "--cache") {
            o.cache = value;
        } else if (arg == "--web-out") {
            o.webOut = value;
        } else if (arg == "--rsvg") {
            o.rsvg = value;
        } else if (arg == "--max-page") {
            // The smallest page, 64, leaves a 1x bin of 32 and so 32 - 2 - 4 = 26 px for a sprite
            // on a shared page.
            if (!parseInt(value, o.maxPage) || o.maxPage < 64) {
                std::cerr << "rundown-atlas: --max-page must be a whole number of at least 64, got " << value << "\n";
                return false;
            }
        } else if (arg == "--jobs") {
            if (!parseInt(value, o.jobs)) {
                std::cerr << "rundown-atlas: --jobs must be a whole number above 0, got " << value << "\n";
                return false;
            }
        } else {
            std::cerr << "rundown-atlas: unknown option " << arg << "\n" << kUsage;
            return false;
        }
    }
    if (o.in.empty() || o.out.empty()) {
        std::cerr << "rundown-atlas: --in and --out are required\n" << kUsage;
        return false;
    }
    return true;
}

// Returns the exit code of the process: 0 when there are no errors, even with warnings, else 1.
// Warnings are printed in both cases.
int report(const Problems& problems) {
    for (const std::string& w : problems.warnings()) std::cerr << "warning: " << w << "\n";
    if (!problems.failed()) return 0;
    for (const std::string& e : problems.errors()) std::cerr << "error: " << e << "\n";
    std::cerr << "rundown-atlas: sprite bake failed with " << problems.errors().size() << " error"
              << (problems.errors().size() == 1 ? "" : "s") << "\n";
    return 1;
}

// Cache files no sprite uses any more are deleted, so the cache tracks the art
// instead of growing with every edit. Run only after a bake that succeeded.
void pruneCache(const fs::path& cacheDir, const std::set<fs::path>& used) {
    // Only files of this shape are deleted, so the page record, which is kept in the same folder,
    // and unrelated files stay.
    static const std::regex kCacheName(R"([0-9a-f]{32}-\d+x\d+-.*\.png)");
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(cacheDir, ec)) {
        std::string name = entry.path().filename().string();
        std::error_code ignored;
        // Compared as paths, not as files, so `used` has to be built from the same cacheDir that
        // is passed in here.
        if (entry.is_regular_file() && std::regex_match(name, kCacheName) && used.count(entry.path()) == 0) {
            fs::remove(entry.path(), ignored);
        } else if (entry.is_directory() && name.rfind("tmp-", 0) == 0) {
            // Work folder of a bake that was killed half way.
            fs::remove_all(entry.path(), ignored);
        }
    }
}

}  // namespace

// Runs the stages in order: read the art, lay it out, rasterise what the cache lacks, write the
// pages, prune. Each stage needs the one before it to have succeeded, so problems are checked in
// between. Exit code 2 means a bad command line, 1 a failed bake.
int main(int argc, char** argv) {
    Options options;
    if (!parseArgs(argc, argv, options)) return 2;
    const auto started = std::chrono::steady_clock::now();
    // The build machine is shared with the compiler jobs; four rasterisers are
    // plenty to keep a full bake of the game's art to seconds.
    if (options.jobs == 0) options.jobs = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));

    Problems problems;
    // These three steps run even if an earlier one found errors, so a single bake reports bad
    // manifests, a bad rasteriser and bad groups together.
    std::vector<SpriteInfo> sprites = loadSprites(options.in, problems);
    const std::string fingerprint = rasteriserFingerprint(options.rsvg, problems);
    const std::vector<std::string> groups = assignGroups(options.in, sprites, problems);
    BakeLayout layout;
    // The result can be ignored because layOut adds a problem whenever it returns false, and the
    // next line catches that.
    if (!problems.failed()) layOut(sprites, groups, options.maxPage, layout, problems);
    if (problems.failed()) return report(problems);

    const fs::path cacheDir = options.cache.empty() ? options.out / "cache" : options.cache;
    std::error_code ec;
    fs::create_directories(cacheDir, ec);
    if (ec) {
        problems.error(cacheDir, "cannot create: " + ec.message());
        return report(problems);
    }

    std::vector<RasterJob> jobs;
    std::vector<std::vector<fs::path>> rasters(sprites.size());
    std::set<fs::path> used;
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        // Pushing in the order of kDensities is what makes rasters[i][d] the raster for
        // kDensities[d], as writeAtlas expects.
        for (int density : kDensities) {
            fs::path file = cacheFileFor(cacheDir, sprites[i], density, fingerprint);
            rasters[i].push_back(file);
            // Holds files already in the cache as well as new ones, since pruneCache deletes the
            // rasters it does not find here.
            used.insert(file);
            jobs.push_back(
                {sprites[i].svgFile, file, sprites[i].pixelWidth * density, sprites[i].pixelHeight * density});
        }
    }
    // From here on, each way out calls IMG_Quit first.
    if (IMG_Init(IMG_INIT_PNG) == 0) {
        problems.error(options.out, std::string("SDL2_image has no PNG support: ") + IMG_GetError());
        return report(problems);
    }
    RasterStats stats;
    rasterise(jobs, options.rsvg, options.jobs, cacheDir, problems, stats);
    if (problems.failed()) {
        IMG_Quit();
        return report(problems);
    }
    int pagesWritten = 0;
    bool written =
        writeAtlas(sprites, layout, rasters, {options.out, cacheDir, options.webOut}, problems, pagesWritten);
    IMG_Quit();
    if (!written) return report(problems);
    // Reached only after the pages are written, so a failed bake keeps its rasters for the next
    // try.
    pruneCache(cacheDir, used);
    // A cache an earlier bake kept inside the output would be installed with it.
    if (cacheDir != options.out / "cache" && fs::exists(options.out / "cache" / "pages.json", ec))
        fs::remove_all(options.out / "cache", ec);

    int ownPages = 0;
    for (const BakeLayout::Page& p : layout.pages) ownPages += p.ownPage ? 1 : 0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "rundown-atlas: %zu sprites on %zu pages (%d of their own), %d rasterised, %d from cache, "
        "%d page files written, %.2f s\n",
        sprites.size(), layout.pages.size(), ownPages, stats.rasterised, stats.fromCache, pagesWritten, seconds);
    // No errors can be left at this point, so this prints the warnings and gives 0.
    return report(problems);
}
