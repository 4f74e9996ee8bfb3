// The data files stay in their canonical compact layout, and the formatter
// that writes it is stable.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

#ifndef RUNDOWN_JSONFMT_TOOL
#error "RUNDOWN_JSONFMT_TOOL must name the rundown-jsonfmt binary"
#endif

namespace fs = std::filesystem;

namespace {

// The code stays -1 when the tool could not be started or did not exit normally, so no real exit
// status can be mistaken for it.
struct ToolResult {
    int code = -1;
    std::string out;
};

// The shell parses args as they stand, so callers must pass paths through quote(). Error output is
// merged into out for failure messages.
ToolResult run(const std::string& args) {
    ToolResult r;
    std::string cmd = std::string(RUNDOWN_JSONFMT_TOOL) + " " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
    // The pipe has been read to its end by now, so the tool cannot block on a full pipe while
    // pclose waits for it.
    int status = ::pclose(p);
    // pclose gives a wait status, not the exit code itself, so it has to be unpacked.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Single quotes keep spaces and shell characters literal; the path itself must not contain one.
std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

TEST(DataLayout, EverySceneTemplateAnimationAndTheProjectAreInTheCanonicalLayout) {
    const fs::path assets = fs::path(RUNDOWN_SOURCE_DIR) / "assets";
    std::string files = quote(assets / "project.json");
    int count = 0;
    for (const char* folder : {"scenes", "templates", "animations"})
        for (const auto& e : fs::directory_iterator(assets / folder))
            if (e.path().extension() == ".json") {
                files += " " + quote(e.path());
                ++count;
            }
    // project.json is listed regardless, so without this the check could pass with no files found
    // in the folders.
    ASSERT_GT(count, 0);
    ToolResult r = run("--check " + files);
    EXPECT_EQ(r.code, 0) << r.out << "Rewrite them with: build/tools/jsonfmt/rundown-jsonfmt FILE...";
}

TEST(DataLayout, TheFormatterPutsShortListsOnOneLineAndIsStable) {
    rdtest::TempDir dir;
    const std::string file = dir.path() + "/scene.json";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // tool runs.
    std::ofstream(file) << R"({"objects":[{"name":"Camera","position":[
        0,
        0,
        -10],"components":[{"type":"Camera"}]}],"long":[)"
                        << std::string(
                               "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, "
                               "22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40")
                        << "]}";
    // Without --check the tool rewrites the file in place.
    ASSERT_EQ(run(quote(file)).code, 0);
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    EXPECT_NE(text.str().find(R"("position": [0, 0, -10])"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(R"({ "type": "Camera" })"), std::string::npos) << text.str();
    EXPECT_EQ(run("--check " + quote(file)).code, 0);  // formatting twice changes nothing
    std::ofstream(file) << R"({"a":[1,2]})";
    ToolResult r = run("--check " + quote(file));
    // Exactly 1, so a tool that failed to start (-1) does not pass as a layout mismatch.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("scene.json"), std::string::npos);
}
