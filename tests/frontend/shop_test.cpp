// The shop on the real scenes: purchases between runs and in a run (what is
// owned, the coins left, the exchange it opens, all on the disk at once), the
// selection kept when the in-run shop opens again, equipping in a run, the
// life that continues a dead run, a damaged store, and keys and a gamepad.
#include <gtest/gtest.h>

#include <SDL2/SDL_gamecontroller.h>

#include "enemies/hits.h"
#include "frontend/gun_card.h"
#include "frontend/shop.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "player/player_die.h"
#include "player/player_mover.h"
#include "run/common.h"
#include "run/game_manager.h"
#include "support/harness.h"
#include "weapons/gun_table.h"
#include "weapons/shot_pool.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

GameHarness::Options inScene(const std::string& name, std::vector<std::pair<std::string, int>> settings) {
    GameHarness::Options o;
    o.scene = name;
    o.settings = std::move(settings);
    return o;
}

// Where each place keeps its shop and its exchange.
struct Place {
    const char* scene;
    const char* shop;
    const char* exchange;
};
constexpr Place kBetweenRuns{"Shop", "Shop Canvas/Shop", "Shop Canvas/Exchange"};
constexpr Place kInRun{"GamePlay", "HUD/Shop", "HUD/Exchange"};
constexpr Place kOverMenu{"NewGame", "Menu/Shop", "Menu/Exchange"};

bool shown(GameHarness& h, const std::string& path) {
    rd::SceneObject* o = h.find(path);
    return o && o->activeInHierarchy();
}

// The life lost to `n` hurts, each the game's own hurt procedure.
void hurt(int n) {
    for (int i = 0; i < n; ++i) hurtRunner({PlayerMover::playerMove.get()->object()->position()});
}

// The in-run shop opened as a player opens it: after `livesLost` hurts, from
// the pause panel, or from the results once the last life is gone.
void openRunShop(GameHarness& h, int livesLost) {
    h.step();
    hurt(livesLost);
    if (GameManager::_GameManager.get()->life > 0) {
        ASSERT_TRUE(h.press("GameManager.Pause"));
        h.step();
        ASSERT_TRUE(h.tapOn("HUD/Pause/Board/Shop"));
    } else {
        ASSERT_GE(h.stepUntil([&] { return shown(h, "HUD/Results"); }, 200), 0);
        ASSERT_TRUE(h.tapOn("HUD/Results/Board/Shop"));
    }
    ASSERT_TRUE(shown(h, kInRun.shop));
}

// The shop of a place, open, with the store as given.
void openShop(GameHarness& h, const Place& place, int livesLost) {
    if (std::string(place.scene) == "GamePlay") {
        openRunShop(h, livesLost);
    } else if (std::string(place.scene) == "NewGame") {
        h.step();
        ASSERT_TRUE(h.press("MenuManager.Shop"));
        h.step();
    } else {
        h.step();
    }
}

std::string item(const Place& place, int k) {
    return std::string(place.shop) + "/Board/List/Items/Item" + std::to_string(k);
}

// The selection frame of a tile is a picture switched on and off.
bool highlighted(GameHarness& h, const Place& place, int k) {
    return h.find(item(place, k) + "/Highlight")->get<rd::Image>()->enabled();
}

// A tile tapped as a player taps it: every tile is in view, the life's too.
bool tapItem(GameHarness& h, const Place& place, int k) { return h.tapOn(item(place, k)); }

std::string text(GameHarness& h, const std::string& path) { return h.find(path)->get<rd::TextLabel>()->text; }

rd::Color heartColour(GameHarness& h, int i) {
    return h.find("HUD/Lives/Heart" + std::to_string(i))->get<rd::Image>()->color;
}

}  // namespace

TEST(ShopPurchase, OwnedCoinsLeftThePanelItOpensAndTheDiskAgree) {
    struct Case {
        const char* name;
        Place place;
        int coins;
        int item;    // 0..8 a gun, 9 the life
        bool owned;  // the gun is owned before
        int livesLost;
        // After the buy button is tapped:
        bool ownedAfter;
        int coinsLeft;
        bool exchangeShown;
        int livesAfter;  // in a run
        bool logsEnough;
    };
    const Case cases[] = {
        {"a gun between runs", kBetweenRuns, 1000, 3, false, 0, true, 550, false, 0, false},
        {"exact coins", kBetweenRuns, 150, 1, false, 0, true, 0, false, 0, false},
        {"one coin short", kBetweenRuns, 1499, 8, false, 0, false, 1499, true, 0, false},
        {"owned already", kBetweenRuns, 1000, 2, true, 0, true, 1000, false, 0, false},
        {"a gun over the menu", kOverMenu, 800, 5, false, 0, true, 0, false, 0, false},
        {"a gun in a run", kInRun, 600, 4, false, 0, true, 0, false, 3, false},
        {"a life at 2 lives", kInRun, 100, 9, false, 1, false, 0, false, 3, false},
        {"a life after the last", kInRun, 250, 9, false, 3, false, 150, false, 1, false},
        {"a life at 3 lives", kInRun, 500, 9, false, 0, false, 500, false, 3, true},
        {"a life at 3 lives, too few coins", kInRun, 99, 9, false, 0, false, 99, true, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, int>> stored{{"coinAchived", c.coins}};
        if (c.owned) stored.push_back({"gun" + std::to_string(c.item), 1});
        GameHarness h(inScene(c.place.scene, stored));
        openShop(h, c.place, c.livesLost);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(shown(h, c.place.shop));
        const bool isGun = c.item < 9;
        ASSERT_TRUE(tapItem(h, c.place, c.item));
        EXPECT_TRUE(highlighted(h, c.place, c.item));
        rd::LogCapture log;
        ASSERT_TRUE(h.tapOn(std::string(c.place.shop) + "/Board/Buy"));
        h.step();

        const std::string key = "gun" + std::to_string(c.item);
        EXPECT_EQ(h.settings().getInt("coinAchived"), c.coinsLeft);
        if (isGun) {
            EXPECT_EQ(h.settings().getInt(key), c.ownedAfter ? 1 : 0);
        }
        EXPECT_EQ(shown(h, c.place.exchange), c.exchangeShown);
        EXPECT_EQ(log.contains("enough"), c.logsEnough);
        EXPECT_EQ(h.find(std::string(c.place.shop) + "/Board/Coins/Text")->get<rd::TextLabel>()->text,
                  std::to_string(c.coinsLeft));
        const bool bought = c.coinsLeft != c.coins;
        if (bought && isGun) {
            EXPECT_FALSE(shown(h, item(c.place, c.item) + "/Price")) << "the price tag goes";
            EXPECT_FALSE(h.find(std::string(c.place.shop) + "/Board/Buy")->get<rd::Button>()->isInteractable());
            EXPECT_TRUE(h.find(std::string(c.place.shop) + "/Board/Equip")->get<rd::Button>()->isInteractable());
        }
        if (std::string(c.place.scene) == "GamePlay") {
            GameManager* gm = GameManager::_GameManager.get();
            EXPECT_EQ(gm->life, c.livesAfter);
            if (c.item == 9 && bought) {
                for (int i = 1; i <= 3; ++i) {
                    rd::Color want = i <= c.livesAfter ? rd::Color{255, 255, 255, 255} : rd::Color{255, 255, 255, 55};
                    EXPECT_EQ(heartColour(h, i).a, want.a) << "heart " << i;
                }
                EXPECT_TRUE(gm->playAtShop.get()->isInteractable());
                EXPECT_TRUE(gm->playAtMoreCoin.get()->isInteractable());
            }
        }
        // What a launch after a kill at this instant finds.
        std::map<std::string, int> disk = rdtest::storeAfterAKill(h);
        if (bought) {
            EXPECT_EQ(disk["coinAchived"], c.coinsLeft);
            if (isGun) {
                EXPECT_EQ(disk[key], 1);
            }
        } else {
            // Pausing saved the store as it was; the shop saved nothing of its own.
            EXPECT_TRUE(!disk.count("coinAchived") || disk["coinAchived"] == c.coins);
            if (isGun && !c.owned) {
                EXPECT_EQ(disk[key], 0);
            }
        }
    }
}

TEST(ShopPurchase, TheLifeTileOutsideARunBuysNothingWhateverWasSelectedBefore) {
    for (const Place& place : {kBetweenRuns, kOverMenu}) {
        SCOPED_TRACE(place.scene);
        GameHarness h(inScene(place.scene, {{"coinAchived", 5000}}));
        openShop(h, place, 0);
        ASSERT_TRUE(h.tapOn(item(place, 1)));  // a gun not owned
        ASSERT_TRUE(tapItem(h, place, 9));     // then the life
        EXPECT_TRUE(highlighted(h, place, 9));
        EXPECT_FALSE(h.find(std::string(place.shop) + "/Board/Buy")->get<rd::Button>()->isInteractable());
        EXPECT_FALSE(h.find(std::string(place.shop) + "/Board/Equip")->get<rd::Button>()->isInteractable());
        h.tapOn(std::string(place.shop) + "/Board/Buy");
        EXPECT_EQ(h.settings().getInt("gun1"), 0);
        EXPECT_EQ(h.settings().getInt("coinAchived"), 5000);
    }
}

TEST(ShopSelection, TheInRunShopOpensOnItemZeroButEquipTakesTheLastSelection) {
    GameHarness h(inScene("GamePlay", {{"gun3", 1}}));
    openRunShop(h, 0);
    ASSERT_TRUE(h.tapOn(item(kInRun, 3)));
    ASSERT_TRUE(h.tapOn("HUD/Shop/Board/Back"));
    EXPECT_FALSE(shown(h, "HUD/Shop"));
    ASSERT_TRUE(h.tapOn("HUD/Pause/Board/Shop"));
    ASSERT_TRUE(shown(h, "HUD/Shop"));
    EXPECT_TRUE(highlighted(h, kInRun, 0));
    EXPECT_FALSE(highlighted(h, kInRun, 3));
    ASSERT_TRUE(h.tapOn("HUD/Shop/Board/Equip"));
    EXPECT_EQ(h.settings().getInt("GunIndex"), 3);
    EXPECT_EQ(GameManager::_GameManager.get()->equipGun, 3);
}

TEST(ShopEquip, EquippingInARunPutsTheGunInHandAndItsShotsAtOnce) {
    GameHarness h(inScene("GamePlay", {{"gun2", 1}}));
    openRunShop(h, 0);
    ASSERT_TRUE(h.tapOn(item(kInRun, 2)));
    ASSERT_TRUE(h.tapOn("HUD/Shop/Board/Equip"));
    GameManager* gm = GameManager::_GameManager.get();
    EXPECT_EQ(gm->equipGun, 2);
    for (int g = 0; g < kGunCount; ++g)
        EXPECT_EQ(gm->gunObj[static_cast<size_t>(g)].get()->activeSelf(), g == 2) << "holder " << g;
    EXPECT_EQ(ObjectPoolingTest::instance.get()->index, static_cast<int>(gunInfo(2)->shotKind));
    // Back to the run: the shots are the new gun's.
    ASSERT_TRUE(h.tapOn("HUD/Shop/Board/Back"));
    ASSERT_TRUE(h.tapOn("HUD/Pause/Board/Resume"));
    EXPECT_EQ(h.engine().timeScale(), 1.0f);
    EXPECT_EQ(ObjectPoolingTest::instance.get()->index, static_cast<int>(gunInfo(2)->shotKind));
}

TEST(ShopStart, ADamagedGunIndexShowsGunZeroAndTheShopOwnsItAtOnce) {
    for (int damaged : {42, -1}) {
        SCOPED_TRACE(damaged);
        GameHarness h(inScene("Shop", {{"GunIndex", damaged}}));
        EXPECT_EQ(h.settings().getInt("gun0"), 1) << "owned from the shop's creation";
        h.step();
        EXPECT_TRUE(h.find(item(kBetweenRuns, 0) + "/Tick")->get<rd::Image>()->enabled());
        for (int k = 1; k <= 9; ++k) EXPECT_FALSE(h.find(item(kBetweenRuns, k) + "/Tick")->get<rd::Image>()->enabled());
        const rd::Sprite* big = h.find("Shop Canvas/Shop/Board/Stage/Item")->get<rd::Image>()->sprite;
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(big->name, "weapons/gun_short");
    }
}

// A run that ended, a life bought in the shop, play: the same run goes on.
TEST(ShopContinue, ALifeBoughtAfterDeathBringsTheRunnerBackAtTheParkedPointAndTheRunGoesOn) {
    struct Case {
        const char* name;
        bool outOfView;
    };
    for (Case c : {Case{"last life lost", false}, Case{"out of view", true}}) {
        SCOPED_TRACE(c.name);
        GameHarness h(inScene("GamePlay", {{"coinAchived", 100}}));
        h.step();
        h.calm();
        GameManager* gm = GameManager::_GameManager.get();
        gm->life = 3;
        h.step(120);
        rd::SceneObject* runner = gm->obj.get();
        if (c.outOfView) {
            rd::Vec3 p = runner->position();
            runner->setPosition({p.x, p.y - 40, p.z});
            h.step();
            ASSERT_TRUE(shown(h, "HUD/Results"));
        } else {
            hurt(3);
            ASSERT_GE(h.stepUntil([&] { return shown(h, "HUD/Results"); }, 200), 0);
        }
        const rd::Vec3 parked = runner->position();
        const int distance = gm->distanceAchived;
        h.step(30);
        EXPECT_EQ(gm->distanceAchived, distance) << "no distance is run while dead";

        ASSERT_TRUE(h.tapOn("HUD/Results/Board/Shop"));
        ASSERT_TRUE(shown(h, "HUD/Shop"));
        EXPECT_FALSE(gm->playAtShop.get()->isInteractable());
        ASSERT_TRUE(tapItem(h, kInRun, 9));
        ASSERT_TRUE(h.tapOn("HUD/Shop/Board/Buy"));
        EXPECT_EQ(gm->life, 1);
        ASSERT_TRUE(h.tapOn("HUD/Shop/Board/Play"));
        EXPECT_FALSE(shown(h, "HUD/Shop"));
        EXPECT_FALSE(shown(h, "HUD/Results"));
        EXPECT_TRUE(runner->activeInHierarchy());
        EXPECT_EQ(h.engine().timeScale(), 1.0f);
        EXPECT_EQ(PlayerMover::playerMove.get()->playerSpeed, 7.0f);
        rd::RigidBody* body = runner->get<rd::RigidBody>();
        EXPECT_TRUE(body->simulated());
        EXPECT_EQ(body->gravityScale(), 5.5f);
        // It comes back where it was parked (two frames of falling from there at most).
        EXPECT_NEAR(runner->position().x, parked.x, 0.5f);
        EXPECT_NEAR(runner->position().y, parked.y, 0.5f);
        EXPECT_TRUE(shown(h, "HUD/Jump"));
        EXPECT_TRUE(shown(h, "HUD/Fire"));

        h.step(60);
        EXPECT_GE(gm->distanceAchived, distance + 30);
        EXPECT_TRUE(runner->activeInHierarchy()) << "still in play a second later";
        EXPECT_GT(runner->position().x, parked.x + 3);
        size_t shotsBefore = h.engine().findAllWithTag("Bullet").size();
        ASSERT_TRUE(h.press("GameManager.StartShoot"));
        h.press("GameManager.FinishShoot");
        h.step();
        EXPECT_GT(h.engine().findAllWithTag("Bullet").size(), shotsBefore) << "it fires again";
    }
}

TEST(ShopKeys, KeysAndTheGamepadChooseBuyAndLeaveTheShopBetweenRuns) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "gamepad" : "keyboard");
        GameHarness h(inScene("Shop", {{"coinAchived", 1000}, {"enterexit", 1}}));
        h.step();
        auto choose = [&] { pad ? h.tapPad(SDL_CONTROLLER_BUTTON_A) : h.tap(rd::Key::Return); };
        auto back = [&] { pad ? h.tapPad(SDL_CONTROLLER_BUTTON_B) : h.tap(rd::Key::Escape); };
        const std::string board = "Shop Canvas/Shop/Board";
        ASSERT_TRUE(h.focusWithArrows(board + "/Play", pad));
        EXPECT_EQ(h.focusedButton(), h.find(board + "/Play")->get<rd::Button>()) << "the focus starts on play";
        // Nothing is selected yet, so buy cannot take the focus.
        EXPECT_FALSE(h.focusWithArrows(board + "/Buy", pad));
        ASSERT_TRUE(h.focusWithArrows(item(kBetweenRuns, 1), pad));
        choose();
        EXPECT_TRUE(highlighted(h, kBetweenRuns, 1));
        ASSERT_TRUE(h.focusWithArrows(board + "/Buy", pad));
        choose();
        EXPECT_EQ(h.settings().getInt("gun1"), 1);
        EXPECT_EQ(h.settings().getInt("coinAchived"), 1000 - 150);
        ASSERT_TRUE(h.focusWithArrows(board + "/Equip", pad));
        choose();
        EXPECT_EQ(h.settings().getInt("GunIndex"), 1);
        back();
        h.step();
        EXPECT_EQ(h.engine().sceneName(), "NewGame") << "the shop scene's back goes to the menu";
    }
}

// The focus on the last tile finds it in the view.
TEST(ShopKeys, ATileFocusedBelowTheViewIsScrolledIntoIt) {
    GameHarness h(inScene("Shop", {}));
    h.step();
    ASSERT_TRUE(h.focusWithArrows(item(kBetweenRuns, 9)));
    rd::Rect view = h.find("Shop Canvas/Shop/Board/List")->get<rd::LayoutRect>()->currentScreenRect();
    rd::Rect tile = h.find(item(kBetweenRuns, 9))->get<rd::LayoutRect>()->currentScreenRect();
    EXPECT_GE(tile.y, view.y);
    EXPECT_LE(tile.top(), view.top());
}

// BUY names the price it would take and looks available only when the purse
// pays it (and, for a life, while the run has room for one); a short purse
// still gets the press, which opens the exchange.
TEST(ShopBuy, ThePriceAndTheLookOfBuyFollowThePurseAndWhatIsSelected) {
    struct Case {
        const char* name;
        Place place;
        int coins;
        int item;  // 0..8 a gun, 9 the life
        bool owned;
        int livesLost;
        // What BUY shows once the item is selected:
        const char* caption;
        const char* price;  // nullptr: no price on it
        bool available;     // its look
        bool pressable;
    };
    const Case cases[] = {
        {"one coin short", kBetweenRuns, 449, 3, false, 0, "BUY", "450", false, true},
        {"exact coins", kBetweenRuns, 450, 3, false, 0, "BUY", "450", true, true},
        {"owned", kBetweenRuns, 5000, 2, true, 0, "OWNED", nullptr, false, false},
        {"the short gun, always owned", kOverMenu, 5000, 0, false, 0, "OWNED", nullptr, false, false},
        {"a gun over the menu", kOverMenu, 1499, 8, false, 0, "BUY", "1500", false, true},
        {"the life over the menu", kOverMenu, 5000, 9, false, 0, "BUY", nullptr, false, false},
        {"a life, room for it", kInRun, 100, 9, false, 1, "BUY", "100", true, true},
        {"a life, too few coins", kInRun, 99, 9, false, 1, "BUY", "100", false, true},
        {"a life at 3 lives", kInRun, 5000, 9, false, 0, "BUY", "100", false, true},
        {"a gun in a run", kInRun, 300, 2, false, 0, "BUY", "300", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, int>> stored{{"coinAchived", c.coins}};
        if (c.owned) stored.push_back({"gun" + std::to_string(c.item), 1});
        GameHarness h(inScene(c.place.scene, stored));
        openShop(h, c.place, c.livesLost);
        if (HasFatalFailure()) return;
        const std::string buy = std::string(c.place.shop) + "/Board/Buy";
        EXPECT_FALSE(shown(h, buy + "/Price")) << "nothing is on offer before a tile is chosen";
        ASSERT_TRUE(tapItem(h, c.place, c.item));
        h.step();
        EXPECT_EQ(text(h, buy + "/Text"), c.caption);
        EXPECT_EQ(shown(h, buy + "/Price"), c.price != nullptr);
        rd::TextLabel* price = h.find(buy + "/Price/Text")->get<rd::TextLabel>();
        if (c.price) {
            EXPECT_EQ(price->text, c.price);
            // The number turns its warning colour exactly when the purse is short.
            const bool white = price->color == rd::Color{255, 255, 255, 255};
            EXPECT_EQ(white, c.coins >= std::stoi(c.price));
        }
        const rd::Sprite* look = h.find(buy)->get<rd::Image>()->sprite;
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->name, c.available ? "ui/pill_green" : "ui/pill_grey");
        EXPECT_EQ(h.find(buy)->get<rd::Button>()->isInteractable(), c.pressable);
    }
}

// The purse grows behind the shop (the exchange over it) and BUY follows at
// once; once bought, BUY says the gun is owned.
TEST(ShopBuy, BuyLooksAvailableAsSoonAsTheExchangeHasPaidForItAndOwnedOnceBought) {
    GameHarness h(inScene("Shop", {{"coinAchived", 400}, {"totalKill", 300}}));
    h.step();
    const std::string buy = "Shop Canvas/Shop/Board/Buy";
    auto look = [&] { return h.find(buy)->get<rd::Image>()->sprite->name; };
    ASSERT_TRUE(tapItem(h, kBetweenRuns, 3));  // 450
    h.step();
    EXPECT_EQ(look(), "ui/pill_grey");
    ASSERT_TRUE(h.tapOn(buy));
    ASSERT_TRUE(shown(h, "Shop Canvas/Exchange"));
    h.step();
    ASSERT_TRUE(h.tapOn("Shop Canvas/Exchange/Board/Offer1"));  // 300 kills for 200 coins
    ASSERT_TRUE(h.tapOn("Shop Canvas/Exchange/PopUp/Ok"));
    ASSERT_GE(h.stepUntil([&] { return !shown(h, "Shop Canvas/Exchange/PopUp"); }, 120), 0);
    ASSERT_TRUE(h.tapOn("Shop Canvas/Exchange/Board/Back"));
    h.step();
    EXPECT_EQ(look(), "ui/pill_green");
    EXPECT_EQ(h.find(buy + "/Price/Text")->get<rd::TextLabel>()->color, (rd::Color{255, 255, 255, 255}));
    ASSERT_TRUE(h.tapOn(buy));
    h.step();
    EXPECT_EQ(h.settings().getInt("coinAchived"), 150);
    EXPECT_EQ(text(h, buy + "/Text"), "OWNED");
    EXPECT_FALSE(shown(h, buy + "/Price"));
    EXPECT_EQ(look(), "ui/pill_grey");
}

// Every tile names its item and shows its price from the shop's prices, and
// the card of a selected gun says what the gun table says it does.
TEST(ShopCards, EveryTileAndEveryGunCardSayWhatTheGunTableAndThePricesSay) {
    GameHarness h(inScene("Shop", {}));
    h.step();
    ShopManager* shop = ShopManager::shop.get();
    const std::string board = "Shop Canvas/Shop/Board";
    for (int k = 0; k <= 9; ++k) {
        SCOPED_TRACE(k);
        const GunInfo* gun = gunInfo(k);
        EXPECT_EQ(text(h, item(kBetweenRuns, k) + "/Name"), gun ? gun->name : "Extra Life");
        if (k > 0) {
            EXPECT_EQ(text(h, item(kBetweenRuns, k) + "/Price/Text"), std::to_string(shop->gunprice[size_t(k - 1)]));
        }
        ASSERT_TRUE(tapItem(h, kBetweenRuns, k));
        EXPECT_EQ(text(h, board + "/Card/Name"), text(h, item(kBetweenRuns, k) + "/Name"));
        std::string said;
        for (int i = 0; i < kCardLines; ++i) said += text(h, board + "/Card/Line" + std::to_string(i)) + "\n";
        if (!gun) {
            EXPECT_NE(said.find("during a run"), std::string::npos) << said;
            EXPECT_EQ(text(h, board + "/Card/Line2"), "") << "nothing is left of the last gun's card";
            continue;
        }
        auto says = [&](const std::string& what) { return said.find(what) != std::string::npos; };
        const char* shot = gun->shotKind == ShotKind::Flash    ? "close in front"
                           : gun->shotKind == ShotKind::Flying ? "fly straight"
                                                               : "bounce";
        EXPECT_TRUE(says(shot)) << said;
        EXPECT_TRUE(says("Boss damage " + std::to_string(gun->bossDamage) + " ")) << said;
        EXPECT_EQ(says("breaks spikes"), gun->spikeBreak != SpikeBreak::None) << said;
        EXPECT_EQ(says("through the boss"), gun->bossKeepsShot) << said;
        EXPECT_EQ(says("Lets you fly"), gun->flies) << said;
        EXPECT_EQ(says("Clears what it touches"), gun->clearsByTouch) << said;
        EXPECT_EQ(says("Works 12.5 s, then recharges"), gun->timed) << said;
        EXPECT_EQ(says("Never runs out"), !gun->timed) << said;
    }
}

// All ten tiles, the extra life's too, lie inside the list and the safe area
// on the shapes players have, so none needs scrolling to be seen or tapped.
TEST(ShopLayout, EveryTileIsInViewWithoutScrollingFrom4To3To21To9AndOnAPhone) {
    struct Shape {
        const char* name;
        int w, h;
        int safe[4];
    };
    const Shape shapes[] = {
        {"16:9", 1280, 720, {-1, -1, -1, -1}},        {"16:9 full HD", 1920, 1080, {-1, -1, -1, -1}},
        {"notched phone", 844, 390, {47, 0, 47, 21}}, {"4:3", 1024, 768, {-1, -1, -1, -1}},
        {"21:9", 2560, 1080, {-1, -1, -1, -1}},
    };
    for (const Shape& s : shapes) {
        for (const Place& place : {kBetweenRuns, kInRun}) {
            SCOPED_TRACE(std::string(s.name) + ", " + place.scene);
            GameHarness::Options o = inScene(place.scene, {});
            o.width = s.w;
            o.height = s.h;
            std::copy(std::begin(s.safe), std::end(s.safe), o.safeArea);
            GameHarness h(o);
            openShop(h, place, 0);
            if (HasFatalFailure()) return;
            const rd::Rect view =
                h.find(std::string(place.shop) + "/Board/List")->get<rd::LayoutRect>()->currentScreenRect();
            const rd::Rect safe = rd::Screen::safeArea();
            for (int k = 0; k <= 9; ++k) {
                const rd::Rect r = h.find(item(place, k))->get<rd::LayoutRect>()->currentScreenRect();
                EXPECT_TRUE(r.x >= view.x && r.right() <= view.right() && r.y >= view.y && r.top() <= view.top())
                    << "tile " << k;
                EXPECT_TRUE(r.x >= safe.x && r.right() <= safe.right() && r.y >= safe.y && r.top() <= safe.top())
                    << "tile " << k;
            }
            ASSERT_TRUE(tapItem(h, place, 9));
            EXPECT_TRUE(highlighted(h, place, 9));
        }
    }
}

// The life's tile in a run shows the lives count on its plate, and a gun's hides it.
TEST(ShopSelection, TheLifeInARunShowsTheLivesTheRunHas) {
    GameHarness h(inScene("GamePlay", {}));
    openRunShop(h, 1);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(shown(h, "HUD/Shop/Board/Lives"));
    ASSERT_TRUE(tapItem(h, kInRun, 9));
    EXPECT_TRUE(shown(h, "HUD/Shop/Board/Lives"));
    rd::TextLabel* count = h.find("HUD/Shop/Board/Lives")->get<rd::TextLabel>();
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text, "2");
    ASSERT_TRUE(tapItem(h, kInRun, 1));
    EXPECT_FALSE(shown(h, "HUD/Shop/Board/Lives"));
}
