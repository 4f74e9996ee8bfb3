// End-to-end checks of the sprite atlas baker: small sprite folders are
// written into a temporary folder, baked by the real rundown-atlas (and
// rsvg-convert), and the pages and index.json are read back.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/internal/page_work.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// Seven characters and the closing null fill the buffer exactly. Alpha is left out, so {230, 40,
// 30, 255} gives "#e6281e".
std::string hex(Rgba c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// An SVG whose viewBox is filled edge to edge with one opaque colour, so every
// pixel of its raster, edges included, has exactly that colour.
std::string filledSvg(int viewWidth, int viewHeight, Rgba colour) {
    // The svg element has a viewBox but no width or height, so it fixes only the proportions; the
    // size in the game comes from the manifest.
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << viewWidth << " " << viewHeight << "\">\n"
        << "  <rect x=\"0\" y=\"0\" width=\"" << viewWidth << "\" height=\"" << viewHeight << "\" fill=\""
        << hex(colour) << "\"/>\n</svg>\n";
    return svg.str();
}

// A missing file reads as empty text, which json::parse in index() then rejects with an exception.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// A page in the game's own format (or a PNG), read the way the game reads it.
Surface loadPage(const fs::path& file) {
    // The reason is dropped here; callers get a null Surface and must check it before use.
    std::string why;
    Surface loaded(rd::internal::loadPageFile(file.string(), why));
    if (!loaded) return nullptr;
    // RGBA32 puts the bytes in the order r, g, b, a on any machine. pixelAt and the row comparison
    // of the browser pages rely on that.
    return Surface(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
}

// Rows are pitch bytes apart, which can be more than four times the width. Nothing checks x and y,
// so they must lie within the surface, and the surface must come from loadPage.
Rgba pixelAt(const SDL_Surface& s, int x, int y) {
    const auto* p = static_cast<const std::uint8_t*>(s.pixels) + std::size_t(y) * s.pitch + std::size_t(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Alpha counts too, so a half transparent pixel of the right colour does not pass.
bool sameColour(Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// exitCode keeps its -1 when the tool could not be started at all.
struct BakeRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Each test gets a folder of its own with sprites as input and out as output. The usual course is
// write() for the manifests and SVGs, bake() to run the tool, index() to parse the result and
// checkAtlas() for what holds for every bake. Only the input folder is made here; the output
// folder is left to the tool.
class AtlasBake : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "rundown-atlas-test-XXXXXX").string();
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without
        // its folder.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        in_ = root_ / "sprites";
        out_ = root_ / "out";
        fs::create_directories(in_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // The path is relative to the input folder, and a second write of the same name replaces the
    // first, which the rebake test uses to change a sprite.
    void write(const fs::path& rel, const std::string& text) {
        fs::path file = in_ / rel;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }

    BakeRun bake(const fs::path& in, const fs::path& out, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {RUNDOWN_ATLAS_TOOL, "--in", in.string(), "--out", out.string(), "--jobs", "4"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so args must not change from here until the
        // spawn.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        // Output goes to files, so the tool cannot block on a full pipe while waitpid waits for
        // it. They lie beside the input and output folders, not in them, and are overwritten by
        // the next bake, which is why they are read before returning.
        const fs::path outFile = root_ / "stdout.txt";
        const fs::path errFile = root_ / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        BakeRun run;
        int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            // Marks the test as failed by itself. The failure cases only ask for a nonzero exit
            // code, and the -1 returned here would satisfy that.
            ADD_FAILURE() << "cannot start " << RUNDOWN_ATLAS_TOOL;
            return run;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A crash shows up as 128 plus the signal, so it is told apart from an error the tool
        // reports itself.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.out = readText(outFile);
        run.err = readText(errFile);
        return run;
    }
    BakeRun bake(const std::vector<std::string>& extra = {}) { return bake(in_, out_, extra); }

    // Throws when the index is missing or not JSON, so tests first assert that the bake ended with
    // 0.
    json index() const { return json::parse(readText(out_ / "index.json")); }

    // Checks what must hold for any bake: page lists that match across
    // densities, pages within the size limit and exactly doubled at 2x, rects
    // inside their page, the 2x rect the 1x rect doubled, and sprites on a
    // shared page kept apart by their extrusion and padding. Each sprite in
    // `colours` must show its colour at the rect's centre on both densities,
    // and on shared pages its edge must be extruded by 1 px with transparency
    // beyond.
    void checkAtlas(const json& idx, int maxPage, const std::map<std::string, Rgba>& colours) {
        checkAtlasIn(out_, idx, maxPage, colours);
    }

    // Static and given its folder, so that the atlas made by the build can be checked as well as
    // one baked by a test. An ASSERT in here ends only this function; the test that called it goes
    // on.
    static void checkAtlasIn(const fs::path& outDir, const json& idx, int maxPage,
                             const std::map<std::string, Rgba>& colours) {
        ASSERT_EQ(idx["pixelsPerUnit"], 72);
        ASSERT_EQ(idx["densities"], json::array({1, 2}));
        const json& pages1 = idx["pages"]["1"];
        const json& pages2 = idx["pages"]["2"];
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(pages1.size(), pages2.size());

        std::vector<Surface> page1;
        std::vector<Surface> page2;
        for (std::size_t p = 0; p < pages1.size(); ++p) {
            page1.push_back(loadPage(outDir / pages1[p].get<std::string>()));
            page2.push_back(loadPage(outDir / pages2[p].get<std::string>()));
            ASSERT_TRUE(page1.back() && page2.back()) << "page " << p << " missing or unreadable";
            EXPECT_EQ(page2.back()->w, 2 * page1.back()->w);
            EXPECT_EQ(page2.back()->h, 2 * page1.back()->h);
            // Checking the 2x page is enough, since the 1x page is half as large: a limit of 256
            // leaves 128 px at 1x.
            EXPECT_LE(page2.back()->w, maxPage);
            EXPECT_LE(page2.back()->h, maxPage);
        }

        std::map<int, std::vector<std::pair<std::string, json>>> byPage;
        std::map<int, int> spritesOnPage;
        for (const auto& [name, sprite] : idx["sprites"].items()) {
            // Adds the sprite's name to every failure reported inside the loop.
            SCOPED_TRACE(name);
            int page = sprite["page"];
            ASSERT_GE(page, 0);
            // The bounds are fatal checks because page is used as an index into page1 and page2
            // below.
            ASSERT_LT(page, int(pages1.size()));
            const json& r1 = sprite["rect"]["1"];
            const json& r2 = sprite["rect"]["2"];
            ASSERT_EQ(r1.size(), 4u);
            // Exact doubling lets one layout serve both densities: a 1x rect of 2, 2, 27, 27 must
            // be 4, 4, 54, 54 at 2x.
            for (int k = 0; k < 4; ++k) EXPECT_EQ(r2[k].get<int>(), 2 * r1[k].get<int>());
            const int x = r1[0], y = r1[1], w = r1[2], h = r1[3];
            EXPECT_GT(w, 0);
            EXPECT_GT(h, 0);
            EXPECT_GE(x, 0);
            EXPECT_GE(y, 0);
            EXPECT_LE(x + w, page1[page]->w);
            EXPECT_LE(y + h, page1[page]->h);
            byPage[page].emplace_back(name, r1);
            ++spritesOnPage[page];

            // Sprites not in `colours` have had their rects checked and are kept for the overlap
            // test; only the pixel checks are skipped.
            auto colour = colours.find(name);
            if (colour == colours.end()) continue;
            const Rgba want = colour->second;
            EXPECT_TRUE(sameColour(pixelAt(*page1[page], x + w / 2, y + h / 2), want)) << "1x centre";
            // The 2x rect starts at 2x, 2y and is 2w by 2h, so its middle is at 2x + w, 2y + h.
            EXPECT_TRUE(sameColour(pixelAt(*page2[page], 2 * x + w, 2 * y + h), want)) << "2x centre";
            // A rect that covers its whole page has no room for extrusion, and the reads just
            // outside it below would leave the surface.
            bool ownPage = x == 0 && y == 0 && w == page1[page]->w && h == page1[page]->h;
            if (ownPage) continue;
            // 1 px of extrusion on each side, then padding that stays transparent.
            EXPECT_TRUE(sameColour(pixelAt(*page1[page], x - 1, y + h / 2), want)) << "left extrusion";
            EXPECT_TRUE(sameColour(pixelAt(*page1[page], x + w, y + h / 2), want)) << "right extrusion";
            EXPECT_TRUE(sameColour(pixelAt(*page1[page], x + w / 2, y - 1), want)) << "top extrusion";
            EXPECT_TRUE(sameColour(pixelAt(*page1[page], x + w / 2, y + h), want)) << "bottom extrusion";
            // The extruded column is x - 1, so x - 2 is the first of the padding; on the right
            // these are x + w and x + w + 1. For x = 2 and w = 27 the colour reaches from 1 to 29,
            // while 0 and 30 are transparent.
            EXPECT_EQ(pixelAt(*page1[page], x - 2, y + h / 2).a, 0) << "left padding";
            EXPECT_EQ(pixelAt(*page1[page], x + w + 1, y + h / 2).a, 0) << "right padding";
            EXPECT_EQ(pixelAt(*page1[page], x + w / 2, y - 2).a, 0) << "top padding";
            EXPECT_EQ(pixelAt(*page1[page], x + w / 2, y + h + 1).a, 0) << "bottom padding";
        }

        // Grown by their extrusion and half the padding, no two rects on a page may touch.
        for (const auto& [page, rects] : byPage) {
            for (std::size_t a = 0; a < rects.size(); ++a) {
                for (std::size_t b = a + 1; b < rects.size(); ++b) {
                    const json& ra = rects[a].second;
                    const json& rb = rects[b].second;
                    // One pixel of extrusion plus one for half the padding, on each side, so
                    // neighbouring rects lie at least 4 px apart at 1x.
                    const int grow = 2;
                    // Two rects are apart when they are separated along at least one axis. With x
                    // = 2 and w = 27 the next rect in the row may start at 33: 2 + 27 + 2 = 31 and
                    // 33 - 2 = 31.
                    bool apart = ra[0].get<int>() + ra[2].get<int>() + grow <= rb[0].get<int>() - grow ||
                                 rb[0].get<int>() + rb[2].get<int>() + grow <= ra[0].get<int>() - grow ||
                                 ra[1].get<int>() + ra[3].get<int>() + grow <= rb[1].get<int>() - grow ||
                                 rb[1].get<int>() + rb[3].get<int>() + grow <= ra[1].get<int>() - grow;
                    EXPECT_TRUE(apart) << rects[a].first << " and " << rects[b].first << " overlap on page " << page;
                }
            }
        }
        for (std::size_t p = 0; p < pages1.size(); ++p) {
            // A page without sprites would cost memory for nothing, so every page in the list must
            // hold at least one.
            EXPECT_GT(spritesOnPage[int(p)], 0) << "page " << p << " is empty";
        }
    }

    fs::path root_;
    fs::path in_;
    fs::path out_;
};

// The four colours are opaque and have three different channel values each, so swapped channels
// would be noticed as well as swapped sprites.
constexpr Rgba kRed{230, 40, 30, 255};
constexpr Rgba kBlue{20, 60, 220, 255};
constexpr Rgba kGold{250, 200, 10, 255};
constexpr Rgba kGreen{30, 170, 60, 255};

// The sizes are computed from ratios in floating point, hence a tolerance instead of equality.
void expectPair(const json& value, double a, double b) {
    ASSERT_TRUE(value.is_array() && value.size() == 2) << value.dump();
    EXPECT_NEAR(value[0].get<double>(), a, 1e-9);
    EXPECT_NEAR(value[1].get<double>(), b, 1e-9);
}

// Looks at width and height only, since where a sprite lands on its page is up to the packer.
void expectRect(const json& rect, int w, int h) {
    EXPECT_EQ(rect[2].get<int>(), w) << rect.dump();
    EXPECT_EQ(rect[3].get<int>(), h) << rect.dump();
}

// Goes through the ways to give a size (height, width, both) and the sprite names: a sprite is
// called by its folder and its key, as in "player/boy", and one at the top by its key alone.
TEST_F(AtlasBake, BakesSizesPivotsAndColoursFromTheManifests) {
    // No pivot is given here; the checks below expect the middle, 0.5 and 0.5.
    write("sprites.json", R"({ "coin": { "height": 0.5 } })");
    write("coin.svg", filledSvg(10, 10, kGold));
    write("player/sprites.json", R"({
        "boy":   { "height": 1.6, "pivot": [0.5, 0.0] },
        "block": { "width": 1, "pivot": [0.25, 1] }
    })");
    write("player/boy.svg", filledSvg(110, 160, kRed));
    write("player/block.svg", filledSvg(20, 10, kBlue));
    // A square viewBox with a 3:1 size, so the picture has to be stretched and not fitted.
    write("bg/sprites.json", R"({ "sky": { "size": [6, 2], "resolution": 0.5, "ownPage": true } })");
    write("bg/sky.svg", filledSvg(10, 10, kGreen));

    BakeRun run = bake();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json idx = index();
    checkAtlas(idx, 4096, {{"coin", kGold}, {"player/boy", kRed}, {"player/block", kBlue}, {"bg/sky", kGreen}});

    const json& sprites = idx["sprites"];
    ASSERT_EQ(sprites.size(), 4u);
    // Width follows the viewBox when only the height is given, and the other way round.
    expectPair(sprites["player/boy"]["size"], 1.1, 1.6);
    expectPair(sprites["player/boy"]["pivot"], 0.5, 0.0);
    // At 72 px per unit, 1.1 by 1.6 units is 79.2 by 115.2 px, rounded to 79 by 115. The 2x rect
    // is twice the rounded one, 158 by 230.
    expectRect(sprites["player/boy"]["rect"]["1"], 79, 115);
    expectRect(sprites["player/boy"]["rect"]["2"], 158, 230);
    // The 20 by 10 viewBox turns a width of 1 into a height of 0.5.
    expectPair(sprites["player/block"]["size"], 1.0, 0.5);
    expectPair(sprites["player/block"]["pivot"], 0.25, 1.0);
    expectPair(sprites["coin"]["size"], 0.5, 0.5);
    expectPair(sprites["coin"]["pivot"], 0.5, 0.5);
    // 0.5 units at 72 px per unit is 36 px, and the square viewBox gives the same width.
    expectRect(sprites["coin"]["rect"]["1"], 36, 36);

    // A size stretches the picture; resolution 0.5 halves its density; its own
    // page holds nothing but the sprite, so it can wrap.
    const json& sky = sprites["bg/sky"];
    expectPair(sky["size"], 6, 2);
    // 6 by 2 units at 72 px and resolution 0.5 is 216 by 72 px. Starting at 0, 0 shows that there
    // is no extrusion or padding around it.
    EXPECT_EQ(sky["rect"]["1"], json::array({0, 0, 216, 72}));
    EXPECT_EQ(sky["rect"]["2"], json::array({0, 0, 432, 144}));
    int skyPage = sky["page"];
    for (const auto& [name, sprite] : sprites.items()) {
        if (name != "bg/sky") {
            EXPECT_NE(sprite["page"].get<int>(), skyPage) << name;
        }
    }
    Surface skyPage2 = loadPage(out_ / idx["pages"]["2"][skyPage].get<std::string>());
    ASSERT_TRUE(skyPage2);
    EXPECT_EQ(skyPage2->w, 432);
    EXPECT_EQ(skyPage2->h, 144);
    EXPECT_TRUE(sameColour(pixelAt(*skyPage2, 0, 0), kGreen));
    // The last pixel of a 432 by 144 page. Together with the first one it shows that the colour
    // runs right to the edges, as a wrapping texture needs.
    EXPECT_TRUE(sameColour(pixelAt(*skyPage2, 431, 143), kGreen));
}

// Many sprites of different shapes under a small page limit, so that the packer has to open
// further pages; checkAtlas then looks for overlaps and for the right colour in each place.
TEST_F(AtlasBake, SpreadsManySpritesOverSeveralPagesWithoutOverlap) {
    json manifest = json::object();
    std::map<std::string, Rgba> colours;
    for (int i = 0; i < 40; ++i) {
        std::string name = "s" + std::to_string(i);
        // For i up to 39, red climbs from 40 to 235 and green falls from 250 to 16, so nothing
        // overflows a byte and no two sprites share a colour.
        Rgba colour{std::uint8_t(40 + i * 5), std::uint8_t(250 - i * 6), std::uint8_t((i * 37) % 256), 255};
        int viewWidth = 10 + (i * 7) % 15;
        int viewHeight = 10 + (i * 11) % 19;
        // i * 13 modulo 40 takes each value from 0 to 39 once, so the heights run from 0.2 to 0.59
        // units in mixed order, about 14 to 42 px at 1x.
        manifest[name] = {{"height", 0.2 + 0.01 * ((i * 13) % 40)}};
        write("mix/" + name + ".svg", filledSvg(viewWidth, viewHeight, colour));
        colours["mix/" + name] = colour;
    }
    write("mix/sprites.json", manifest.dump());

    BakeRun run = bake({"--max-page", "256"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json idx = index();
    EXPECT_EQ(idx["sprites"].size(), 40u);
    // Guards the test itself: on a single page, spreading over several would go unchecked.
    EXPECT_GT(idx["pages"]["1"].size(), 1u);
    checkAtlas(idx, 256, colours);
}

TEST_F(AtlasBake, FillsAPageBeforeOpeningAnother) {
    // Sixteen 27 px sprites take 31 px slots with their extrusion and padding:
    // four rows of four fill a 256 px page (128 px at 1x) with nothing to spare.
    json manifest = json::object();
    for (int i = 0; i < 16; ++i) {
        // 0.375 units at 72 px per unit is exactly 27 px, with no rounding, and the square viewBox
        // makes the width the same.
        manifest["t" + std::to_string(i)] = {{"height", 0.375}};
        write("tiles/t" + std::to_string(i) + ".svg", filledSvg(10, 10, kBlue));
    }
    write("tiles/sprites.json", manifest.dump());
    BakeRun run = bake({"--max-page", "256"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json idx = index();
    // A packer that wasted a row or a column would need a second page.
    EXPECT_EQ(idx["pages"]["1"].size(), 1u);
    // Two colours are enough here, since the rects of all sixteen are checked for overlap in any
    // case.
    checkAtlas(idx, 256, {{"tiles/t0", kBlue}, {"tiles/t15", kBlue}});
}

// A folder without sprites or manifests is not an error: the bake succeeds, and the index still
// has its page lists for both densities, both empty.
TEST_F(AtlasBake, EmptyFolderGivesAnEmptyIndex) {
    BakeRun run = bake();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json idx = index();
    EXPECT_EQ(idx["sprites"], json::object());
    EXPECT_EQ(idx["pages"]["1"], json::array());
    EXPECT_EQ(idx["pages"]["2"], json::array());
}

// Each group gets pages of its own, so a scene or a theme loads only its art;
// the browser's PNG copies of the 1x pages hold the same pixels.
TEST_F(AtlasBake, GroupsGetPagesOfTheirOwnAndTheBrowserPagesMatch) {
    // Shows two kinds of entry: a pattern with *, which takes bg_city and ground_city_0, and a
    // bare folder name, which takes what is in menu. bg_snow is named in full and so leaves its
    // folder for another group.
    write("groups.json", R"({ "city": ["world/*_city*"], "menu": ["menu", "world/bg_snow"] })");
    write("world/sprites.json",
          R"({ "bg_city": { "height": 1 }, "ground_city_0": { "height": 1 }, "bg_snow": { "height": 1 },
               "rain": { "height": 1 } })");
    write("world/bg_city.svg", filledSvg(10, 10, kRed));
    write("world/ground_city_0.svg", filledSvg(10, 10, kBlue));
    write("world/bg_snow.svg", filledSvg(10, 10, kGold));
    write("world/rain.svg", filledSvg(10, 10, kBlue));
    write("menu/sprites.json", R"({ "logo": { "height": 1 } })");
    write("menu/logo.svg", filledSvg(20, 10, kGreen));
    const fs::path web = root_ / "web";
    BakeRun run = bake({"--web-out", web.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json idx = index();
    checkAtlas(idx, 2048, {{"world/bg_city", kRed}, {"menu/logo", kGreen}, {"world/rain", kBlue}});

    const json& groups = idx["pageGroups"];
    // pageGroups runs parallel to the page list: entry p is the group of page p.
    ASSERT_EQ(groups.size(), idx["pages"]["1"].size());
    // Goes from the sprite to its page and from there to the group, since groups are recorded per
    // page and not per sprite.
    auto groupOf = [&](const char* sprite) { return groups[idx["sprites"][sprite]["page"].get<int>()]; };
    EXPECT_EQ(groupOf("world/bg_city"), "city");
    EXPECT_EQ(groupOf("world/ground_city_0"), "city");
    EXPECT_EQ(groupOf("menu/logo"), "menu");
    EXPECT_EQ(groupOf("world/bg_snow"), "menu");  // the first group that names a sprite takes it
    // Matched by no entry of groups.json, so it goes to the pages for everything else.
    EXPECT_EQ(groupOf("world/rain"), "common");
    EXPECT_EQ(idx["sprites"]["world/bg_city"]["page"], idx["sprites"]["world/ground_city_0"]["page"]);
    // The few sprites of each group fit on one page, so a group that appears twice means it was
    // split without need.
    for (std::size_t p = 0; p < groups.size(); ++p)
        for (std::size_t q = p + 1; q < groups.size(); ++q) EXPECT_NE(groups[p], groups[q]) << "one group, two pages";

    for (std::size_t p = 0; p < groups.size(); ++p) {
        Surface page = loadPage(out_ / idx["pages"]["1"][p].get<std::string>());
        Surface png = loadPage(web / ("atlas_" + std::to_string(p) + "@1x.png"));
        ASSERT_TRUE(page && png) << p;
        ASSERT_EQ(page->w, png->w);
        ASSERT_EQ(page->h, png->h);
        // Compared row by row and over w * 4 bytes only, because the two surfaces may differ in
        // pitch and the bytes past a row's end mean nothing.
        for (int y = 0; y < page->h; ++y)
            ASSERT_EQ(std::memcmp(static_cast<char*>(page->pixels) + y * page->pitch,
                                  static_cast<char*>(png->pixels) + y * png->pitch, std::size_t(page->w) * 4),
                      0)
                << "page " << p << " row " << y;
    }
}

// Maps file names to their times of last change, for one folder without its subfolders. Comparing
// two such maps therefore shows files that were added, removed or written again.
std::map<std::string, fs::file_time_type> listing(const fs::path& dir, const char* extension) {
    std::map<std::string, fs::file_time_type> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == extension) files[entry.path().filename().string()] = entry.last_write_time();
    }
    return files;
}
std::map<std::string, fs::file_time_type> pngListing(const fs::path& dir) { return listing(dir, ".png"); }

// Bakes three times into the same folder: at first, with nothing changed, and with one sprite
// changed. File times tell which rasters were reused.
TEST_F(AtlasBake, RebakeRasterisesOnlyTheChangedSprite) {
    write("sprites.json", R"({ "a": { "height": 1 }, "b": { "height": 1 }, "c": { "width": 2 } })");
    write("a.svg", filledSvg(10, 10, kRed));
    write("b.svg", filledSvg(10, 20, kBlue));
    write("c.svg", filledSvg(30, 10, kGold));
    ASSERT_EQ(bake().exitCode, 0);
    const std::string firstIndex = readText(out_ / "index.json");
    const auto first = pngListing(out_ / "cache");
    EXPECT_EQ(first.size(), 6u);  // three sprites at two densities

    const auto firstPages = listing(out_, ".page");
    EXPECT_EQ(firstPages.size(), 2u);  // one page at two densities

    // Nothing changed: nothing is drawn or written again and the index is the same.
    ASSERT_EQ(bake().exitCode, 0);
    // Equal names and equal times: a file written again with the same content would have a new
    // time and fail here.
    EXPECT_EQ(pngListing(out_ / "cache"), first);
    EXPECT_EQ(listing(out_, ".page"), firstPages);
    EXPECT_EQ(readText(out_ / "index.json"), firstIndex);

    // Only the colour changes and the viewBox stays, so the sprite's size is no hint; the change
    // has to be noticed from the SVG's content.
    write("b.svg", filledSvg(10, 20, kGreen));
    BakeRun run = bake();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto second = pngListing(out_ / "cache");
    EXPECT_EQ(second.size(), 6u);  // the old rasters of b are dropped
    int kept = 0;
    // Counts the rasters that survived under their old names, each of which must also have its old
    // time.
    for (const auto& [name, time] : first) {
        auto found = second.find(name);
        if (found != second.end()) {
            EXPECT_EQ(found->second, time) << name << " was drawn again";
            ++kept;
        }
    }
    // Six rasters less the two of b. The new rasters of b must have new names, or they would be
    // found here and counted too.
    EXPECT_EQ(kept, 4);
    // The page itself must show the new green, not just the cache.
    checkAtlas(index(), 4096, {{"a", kRed}, {"b", kGreen}, {"c", kGold}});
}

// The build bakes assets/sprites before the tests run; its index must list
// exactly the SVGs that are there now (a stale bake would not) and be sound.
TEST_F(AtlasBake, BuildBakedEverySpriteOfTheGame) {
    const fs::path sprites = fs::path(RUNDOWN_SOURCE_DIR) / "assets" / "sprites";
    const fs::path baked = fs::path(RUNDOWN_ASSETS_OUT) / "atlas";
    ASSERT_TRUE(fs::exists(baked / "index.json")) << "the build did not bake " << sprites;
    std::set<std::string> expected;
    // With no sprites folder the expected set stays empty, and the index has to be empty as well.
    if (fs::is_directory(sprites)) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sprites)) {
            if (entry.path().extension() != ".svg") continue;
            fs::path rel = entry.path().lexically_relative(sprites);
            // Catches hidden files and folders at the top (a leading dot) and further down (a dot
            // after a slash).
            if (rel.string()[0] == '.' || rel.string().find("/.") != std::string::npos) continue;  // hidden: not art
            // Builds the name the index uses, the path without its extension: player/boy.svg
            // becomes "player/boy".
            expected.insert((rel.parent_path() / rel.stem()).generic_string());
        }
    }
    json idx = json::parse(readText(baked / "index.json"));
    std::set<std::string> listed;
    for (const auto& [name, sprite] : idx["sprites"].items()) listed.insert(name);
    // Comparing whole sets finds both an SVG that was not baked and an entry whose SVG is gone.
    EXPECT_EQ(listed, expected);
    // No colours are given, since the real art is not one flat colour; page sizes, rects and
    // spacing are still checked.
    checkAtlasIn(baked, idx, 2048, {});
    // The raster cache stays in the build tree, out of what is installed.
    EXPECT_FALSE(fs::exists(baked / "cache"));
}

// One faulty input folder: the files to write, with paths relative to it, the texts that must all
// be found in the error output, and further arguments for the tool where a case needs them.
struct FailureCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> mustName;  // each must appear in the error output
    std::vector<std::string> extraArgs = {};
};

// Runs the tool over a table of faulty inputs. Each must end in an error that names the file, and
// mostly the key, so that whoever draws the art can find the place.
TEST_F(AtlasBake, BadArtFailsTheBakeNamingFileAndKey) {
    const std::string good = filledSvg(10, 10, kRed);
    // To add a case, keep the rest of its input valid, using `good` for the SVG, so that the error
    // can come only from the fault under test. The misspelt "heigth" is meant to be unknown. A
    // height of 40 units is 2880 px at 1x and 5760 px at 2x, which has to be refused with a hint
    // at resolution.
    const std::vector<FailureCase> cases = {
        {"entry without its SVG", {{"sprites.json", R"({"ghost": {"height": 1}})"}}, {"sprites.json", "\"ghost\""}},
        {"SVG without an entry",
         {{"sprites.json", R"({"a": {"height": 1}})"}, {"a.svg", good}, {"orphan.svg", good}},
         {"orphan.svg"}},
        {"folder of SVGs without a manifest", {{"enemies/bird.svg", good}}, {"enemies/bird.svg", "sprites.json"}},
        {"SVG that does not parse",
         {{"sprites.json", R"({"broken": {"height": 1}})"},
          {"broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"4\""}},
         {"broken.svg", "rsvg-convert"}},
        {"SVG that draws nothing",
         {{"sprites.json", R"({"blank": {"height": 1}})"},
          {"blank.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"></svg>"}},
         {"blank.svg", "empty"}},
        {"SVG without a viewBox",
         {{"sprites.json", R"({"nobox": {"height": 1}})"},
          {"nobox.svg",
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" "
           "height=\"10\"/></svg>"}},
         {"nobox.svg", "viewBox"}},
        {"unknown key",
         {{"sprites.json", R"({"a": {"height": 1, "colour": "red"}})"}, {"a.svg", good}},
         {"sprites.json", "\"a\"", "\"colour\""}},
        {"two sizes",
         {{"sprites.json", R"({"a": {"height": 1, "width": 2}})"}, {"a.svg", good}},
         {"sprites.json", "\"a\"", "exactly one"}},
        {"no size",
         {{"sprites.json", R"({"a": {"pivot": [0.5, 0.5]}})"}, {"a.svg", good}},
         {"sprites.json", "\"a\"", "exactly one"}},
        {"pivot out of range",
         {{"sprites.json", R"({"a": {"height": 1, "pivot": [1.5, 0]}})"}, {"a.svg", good}},
         {"sprites.json", "\"a\"", "\"pivot\""}},
        {"pivot of one number",
         {{"sprites.json", R"({"a": {"height": 1, "pivot": [0.5]}})"}, {"a.svg", good}},
         {"sprites.json", "\"pivot\""}},
        {"zero resolution",
         {{"sprites.json", R"({"a": {"height": 1, "resolution": 0}})"}, {"a.svg", good}},
         {"sprites.json", "\"resolution\""}},
        {"width as text",
         {{"sprites.json", R"({"a": {"width": "wide"}})"}, {"a.svg", good}},
         {"sprites.json", "\"width\""}},
        {"negative height",
         {{"sprites.json", R"({"a": {"height": -1}})"}, {"a.svg", good}},
         {"sprites.json", "\"height\""}},
        {"size of one number",
         {{"sprites.json", R"({"a": {"size": [2]}})"}, {"a.svg", good}},
         {"sprites.json", "\"size\""}},
        {"ownPage as text",
         {{"sprites.json", R"({"a": {"height": 1, "ownPage": "yes"}})"}, {"a.svg", good}},
         {"sprites.json", "\"ownPage\""}},
        {"entry that is a number", {{"sprites.json", R"({"a": 1.6})"}, {"a.svg", good}}, {"sprites.json", "\"a\""}},
        {"key written twice",
         {{"sprites.json", R"({"a": {"height": 1}, "a": {"height": 2}})"}, {"a.svg", good}},
         {"sprites.json", "\"a\"", "more than once"}},
        {"manifest that is not JSON",
         {{"sprites.json", R"({"a": {"height": 1},})"}, {"a.svg", good}},
         {"sprites.json", "JSON"}},
        {"sprite too big for a page",
         {{"sprites.json", R"({"a": {"height": 40}})"}, {"a.svg", good}},
         {"a.svg", "resolution"}},
        {"every problem reported, not just the first",
         {{"one/sprites.json", R"({"a": {"heigth": 1}})"},
          {"one/a.svg", good},
          {"two/sprites.json", R"({"b": {"height": 1}})"},
          {"two/b.svg", good},
          {"two/c.svg", good}},
         {"one/sprites.json", "\"heigth\"", "two/c.svg"}},
        {"group that names no sprite",
         {{"groups.json", R"({"city": ["world/bg_city"]})"},
          {"sprites.json", R"({"a": {"height": 1}})"},
          {"a.svg", good}},
         {"groups.json", "world/bg_city"}},
        {"rasteriser missing",
         {{"sprites.json", R"({"a": {"height": 1}})"}, {"a.svg", good}},
         {"/nonexistent/rsvg-convert"},
         {"--rsvg", "/nonexistent/rsvg-convert"}},
    };

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const FailureCase& c = cases[i];
        SCOPED_TRACE(c.what);
        // Every case has its own input and output folder, so neither files nor an index from an
        // earlier case can affect the result.
        const fs::path in = root_ / ("case" + std::to_string(i)) / "sprites";
        const fs::path out = root_ / ("case" + std::to_string(i)) / "out";
        fs::create_directories(in);
        for (const auto& [rel, text] : c.files) {
            fs::create_directories((in / rel).parent_path());
            std::ofstream(in / rel, std::ios::binary) << text;
        }
        BakeRun run = bake(in, out, c.extraArgs);
        // Not fatal, so one case that goes wrong does not hide the results of the cases after it.
        EXPECT_NE(run.exitCode, 0);
        for (const std::string& name : c.mustName) {
            // Prints the whole error output on failure, which shows what the tool said instead.
            EXPECT_NE(run.err.find(name), std::string::npos) << "\"" << name << "\" not named in:\n" << run.err;
        }
        EXPECT_FALSE(fs::exists(out / "index.json")) << "a failed bake must not leave an index";
    }
}

}  // namespace
