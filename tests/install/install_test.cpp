// The game installed as a player's system installs it: `cmake --install` of
// this build into a temporary prefix, then the installed game started the way
// the menu entry starts it, from another folder, with the validators of the
// desktop's menu and software centres run on the installed files.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using rdtest::runProgram;
using rdtest::TempDir;

const std::string kAppId = RUNDOWN_APP_ID;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One install per test process, shared by the tests below.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix_ = new TempDir;
        install_ = runProgram(RUNDOWN_CMAKE, {"--install", RUNDOWN_BUILD_DIR, "--prefix", prefix_->path()});
    }
    static void TearDownTestSuite() {
        delete prefix_;
        prefix_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(install_.exitCode, 0) << install_.output; }

    static fs::path at(const std::string& rel) { return fs::path(prefix_->path()) / rel; }
    static std::string prefix() { return prefix_->path(); }

    // The installed game run as the menu entry's command line runs it (its field
    // codes dropped, `extra` appended), found on a PATH that leads to the prefix,
    // from a folder that is neither the build's nor the prefix's.
    static rdtest::RunResult runMenuEntry(const std::vector<std::string>& extra, const std::string& cwd) {
        std::string desktop = slurp(at("share/applications/" + kAppId + ".desktop"));
        std::smatch m;
        if (!std::regex_search(desktop, m, std::regex("\nExec=([^\n]*)"))) return {-1, "no Exec= line in the entry"};
        std::vector<std::string> args = {"-C", cwd, "PATH=" + prefix() + "/bin:/usr/bin:/bin", "SDL_AUDIODRIVER=dummy"};
        std::istringstream words(m[1].str());
        for (std::string w; words >> w;)
            if (!(w.size() == 2 && w[0] == '%')) args.push_back(w);
        args.insert(args.end(), extra.begin(), extra.end());
        return runProgram("/usr/bin/env", args);
    }

    static inline TempDir* prefix_ = nullptr;
    static inline rdtest::RunResult install_;
};

TEST_F(Installed, TheMenuEntryStartsTheGameOnTheDataOfItsPrefix) {
    TempDir elsewhere, data;
    const std::string assets = (fs::path(prefix()) / "share/rundown/assets").string();
    auto check = runMenuEntry({"--check-data"}, elsewhere.path());
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("0 data errors in " + assets), std::string::npos) << check.output;

    auto run =
        runMenuEntry({"--headless", "--frames", "60", "--seed", "3", "--data-dir", data.path()}, elsewhere.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(data.read("settings.txt").empty()) << "the installed game saved nothing: " << run.output;
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(elsewhere.path(), ec)) << "the game wrote into the folder it was started from";
}

TEST_F(Installed, TheMenuEntryAndTheMetainfoPassTheirValidators) {
    auto desktop = runProgram(RUNDOWN_DESKTOP_FILE_VALIDATE, {at("share/applications/" + kAppId + ".desktop")});
    EXPECT_EQ(desktop.exitCode, 0) << desktop.output;
    // The tree check also pairs the metainfo with its menu entry.
    auto appstream = runProgram(RUNDOWN_APPSTREAMCLI, {"validate-tree", "--no-net", prefix()});
    EXPECT_EQ(appstream.exitCode, 0) << appstream.output;

    // Software centres show the newest release: it must be this version.
    auto version = runProgram(at("bin/rundown").string(), {"--version"});
    std::smatch v;
    ASSERT_TRUE(std::regex_search(version.output, v, std::regex("rundown ([0-9][0-9.]*)"))) << version.output;
    std::string metainfo = slurp(at("share/metainfo/" + kAppId + ".metainfo.xml"));
    std::smatch r;
    ASSERT_TRUE(std::regex_search(metainfo, r, std::regex("<release version=\"([^\"]+)\""))) << metainfo;
    EXPECT_EQ(r[1].str(), v[1].str()) << "add a release for this version to the metainfo";
}

TEST_F(Installed, IconsComeInTheUsualSizesAndTheManualListsEveryOption) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const std::string dim = std::to_string(size) + "x" + std::to_string(size);
        std::string png = slurp(at("share/icons/hicolor/" + dim + "/apps/" + kAppId + ".png"));
        ASSERT_GE(png.size(), 24u) << dim;
        auto be32 = [&](size_t i) {
            return uint32_t(uint8_t(png[i])) << 24 | uint32_t(uint8_t(png[i + 1])) << 16 |
                   uint32_t(uint8_t(png[i + 2])) << 8 | uint32_t(uint8_t(png[i + 3]));
        };
        EXPECT_EQ(png.substr(1, 3), "PNG") << dim;
        EXPECT_EQ(be32(16), uint32_t(size)) << dim;
        EXPECT_EQ(be32(20), uint32_t(size)) << dim;
    }
    EXPECT_TRUE(fs::exists(at("share/icons/hicolor/scalable/apps/" + kAppId + ".svg")));

    auto help = runProgram(at("bin/rundown").string(), {"--help"});
    auto man = runProgram("/bin/gzip", {"-dc", at("share/man/man6/rundown.6.gz").string()});
    ASSERT_EQ(man.exitCode, 0) << man.output;
    // The manual writes each option's dashes as \-.
    std::string manText = std::regex_replace(man.output, std::regex(R"(\\-)"), "-");
    const std::regex option("--[a-z][a-z-]*");
    int options = 0;
    for (std::sregex_iterator it(help.output.begin(), help.output.end(), option), end; it != end; ++it, ++options)
        EXPECT_NE(manText.find(it->str()), std::string::npos) << "the manual page does not mention " << it->str();
    EXPECT_GT(options, 10) << help.output;
}

// What the game loads at run time and nothing else: the data files, the atlas
// pages and clips their indexes name, and the fonts; no tool's cache or stale
// output goes into the package.
TEST_F(Installed, TheDataHoldsWhatTheGameLoadsAndNothingElse) {
    const fs::path assets = at("share/rundown/assets");
    std::set<std::string> expected = {"project.json", "atlas/index.json", "clips/index.json"};
    json atlas = json::parse(slurp(assets / "atlas/index.json"));
    for (const auto& [density, pages] : atlas.at("pages").items())
        for (const auto& page : pages) expected.insert("atlas/" + page.get<std::string>());
    json clips = json::parse(slurp(assets / "clips/index.json"));
    for (const auto& [name, clip] : clips.items()) expected.insert("clips/" + clip.at("file").get<std::string>());

    std::set<std::string> installed, unexpected;
    for (const auto& entry : fs::recursive_directory_iterator(assets)) {
        if (!entry.is_regular_file()) continue;
        const std::string rel = fs::relative(entry.path(), assets).generic_string();
        installed.insert(rel);
        const std::string top = rel.substr(0, rel.find('/'));
        const bool data =
            (top == "scenes" || top == "templates" || top == "animations") && entry.path().extension() == ".json";
        const bool font = top == "fonts" && (entry.path().extension() == ".otf" || entry.path().extension() == ".ttf");
        if (!data && !font && !expected.count(rel)) unexpected.insert(rel);
    }
    EXPECT_TRUE(unexpected.empty()) << ::testing::PrintToString(unexpected);
    for (const auto& rel : expected) EXPECT_TRUE(installed.count(rel)) << rel << " is named but not installed";
}

}  // namespace
