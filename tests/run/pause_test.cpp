// Pause, resume, retry and the ways out of a run on the real play scene: the
// clock and the distance while paused, the music, the gun a retry starts
// with, the way back to the menu, the click of the switches, the shop over a
// paused run, a window that loses the focus, the panels played with keys, and
// a pause made during a gun reveal, a map change or the dying window.
#include <gtest/gtest.h>

#include <SDL2/SDL_gamecontroller.h>

#include <functional>

#include "audio/audio_players.h"
#include "enemies/hits.h"
#include "frontend/shop.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/sprite.h"
#include "platform/ui.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "weapons/gun_table.h"
#include "weapons/shot_pool.h"
#include "weapons/weapons_play.h"

using rdtest::GameHarness;
using namespace rdtest::weapons;
using namespace rundown;

namespace {

bool shown(GameHarness& h, const std::string& path) {
    rd::SceneObject* o = h.find(path);
    return o && o->activeInHierarchy();
}

GameManager* gm() { return GameManager::_GameManager.get(); }
rd::RigidBody* body() { return runner()->get<rd::RigidBody>(); }

// A calm run a few seconds in, with the music some way into its track.
void runAWhile(GameHarness& h, double seconds = 3) {
    h.step();
    h.calm();
    h.seconds(seconds);
}

// The one-shot clicks asked for since the last clear, with the volume each was asked at.
std::vector<float> clicks() {
    std::vector<float> v;
    for (const auto& r : rd::Audio::requests())
        if (r.kind == rd::AudioRequest::Kind::OneShot && r.clip == "sfx/click") v.push_back(r.volume);
    return v;
}

}  // namespace

TEST(Pause, ClockAndDistanceStandStillWhilePausedAndTheMusicStartsAgainFromItsBeginning) {
    for (int frames : {1, 61, 3600}) {
        SCOPED_TRACE(std::to_string(frames) + " frames paused");
        GameHarness h(playScene());
        runAWhile(h);
        rd::AudioSource* music = Sfx::musicSource();
        ASSERT_NE(music, nullptr);
        ASSERT_TRUE(music->isPlaying());
        const rd::AudioClip* track = music->clip();
        ASSERT_GT(music->time(), 2.0);

        ASSERT_TRUE(h.tapOn("HUD/PauseButton"));
        ASSERT_TRUE(shown(h, "HUD/Pause"));
        const double t = rd::Time::time();
        const int distance = gm()->distanceAchived;
        const rd::Vec3 at = runner()->position();
        h.step(frames);
        EXPECT_EQ(rd::Time::time(), t);
        EXPECT_EQ(gm()->distanceAchived, distance);
        EXPECT_EQ(runner()->position().x, at.x);
        EXPECT_FALSE(body()->simulated());
        EXPECT_FALSE(music->isPlaying());

        ASSERT_TRUE(h.tapOn("HUD/Pause/Board/Resume"));
        EXPECT_FALSE(shown(h, "HUD/Pause"));
        EXPECT_EQ(h.engine().timeScale(), 1.0f);
        EXPECT_TRUE(body()->simulated());
        EXPECT_TRUE(music->isPlaying());
        EXPECT_EQ(music->clip(), track) << "the same track";
        EXPECT_LT(music->time(), 0.1) << "from its beginning";
        h.step(60);
        EXPECT_GT(rd::Time::time(), t + 0.9);
        EXPECT_GE(gm()->distanceAchived, distance + 30);
    }
}

TEST(Retry, AWonGunInHandGivesWayToTheEquippedGunInTheNewRun) {
    GameHarness h(playScene({{"GunIndex", 1}, {"gun1", 1}}));
    settle(h);
    h.calm();
    winFromBlock(h, 5);
    if (HasFatalFailure()) return;
    ASSERT_EQ(h.settings().getInt("GunIndex"), 5);
    ASSERT_TRUE(h.tapOn("HUD/PauseButton"));
    ASSERT_EQ(h.engine().timeScale(), 0.0f);
    ASSERT_TRUE(h.tapOn("HUD/Pause/Board/Retry"));
    h.step();
    EXPECT_EQ(h.engine().sceneName(), "GamePlay");
    EXPECT_EQ(h.engine().timeScale(), 1.0f);
    EXPECT_EQ(h.settings().getInt("GunIndex"), 1);
    EXPECT_EQ(h.settings().getInt("CanFly"), 0);
    ASSERT_NE(gm(), nullptr);
    EXPECT_EQ(gm()->equipGun, 1);
    for (int g = 0; g < kGunCount; ++g)
        EXPECT_EQ(gm()->gunObj[static_cast<size_t>(g)].get()->activeSelf(), g == 1) << "holder " << g;
    EXPECT_EQ(ObjectPoolingTest::instance.get()->index, static_cast<int>(gunInfo(1)->shotKind));
    // Paused, then retried: the new run has its music.
    h.step(30);
    EXPECT_TRUE(Sfx::musicSource()->isPlaying());
}

TEST(MenuExit, FromThePausePanelTheMenuComesThroughTheStartSceneAndTheNextRunShowsBothHints) {
    GameHarness h(playScene({{"jumpTut", 1}, {"fireTut", 1}, {"enterexit", 1}}));
    runAWhile(h);
    EXPECT_FALSE(shown(h, "HUD/JumpHint"));
    h.settings().setInt("GunIndex", 4);  // a gun won during the run
    ASSERT_TRUE(h.tapOn("HUD/PauseButton"));
    ASSERT_TRUE(h.tapOn("HUD/Pause/Board/Menu"));
    EXPECT_EQ(h.engine().timeScale(), 1.0f) << "so that the loading wait can pass";
    EXPECT_TRUE(shown(h, "HUD/Loading"));
    EXPECT_EQ(h.settings().getInt("jumpTut"), 0);
    EXPECT_EQ(h.settings().getInt("fireTut"), 0);
    EXPECT_EQ(h.settings().getInt("GunIndex"), 0);
    rd::AudioSource* music = Sfx::musicSource();
    EXPECT_TRUE(music->isPlaying());
    EXPECT_LT(music->time(), 0.1);

    int toStart = h.stepUntil([&] { return h.engine().sceneName() == "Start"; }, 120);
    ASSERT_GE(toStart, 30) << "half a second after the load holds, not sooner";
    EXPECT_TRUE(shown(h, "Start Canvas/Logo Screen")) << "the start scene's loading screen again";
    ASSERT_GE(h.stepUntil([&] { return h.engine().sceneName() == "NewGame"; }, 120), 25);

    // The next run, the way a player starts it.
    h.step();
    ASSERT_TRUE(h.press("MenuManager.NewGame"));
    h.step();
    ASSERT_TRUE(h.press("NewGame.Play"));
    h.step(2);
    ASSERT_TRUE(h.press("ShopManager.Play1"));
    ASSERT_GE(h.stepUntil([&] { return h.engine().sceneName() == "GamePlay"; }, 120), 0);
    h.step();
    EXPECT_TRUE(shown(h, "HUD/JumpHint"));
    EXPECT_TRUE(shown(h, "HUD/FireHint"));
}

TEST(Switches, TheClickSoundsAtTheEffectsVolumeFromBeforeThePress) {
    struct Case {
        const char* scene;
        const char* toggle;  // the shown toggle the player taps
        int sound;           // stored before
        float clickVolume;
        const char* key;
        int stored;
        float effectsAfter;
    };
    const Case cases[] = {
        {"GamePlay", "HUD/SoundOff", 1, 0, "Sound", 0, 1},     {"GamePlay", "HUD/SoundOn", 0, 1, "Sound", 1, 0},
        {"GamePlay", "HUD/MusicOn", 1, 0, "Music", 1, 0},      {"NewGame", "Menu/Main/SoundOff", 1, 0, "Sound", 0, 1},
        {"NewGame", "Menu/Main/SoundOn", 0, 1, "Sound", 1, 0}, {"NewGame", "Menu/Main/MusicOn", 0, 1, "Music", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + ": " + c.toggle);
        GameHarness::Options o;
        o.scene = c.scene;
        o.settings = {{"Sound", c.sound}};
        GameHarness h(o);
        h.step();
        ASSERT_TRUE(shown(h, c.toggle));
        rd::Audio::clearRequests();
        ASSERT_TRUE(h.tapOn(c.toggle));
        ASSERT_EQ(clicks().size(), 1u);
        EXPECT_EQ(clicks()[0], c.clickVolume) << (c.clickVolume == 0 ? "no click is heard" : "the click is heard");
        EXPECT_EQ(h.settings().getInt(c.key), c.stored);
        EXPECT_EQ(Sfx::effectsSource()->volume(), c.effectsAfter);
        EXPECT_FALSE(shown(h, c.toggle)) << "the other toggle of the pair takes its place";
    }
}

TEST(PauseShop, TheShopOverAPausedRunLeavesTheRunStillUntilItGoesOn) {
    GameHarness h(playScene());
    runAWhile(h);
    ASSERT_TRUE(h.tapOn("HUD/PauseButton"));
    ASSERT_TRUE(h.tapOn("HUD/Pause/Board/Shop"));
    ASSERT_TRUE(shown(h, "HUD/Shop"));
    EXPECT_FALSE(shown(h, "HUD/Pause")) << "the shop takes the pause panel's place";
    const double t = rd::Time::time();
    const int distance = gm()->distanceAchived;
    const float speed = PlayerMover::playerMove.get()->playerSpeed;
    h.step(600);
    EXPECT_EQ(rd::Time::time(), t);
    EXPECT_EQ(gm()->distanceAchived, distance);
    EXPECT_EQ(PlayerMover::playerMove.get()->playerSpeed, speed) << "no pace ramp while shopping";
    EXPECT_FALSE(body()->simulated());
    ASSERT_TRUE(h.tapOn("HUD/Shop/Board/Back"));
    EXPECT_TRUE(shown(h, "HUD/Pause"));
    ASSERT_TRUE(h.tapOn("HUD/Pause/Board/Resume"));
    h.step(60);
    EXPECT_GE(gm()->distanceAchived, distance + 30);
}

TEST(PauseDying, ResumeInTheDyingWindowLeavesTheBodyOutAndTheResultsComeAsTheyWould) {
    GameHarness h(playScene());
    h.step(30);
    for (int i = 0; i < 3; ++i) hurtRunner({runner()->position()});
    ASSERT_EQ(gm()->life, 0);
    ASSERT_FALSE(body()->simulated());
    h.step(10);
    ASSERT_TRUE(h.press("GameManager.Pause"));
    h.step();
    ASSERT_TRUE(h.tapOn("HUD/Pause/Board/Resume"));
    EXPECT_FALSE(shown(h, "HUD/Pause"));
    EXPECT_FALSE(body()->simulated()) << "a parked body stays out of the world";
    // The results come 1.5 s of real time after the death, the world frozen.
    int frames = h.stepUntil([&] { return shown(h, "HUD/Results"); }, 120);
    ASSERT_GE(frames, 0);
    EXPECT_LE(10 + 1 + 2 + frames, 92);
    h.step();
    EXPECT_EQ(h.engine().timeScale(), 0.0f);
}

// Paused in the dying window, the player buys a life in the shop and plays
// on: the run goes on, seen and in play, and no results come.
TEST(PauseDying, ALifeBoughtFromThePausePanelInTheDyingWindowPlaysOn) {
    GameHarness h(playScene({{"coinAchived", 100}}));
    runAWhile(h, 1);
    gm()->life = 3;
    for (int i = 0; i < 3; ++i) hurtRunner({runner()->position()});
    ASSERT_EQ(gm()->life, 0);
    h.step(10);
    ASSERT_TRUE(h.tapOn("HUD/PauseButton"));
    ASSERT_TRUE(h.tapOn("HUD/Pause/Board/Shop"));
    h.step();
    h.find("HUD/Shop")->get<ShopManager>()->Heart(9);  // the life's tile
    ASSERT_TRUE(h.tapOn("HUD/Shop/Board/Buy"));
    ASSERT_EQ(gm()->life, 1);
    ASSERT_TRUE(h.tapOn("HUD/Shop/Board/Play"));
    h.step(180);
    EXPECT_FALSE(shown(h, "HUD/Results"));
    EXPECT_FALSE(shown(h, "HUD/Pause"));
    EXPECT_TRUE(runner()->activeInHierarchy());
    EXPECT_TRUE(runner()->get<rd::SpriteRenderer>()->enabled()) << "seen again";
    EXPECT_EQ(h.engine().timeScale(), 1.0f);
}

TEST(FocusLoss, ARunningRunPausesAndSavesAndTheFocusComingBackLeavesItPaused) {
    struct Case {
        const char* name;
        bool pausedBefore;
        bool dead;
        bool background = false;  // a hidden page or a minimised window instead of the focus
    };
    for (Case c : {Case{"running", false, false}, Case{"paused already", true, false},
                   Case{"at the results", false, true}, Case{"gone to the background", false, false, true}}) {
        SCOPED_TRACE(c.name);
        GameHarness h(playScene({{"highScore", 100000}}));  // no best distance saved meanwhile
        runAWhile(h, 1);
        if (c.pausedBefore) {
            ASSERT_TRUE(h.tapOn("HUD/PauseButton"));
        }
        if (c.dead) {
            rd::Vec3 p = runner()->position();
            runner()->setPosition({p.x, p.y - 40, p.z});
            h.step();
            ASSERT_TRUE(shown(h, "HUD/Results"));
        }
        h.settings().setInt("coinAchived", 321);  // a value not yet saved
        rd::Audio::clearRequests();
        if (c.background) h.engine().enterBackground();
        else rd::Input::focusLost();
        h.step();
        EXPECT_EQ(rdtest::storeAfterAKill(h)["coinAchived"], 321) << "saved as the window lost the focus";
        for (const auto& r : rd::Audio::requests()) EXPECT_NE(r.clip, "sfx/click") << "no button was pressed: no click";
        EXPECT_EQ(h.engine().timeScale(), 0.0f);
        EXPECT_EQ(shown(h, "HUD/Pause"), !c.dead);
        EXPECT_EQ(shown(h, "HUD/Results"), c.dead);
        if (!c.dead) {
            EXPECT_FALSE(body()->simulated());
        }
        const double t = rd::Time::time();
        rd::Input::focusGained();
        h.step(120);
        EXPECT_EQ(rd::Time::time(), t) << "it stays paused";
        EXPECT_EQ(shown(h, "HUD/Pause"), !c.dead);
        // A second loss of the focus does not unpause it.
        rd::Input::focusLost();
        h.step();
        rd::Input::focusGained();
        h.step(10);
        EXPECT_EQ(shown(h, "HUD/Pause"), !c.dead);
        EXPECT_EQ(rd::Time::time(), t);
    }
}

TEST(PauseKeys, EscapeOrStartPausesAndBackResumesWhileTheRunsOwnKeysWait) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "gamepad" : "keyboard");
        GameHarness h(playScene());
        runAWhile(h, 1);
        pad ? h.tapPad(SDL_CONTROLLER_BUTTON_START) : h.tap(rd::Key::Escape);
        ASSERT_TRUE(shown(h, "HUD/Pause"));
        EXPECT_EQ(h.engine().timeScale(), 0.0f);
        // Fire and jump are outside the panel: their keys do nothing meanwhile.
        size_t shots = h.engine().findAllWithTag("Bullet").size();
        pad ? h.tapPad(SDL_CONTROLLER_BUTTON_X) : h.tap(rd::Key::X);
        EXPECT_EQ(h.engine().findAllWithTag("Bullet").size(), shots);
        pad ? h.tapPad(SDL_CONTROLLER_BUTTON_B) : h.tap(rd::Key::Escape);
        EXPECT_FALSE(shown(h, "HUD/Pause"));
        EXPECT_EQ(h.engine().timeScale(), 1.0f);
        // Enter (or A) on the panel chooses resume, where its focus starts.
        pad ? h.tapPad(SDL_CONTROLLER_BUTTON_START) : h.tap(rd::Key::Escape);
        ASSERT_TRUE(shown(h, "HUD/Pause"));
        pad ? h.tapPad(SDL_CONTROLLER_BUTTON_A) : h.tap(rd::Key::Return);
        EXPECT_FALSE(shown(h, "HUD/Pause"));
        EXPECT_EQ(h.engine().timeScale(), 1.0f);
    }
}

// The results panel: retry has the focus, the arrows move it along the row
// (retry, menu, shop), and back goes to the menu.
TEST(ResultsKeys, EnterRetriesTheArrowsReachTheShopAndBackLeavesForTheMenu) {
    struct Case {
        const char* name;
        std::vector<rd::Key> keys;
        const char* outcome;  // "retry", "shop" or "menu"
    };
    const Case cases[] = {
        {"enter", {rd::Key::Return}, "retry"},
        {"right, right, enter", {rd::Key::Right, rd::Key::Right, rd::Key::Return}, "shop"},
        {"escape", {rd::Key::Escape}, "menu"},
    };
    for (const Case& c : cases) {
        for (bool pad : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (pad ? " on the gamepad" : ""));
            GameHarness h(playScene());
            runAWhile(h, 1);
            rd::Vec3 p = runner()->position();
            runner()->setPosition({p.x, p.y - 40, p.z});
            h.step();
            ASSERT_TRUE(shown(h, "HUD/Results"));
            rd::SceneObject* oldRunner = runner();
            for (rd::Key k : c.keys) {
                if (!pad) {
                    h.tap(k);
                    continue;
                }
                h.tapPad(k == rd::Key::Return   ? SDL_CONTROLLER_BUTTON_A
                         : k == rd::Key::Escape ? SDL_CONTROLLER_BUTTON_B
                                                : SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
            }
            const std::string outcome = c.outcome;
            if (outcome == "retry") {
                h.step();
                EXPECT_NE(runner(), oldRunner) << "a new run";
                EXPECT_FALSE(shown(h, "HUD/Results"));
            } else if (outcome == "shop") {
                EXPECT_TRUE(shown(h, "HUD/Shop"));
            } else {
                EXPECT_TRUE(shown(h, "HUD/Loading"));
                EXPECT_GE(h.stepUntil([&] { return h.engine().sceneName() == "Start"; }, 120), 0);
            }
        }
    }
}

// Keys and the gamepad reach every button of the pause and results panels, and the focus shows there.
TEST(PauseKeys, TheFocusedButtonOfThePauseAndResultsPanelsIsDrawn) {
    GameHarness h(playScene());
    runAWhile(h, 1);
    h.tap(rd::Key::Escape);
    ASSERT_TRUE(shown(h, "HUD/Pause"));
    for (const char* b :
         {"HUD/Pause/Board/Retry", "HUD/Pause/Board/Menu", "HUD/Pause/Board/Shop", "HUD/Pause/Board/Resume"})
        EXPECT_TRUE(h.focusWithArrows(b)) << b;
    h.tap(rd::Key::Escape);
    rd::Vec3 p = runner()->position();
    runner()->setPosition({p.x, p.y - 40, p.z});
    h.step();
    ASSERT_TRUE(shown(h, "HUD/Results"));
    for (const char* b : {"HUD/Results/Board/Menu", "HUD/Results/Board/Shop", "HUD/Results/Board/Retry"})
        EXPECT_TRUE(h.focusWithArrows(b)) << b;
}

// Start pauses and Start resumes.
TEST(PauseKeys, TheGamepadsStartButtonResumesAsItPaused) {
    GameHarness h(playScene());
    runAWhile(h, 1);
    h.tapPad(SDL_CONTROLLER_BUTTON_START);
    ASSERT_TRUE(shown(h, "HUD/Pause"));
    h.tapPad(SDL_CONTROLLER_BUTTON_START);
    EXPECT_FALSE(shown(h, "HUD/Pause"));
    EXPECT_EQ(h.engine().timeScale(), 1.0f);
}

// A pause of the player's own, by any of its ways, holds through whatever
// sequence the world was in (a gun reveal, a map change, the dying window):
// nothing moves and the sequence does not end behind the panel; after Resume
// the sequence plays out the part it had left and ends as it would have.
TEST(PauseSequences, APauseHoldsUntilResumeAndTheSequenceThenFinishesWhatWasLeft) {
    enum class Sequence { Reveal, MapChange, Dying };
    enum class Way { Button, Escape, Start, FocusLoss };
    struct Case {
        const char* name;
        Sequence sequence;
    };
    const Case sequences[] = {
        {"gun reveal", Sequence::Reveal}, {"map change", Sequence::MapChange}, {"dying window", Sequence::Dying}};
    const std::pair<const char*, Way> ways[] = {{"pause button", Way::Button},
                                                {"Escape", Way::Escape},
                                                {"gamepad Start", Way::Start},
                                                {"focus lost", Way::FocusLoss}};
    constexpr int kBeforePause = 30;  // frames of the sequence before the player pauses

    for (const Case& c : sequences) {
        // Starts the sequence on a calm run; `done` tells when it has ended.
        auto start = [&](GameHarness& h) -> std::function<bool()> {
            runAWhile(h, 1);
            switch (c.sequence) {
                case Sequence::Reveal:
                    blockOnRunner(h, "block");
                    h.step();
                    EXPECT_EQ(h.engine().timeScale(), 0.0f);
                    return [&h] { return !h.find("Main Camera/Reveal")->activeSelf() && h.engine().timeScale() == 1; };
                case Sequence::MapChange:
                    EXPECT_TRUE(h.press("ScoreManager.Change1"));
                    return
                        [&h] { return !h.find("Main Camera/ChangeMap")->activeSelf() && h.engine().timeScale() == 1; };
                case Sequence::Dying:
                    gm()->life = 3;
                    for (int i = 0; i < 3; ++i) hurtRunner({runner()->position()});
                    EXPECT_EQ(gm()->life, 0);
                    return [&h] { return shown(h, "HUD/Results"); };
            }
            return [] { return true; };
        };
        // The sequence's own length, unpaused.
        int length = 0;
        {
            GameHarness h(playScene({{"highScore", 100000}}));
            auto done = start(h);
            length = h.stepUntil(done, 600);
            ASSERT_GT(length, kBeforePause + 10) << c.name;
        }
        for (const auto& [wayName, way] : ways) {
            SCOPED_TRACE(std::string(c.name) + ", paused by " + wayName);
            GameHarness h(playScene({{"highScore", 100000}}));
            auto done = start(h);
            h.step(kBeforePause);
            ASSERT_FALSE(done());
            switch (way) {
                case Way::Button: ASSERT_TRUE(h.tapOn("HUD/PauseButton")); break;
                case Way::Escape: h.tap(rd::Key::Escape); break;
                case Way::Start: h.tapPad(SDL_CONTROLLER_BUTTON_START); break;
                case Way::FocusLoss:
                    rd::Input::focusLost();
                    h.step();
                    rd::Input::focusGained();
                    h.step();
                    break;
            }
            ASSERT_TRUE(shown(h, "HUD/Pause"));
            const double t = rd::Time::time();
            const int distance = gm()->distanceAchived;
            const rd::Vec3 at = runner()->position();
            // Longer than anything the sequence had left.
            h.step(length + 60);
            EXPECT_EQ(h.engine().timeScale(), 0.0f);
            EXPECT_EQ(rd::Time::time(), t);
            EXPECT_EQ(gm()->distanceAchived, distance);
            EXPECT_EQ(runner()->position().x, at.x);
            EXPECT_FALSE(Sfx::musicSource()->isPlaying());
            EXPECT_TRUE(shown(h, "HUD/Pause"));
            EXPECT_FALSE(shown(h, "HUD/Results"));
            EXPECT_FALSE(done()) << "the sequence waits for the player";

            ASSERT_TRUE(h.tapOn("HUD/Pause/Board/Resume"));
            EXPECT_FALSE(shown(h, "HUD/Pause"));
            EXPECT_TRUE(Sfx::musicSource()->isPlaying());
            const int rest = h.stepUntil(done, 600);
            ASSERT_GE(rest, 0);
            EXPECT_NEAR(kBeforePause + rest, length, 4) << "what was left of it, no more, no less";
            EXPECT_FALSE(shown(h, "HUD/Pause"));
            if (c.sequence == Sequence::Dying) {
                EXPECT_EQ(h.engine().timeScale(), 0.0f) << "the results stand the world still";
                EXPECT_FALSE(body()->simulated()) << "a parked body stays out of the world";
            } else {
                EXPECT_TRUE(body()->simulated());
                h.step(60);
                EXPECT_GT(rd::Time::time(), t + 0.9) << "and play goes on";
            }
        }
    }
}
