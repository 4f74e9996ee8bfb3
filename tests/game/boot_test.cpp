// The boot path: what a start that stops half way takes down again, and the
// data check of the tags and scenes the game's code names.
#include <gtest/gtest.h>

#include "game/autoplay.h"
#include "game/game_setup.h"
#include "platform/boot.h"
#include "platform/internal/render.h"
#include "platform/settings.h"
#include "support/temp_dir.h"

using rdtest::TempDir;

namespace {

rd::BootPlan headless(const std::string& assets, const std::string& data) {
    rd::BootPlan plan;
    plan.options.assetsDir = assets;
    plan.options.dataDir = data;
    plan.options.headless = true;
    plan.options.seeded = true;
    plan.options.seed = 3;
    return plan;
}

}  // namespace

// Every way out of a start that does not reach the run leaves nothing behind:
// no engine, no drawing system, no bot of --autoplay (a scene that did not
// load left the bot registered with an engine that was gone).
TEST(Boot, AStartThatStopsTakesDownWhatItStarted) {
    TempDir broken, data, locked;
    broken.write("project.json", R"({ "scenes": ["Start"] })");
    broken.write("scenes/Start.json", "{ not json");
    rd::SettingsStore holder;
    std::string why;
    ASSERT_EQ(holder.lock(locked.path(), why), rd::SettingsStore::OpenResult::Ok);

    struct Case {
        const char* name;
        rd::BootPlan plan;
        int code;
        const char* says;
    };
    Case cases[] = {
        {"a scene that does not load", headless(broken.path(), data.path()), 1, "cannot load the scene 'Start'"},
        {"a data folder another game holds", headless(RUNDOWN_ASSETS_OUT, locked.path()), 3, "already running"},
        {"a --set the store refuses", headless(RUNDOWN_ASSETS_OUT, data.path()), 2, "nothing was stored"},
        {"a scene the project does not have", headless(RUNDOWN_ASSETS_OUT, data.path()), 2, "no scene is called"},
    };
    cases[2].plan.options.sets = {"coinAchived=" + std::string(5000, '7')};
    cases[3].plan.options.scene = "Nowhere";
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plan.options.autoplay = "normal";
        {
            rd::Boot boot(rundown::gameSetup(), std::move(c.plan));
            EXPECT_FALSE(boot.running());
            EXPECT_EQ(boot.exitCode(), c.code);
            std::string said;
            for (const std::string& line : boot.messages()) said += line + "\n";
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
        }
        EXPECT_EQ(rd::Engine::current(), nullptr);
        EXPECT_EQ(rd::RenderSystem::current(), nullptr);
        EXPECT_EQ(rundown::Autoplay::current(), nullptr);
    }
    EXPECT_FALSE(data.read(rd::SettingsStore::kFileName).find("coinAchived") != std::string::npos)
        << "a refused --set stores nothing";
}

// Tags the code does not know and scenes it loads that the project does not
// list are data errors, each naming its file and path.
TEST(Boot, TheDataCheckKnowsTheGamesTagsAndScenes) {
    TempDir assets;
    assets.write("project.json", R"({ "scenes": ["Start", "GamePlay"], "tags": ["Player", "Bulet", "MainCamera"] })");
    assets.write("scenes/Start.json", R"({ "objects": [
        { "name": "Shot", "tag": "Bulet", "children": [ { "name": "Runner", "tag": "Player" } ] },
        { "name": "Camera", "tag": "MainCamera" } ] })");
    assets.write("scenes/GamePlay.json", R"({ "objects": [] })");
    assets.write("templates/shot.json", R"({ "name": "Shot", "tag": "Bulet" })");
    rd::BootPlan plan = headless(assets.path(), "");
    plan.program = true;
    plan.options.checkData = true;
    rd::Boot boot(rundown::gameSetup(), std::move(plan));
    ASSERT_TRUE(boot.dataChecked());
    EXPECT_EQ(boot.exitCode(), 1);
    const std::vector<std::string>& errors = boot.messages();
    auto has = [&](const std::string& a, const std::string& b) { return rdtest::anyErrorWith(errors, a, b); };
    EXPECT_TRUE(has("scenes/Start.json: /objects/0/tag", "the game knows no tag 'Bulet'"));
    EXPECT_TRUE(has("templates/shot.json: /tag: ", "the game knows no tag 'Bulet'"));
    EXPECT_TRUE(has("project.json: /scenes", "no scene 'NewGame', which the game loads"));
    EXPECT_TRUE(has("project.json: /scenes", "no scene 'Shop', which the game loads"));
    for (const char* fine : {"'Player'", "'MainCamera'", "'Start'", "'GamePlay'"})
        EXPECT_FALSE(has(fine, "")) << fine << ": " << ::testing::PrintToString(errors);
}
