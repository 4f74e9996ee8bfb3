// The kill-for-coin exchange on the real scenes: its three offers as their
// labels state them, what is stored (and on the disk at once), the pop-up's
// rows after each way of closing it, and where its back and play buttons lead.
#include <gtest/gtest.h>

#include "frontend/exchange.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "run/game_manager.h"
#include "support/harness.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

// Names a scene and the path of the exchange inside it, so the same helpers and cases can run
// against the menu, the shop scene and a run.
struct Place {
    const char* scene;
    const char* exchange;
};
constexpr Place kMenu{"NewGame", "Menu/Exchange"};
constexpr Place kShopScene{"Shop", "Shop Canvas/Exchange"};
constexpr Place kRun{"GamePlay", "HUD/Exchange"};

// An object counts as shown only if it and its parents are active. A path that finds nothing also
// reads as false, so when objects are renamed the expectations of true are the ones that notice.
bool shown(GameHarness& h, const std::string& path) {
    rd::SceneObject* o = h.find(path);
    return o && o->activeInHierarchy();
}

// The path must lead to an object with a TextLabel, because neither lookup is checked before it is
// used.
std::string text(GameHarness& h, const std::string& path) { return h.find(path)->get<rd::TextLabel>()->text; }

// The exchange opened the way a player opens it in each place.
void open(GameHarness& h, const Place& place) {
    // A failed ASSERT in here leaves only this function, not the test that called it. A caller
    // that must not carry on has to look at HasFatalFailure() afterwards.
    h.step();
    const std::string scene = place.scene;
    if (scene == "NewGame") {
        ASSERT_TRUE(h.tapOn("Menu/Main/MoreCoins"));
    } else if (scene == "Shop") {
        ASSERT_TRUE(h.tapOn("Shop Canvas/Shop/Board/MoreCoins"));
    } else {
        // In a run the exchange lies behind two other screens: pausing brings up the pause board,
        // its shop button the shop, and the shop's button the exchange.
        ASSERT_TRUE(h.press("GameManager.Pause"));
        h.step();
        ASSERT_TRUE(h.tapOn("HUD/Pause/Board/Shop"));
        ASSERT_TRUE(h.tapOn("HUD/Shop/Board/MoreCoins"));
    }
    ASSERT_TRUE(shown(h, place.exchange));
    h.step();  // its first frame
}

// The counts go into the options, so they are in the settings before the scene's first frame
// instead of being changed under a running scene.
GameHarness::Options at(const Place& place, int kills, int coins) {
    GameHarness::Options o;
    o.scene = place.scene;
    o.settings = {{"totalKill", kills}, {"coinAchived", coins}};
    return o;
}

// The index counts from 0 as the object names do: 0 is the offer for 100 kills, 1 the one for 300,
// 2 the one for 1000.
void offer(GameHarness& h, const Place& place, int i) {
    ASSERT_TRUE(h.tapOn(std::string(place.exchange) + "/Board/Offer" + std::to_string(i)));
}

// The pop-up's three rows: kills you have, kills needed, coins added.
struct Rows {
    bool have, need, added;
};
// A refused offer is expected as {true, true, false} and a granted one as {false, false, true}.
// These are EXPECTs, so one wrong row does not keep the others from being reported.
void expectRows(GameHarness& h, const Place& place, Rows r) {
    const std::string pop = std::string(place.exchange) + "/PopUp";
    EXPECT_TRUE(shown(h, pop));
    EXPECT_EQ(shown(h, pop + "/Current"), r.have);
    EXPECT_EQ(shown(h, pop + "/Need"), r.need);
    EXPECT_EQ(shown(h, pop + "/Added"), r.added);
}

// Ok plays the closing animation, whose end hides the pop-up.
void closeWithOk(GameHarness& h, const Place& place) {
    const std::string pop = std::string(place.exchange) + "/PopUp";
    ASSERT_TRUE(h.tapOn(pop + "/Ok"));
    // The pop-up stays shown while its animation plays, so frames are stepped until it is gone.
    // stepUntil gives the frames it took, or a negative number when 120 were not enough.
    ASSERT_GE(h.stepUntil([&] { return !shown(h, pop); }, 120), 0) << "the closing animation never ended";
}

}  // namespace

// In the first case 250 kills and 10 coins meet the offer of 100 for 50, which leaves 150 and 60.
// With 999 kills the offer for 1000 must change neither count.
TEST(Exchange, EachOfferTakesTheKillsAndGivesTheCoinsItsLabelsState) {
    struct Case {
        const char* name;
        Place place;
        int kills, coins, offer;
        int killsAfter, coinsAfter;
    };
    // Offers as the exchange's labels state them: 100 kills for 50 coins, 300 for 200, 1000 for 800.
    const Case cases[] = {
        {"enough", kMenu, 250, 10, 0, 150, 60},       {"exactly enough", kMenu, 300, 0, 1, 0, 200},
        {"one kill short", kMenu, 999, 7, 2, 999, 7}, {"in the shop scene", kShopScene, 1000, 5, 2, 0, 805},
        {"in a run", kRun, 120, 40, 0, 20, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case keeps the stored counts and the pop-up's rows of one case
        // out of the next.
        GameHarness h(at(c.place, c.kills, c.coins));
        open(h, c.place);
        if (HasFatalFailure()) return;
        const std::string ex = c.place.exchange;
        EXPECT_EQ(text(h, ex + "/Board/Kills/Text"), std::to_string(c.kills));
        offer(h, c.place, c.offer);
        // Every offer asks for more than zero kills, so an unchanged count in the table means a
        // refusal: 250 to 150 was granted, 999 to 999 was not.
        const bool given = c.killsAfter != c.kills;
        const std::string offered = ex + "/Board/Offer" + std::to_string(c.offer);
        EXPECT_EQ(h.settings().getInt("totalKill"), c.killsAfter);
        EXPECT_EQ(h.settings().getInt("coinAchived"), c.coinsAfter);
        EXPECT_EQ(text(h, ex + "/Board/Kills/Text"), std::to_string(c.killsAfter));
        EXPECT_EQ(text(h, ex + "/Board/Coins/Text"), std::to_string(c.coinsAfter));
        if (given) {
            expectRows(h, c.place, {false, false, true});
            // The pop-up is compared with the offer's own label, not with a number written here,
            // so what was promised and what is reported have to agree.
            EXPECT_EQ(text(h, ex + "/PopUp/Added/Text"), text(h, offered + "/Coins"));
            // Kept like a purchase: on the disk at once.
            std::map<std::string, int> disk = rdtest::storeAfterAKill(h);
            EXPECT_EQ(disk["totalKill"], c.killsAfter);
            EXPECT_EQ(disk["coinAchived"], c.coinsAfter);
        } else {
            expectRows(h, c.place, {true, true, false});
            EXPECT_EQ(text(h, ex + "/PopUp/Current/Text"), std::to_string(c.kills));
            EXPECT_EQ(text(h, ex + "/PopUp/Need/Text"), text(h, offered + "/Kills"));
        }
        // The run's manager has a coin count of its own beside the stored one. After one more
        // frame both it and the HUD must have the new total, here 40 + 50 = 90.
        if (std::string(c.place.scene) == "GamePlay") {
            h.step();
            EXPECT_EQ(GameManager::_GameManager.get()->coinAchived, c.coinsAfter);
            EXPECT_EQ(text(h, "HUD/Coins/Value"), std::to_string(c.coinsAfter));
        }
    }
}

// Each offer's plate looks available only while the kills reach what it asks,
// and follows the kills as offers spend them; one out of reach still answers.
TEST(Exchange, AnOfferLooksOutOfReachWhileTheKillsFallShortOfIt) {
    for (const Place& place : {kMenu, kRun}) {
        SCOPED_TRACE(place.scene);
        GameHarness h(at(place, 300, 0));  // offers ask 100, 300 and 1000
        open(h, place);
        if (HasFatalFailure()) return;
        const std::string ex = place.exchange;
        // Tells the look by the name of the plate's sprite. A missing sprite is reported and read
        // as out of reach; ASSERT cannot be used because the lambda returns a value.
        auto inReach = [&](int i) {
            const rd::Sprite* look = h.find(ex + "/Board/Offer" + std::to_string(i))->get<rd::Image>()->sprite;
            EXPECT_NE(look, nullptr);
            return look && look->name == "panels/offer_plate";
        };
        EXPECT_TRUE(inReach(0));
        EXPECT_TRUE(inReach(1)) << "exactly the kills it asks";
        EXPECT_FALSE(inReach(2));
        offer(h, place, 1);  // all 300 spent
        closeWithOk(h, place);
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(inReach(i)) << "offer " << i;
        // With no kills left the plate looks out of reach, yet the tap must still open the pop-up
        // and name the 100 kills needed.
        offer(h, place, 0);
        expectRows(h, place, {true, true, false});
        EXPECT_EQ(text(h, ex + "/PopUp/Need/Text"), "100");
        closeWithOk(h, place);
        // Kills counted in play while the exchange is open reach an offer again.
        h.settings().setInt("totalKill", 100);
        // The count was written straight into the settings, with no tap on the exchange, so a
        // frame has to pass before the plates can follow it.
        h.step();
        EXPECT_TRUE(inReach(0));
        EXPECT_FALSE(inReach(1));
    }
}

// 500 kills would be plenty for the offer of 100, so only the unreadable label can be the reason
// nothing changes. Either label alone is enough to stop both halves of the trade.
TEST(Exchange, AnOfferWhoseLabelIsNoWholeNumberTakesAndGivesNothing) {
    for (const char* label : {"Kills", "Coins"}) {
        SCOPED_TRACE(label);
        GameHarness h(at(kMenu, 500, 3));
        open(h, kMenu);
        h.find(std::string("Menu/Exchange/Board/Offer0/") + label)->get<rd::TextLabel>()->setText("fifty");
        offer(h, kMenu, 0);
        EXPECT_EQ(h.settings().getInt("totalKill"), 500);
        EXPECT_EQ(h.settings().getInt("coinAchived"), 3);
    }
}

// The kills go 400, 100, 100, 0: the first offer takes 300, its repeat is refused, and the
// smallest takes the last 100. The coins add up to 200 + 50 = 250.
TEST(Exchange, ASecondOfferReadsTheKillsTheFirstLeft) {
    GameHarness h(at(kMenu, 400, 0));
    open(h, kMenu);
    offer(h, kMenu, 1);
    EXPECT_EQ(h.settings().getInt("totalKill"), 100);
    closeWithOk(h, kMenu);
    offer(h, kMenu, 1);  // 300 asked, 100 left
    EXPECT_EQ(h.settings().getInt("totalKill"), 100);
    EXPECT_EQ(text(h, "Menu/Exchange/PopUp/Current/Text"), "100");
    closeWithOk(h, kMenu);
    offer(h, kMenu, 0);
    EXPECT_EQ(h.settings().getInt("totalKill"), 0);
    EXPECT_EQ(h.settings().getInt("coinAchived"), 250);
    EXPECT_EQ(rdtest::storeAfterAKill(h)["coinAchived"], 250);
}

// Ok puts the rows back for the next offer, while leaving through FreeGold keeps them as the
// success set them. A refusal after that still shows the Added row, though the texts beneath are
// already the new ones.
TEST(ExchangePopUp, RowsOfAFailingOfferDependOnHowTheLastSuccessWasClosed) {
    struct Case {
        const char* closedBy;
        Rows failingRows;
        bool freeGoldShown;
    };
    for (Case c : {Case{"Ok", {true, true, false}, false}, Case{"FreeGold", {false, false, true}, true}}) {
        SCOPED_TRACE(c.closedBy);
        GameHarness h(at(kMenu, 150, 0));
        open(h, kMenu);
        offer(h, kMenu, 0);  // 100 of the 150: 50 left
        expectRows(h, kMenu, {false, false, true});
        if (std::string(c.closedBy) == "Ok") {
            closeWithOk(h, kMenu);
        } else {
            ASSERT_TRUE(h.tapOn("Menu/Exchange/PopUp/FreeGold"));
            // No frames are stepped first: unlike Ok, this button must have hidden the pop-up by
            // the time the tap returns.
            EXPECT_FALSE(shown(h, "Menu/Exchange/PopUp"));
        }
        EXPECT_EQ(shown(h, "Menu/Exchange/FreeGold"), c.freeGoldShown);
        if (c.freeGoldShown) {
            ASSERT_TRUE(h.tapOn("Menu/Exchange/FreeGold/Board/Close"));
        }
        EXPECT_FALSE(shown(h, "Menu/Exchange/FreeGold"));
        offer(h, kMenu, 2);  // 1000 asked
        expectRows(h, kMenu, c.failingRows);
        // The texts follow the failing offer all the same.
        EXPECT_EQ(text(h, "Menu/Exchange/PopUp/Current/Text"), "50");
        EXPECT_EQ(text(h, "Menu/Exchange/PopUp/Need/Text"), "1000");
        EXPECT_EQ(h.settings().getInt("totalKill"), 50);
    }
}

TEST(ExchangeExits, BackReturnsToTheShopOfItsPlace) {
    struct Case {
        Place place;
        const char* shop;
    };
    for (Case c : {Case{kMenu, "Menu/Shop"}, Case{kShopScene, "Shop Canvas/Shop"}, Case{kRun, "HUD/Shop"}}) {
        SCOPED_TRACE(c.place.scene);
        // The exits do not depend on the counts, so both start at zero.
        GameHarness h(at(c.place, 0, 0));
        open(h, c.place);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(h.tapOn(std::string(c.place.exchange) + "/Board/Back"));
        EXPECT_FALSE(shown(h, c.place.exchange));
        EXPECT_TRUE(shown(h, c.shop));
        // In the menu scene the main screen has to be showing along with the shop.
        if (std::string(c.place.scene) == "NewGame") {
            EXPECT_TRUE(shown(h, "Menu/Main"));
        }
    }
}

TEST(ExchangeExits, PlayFromTheMenuOrTheShopSceneLoadsARunBehindTheLoadingScreen) {
    struct Case {
        Place place;
        const char* loading;
        double delay;  // the owner's wait once the load holds
    };
    for (Case c : {Case{kMenu, "Menu/Loading", 0.5}, Case{kShopScene, "Shop Canvas/Loading", 0.4}}) {
        SCOPED_TRACE(c.place.scene);
        GameHarness h(at(c.place, 0, 0));
        open(h, c.place);
        ASSERT_TRUE(h.tapOn(std::string(c.place.exchange) + "/Board/Play"));
        EXPECT_TRUE(shown(h, c.loading));
        int frames = h.stepUntil([&] { return h.engine().sceneName() == "GamePlay"; }, 240);
        // A negative count means the run's scene did not come within 240 frames, which would make
        // the bounds below meaningless.
        ASSERT_GE(frames, 0);
        // The load holds after three slices; then the wait, then the switch.
        EXPECT_GE(frames, static_cast<int>(c.delay * 60));
        // At 60 frames a second the 0.5 s wait gives 30 to 36 frames and the 0.4 s wait 24 to 30.
        // The six spare frames cover the load's slices and the switch.
        EXPECT_LE(frames, static_cast<int>(c.delay * 60) + 6);
    }
}

// The run is ended first, so that Play is pressed with the results up and no life to go on with.
TEST(ExchangeExits, PlayInARunWithoutLivesOnlyHidesTheExchange) {
    GameHarness h(at(kRun, 0, 0));
    h.step();
    GameManager* gm = GameManager::_GameManager.get();
    rd::SceneObject* runner = gm->obj.get();
    rd::Vec3 p = runner->position();
    runner->setPosition({p.x, p.y - 40, p.z});  // out of view: the run ends
    h.step();
    ASSERT_TRUE(shown(h, "HUD/Results"));
    ASSERT_TRUE(h.tapOn("HUD/Results/Board/Shop"));
    ASSERT_TRUE(h.tapOn("HUD/Shop/Board/MoreCoins"));
    ASSERT_TRUE(shown(h, "HUD/Exchange"));
    // The capture has to exist before the press, since the message is expected from the press or
    // the frame after it.
    rd::LogCapture log;
    h.press("MoreCoin.Play");
    h.step();
    EXPECT_FALSE(shown(h, "HUD/Exchange"));
    EXPECT_TRUE(log.contains("buy more"));
    // The runner still inactive and the results still up show that Play did not bring the ended
    // run back.
    EXPECT_FALSE(runner->activeSelf());
    EXPECT_TRUE(shown(h, "HUD/Results"));
}
