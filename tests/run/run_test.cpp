// The play scene, run headless on the real data: set-up, the distance and the
// pace ramp, jumping, the stored switches and the best distance.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "audio/audio_players.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "run/hud.h"
#include "support/harness.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

// Options for the play scene with these values in the settings store before the scene loads. An
// empty list leaves the store of the new data folder as it is, which stands for a first start.
GameHarness::Options withSettings(std::vector<std::pair<std::string, int>> settings) {
    GameHarness::Options o;
    o.scene = "GamePlay";
    o.settings = std::move(settings);
    return o;
}

// Counts the matching entries in the audio request log. Earlier sounds stay in that log, so a test
// calls clearRequests just before the act whose sounds it wants to count.
int countRequests(const std::string& clip, rd::AudioRequest::Kind kind) {
    int n = 0;
    for (const auto& r : rd::Audio::requests())
        if (r.clip == clip && r.kind == kind) ++n;
    return n;
}

// Runs until the character stands on the ground.
void settle(GameHarness& h) {
    // The limit of 120 frames (2 s) keeps a character that never lands from hanging the test.
    // Nothing is reported in that case, so the checks that follow have to notice it.
    for (int i = 0; i < 120 && !PlayerMover::playerMove.get()->isGround; ++i) h.step();
}

}  // namespace

TEST(RunSetUp, FreshInstallationPlaysAsTheBoyWithBothHintsAndSoundOn) {
    GameHarness h(withSettings({}));
    ASSERT_TRUE(h.loaded());
    h.step();
    PlayerMover* pm = PlayerMover::playerMove.get();
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->whichPlayer, 0);
    EXPECT_EQ(pm->object()->tag(), "Player");
    EXPECT_TRUE(h.find("HUD/JumpHint")->activeInHierarchy());
    EXPECT_TRUE(h.find("HUD/FireHint")->activeInHierarchy());
    EXPECT_TRUE(h.find("HUD/MusicOn")->activeSelf());
    EXPECT_FALSE(h.find("HUD/MusicOff")->activeSelf());
    EXPECT_TRUE(h.find("HUD/SoundOn")->activeSelf());
    ASSERT_NE(Sfx::musicSource(), nullptr);
    EXPECT_EQ(Sfx::musicSource()->volume(), 1.0f);
    EXPECT_EQ(Sfx::effectsSource()->volume(), 1.0f);
    EXPECT_TRUE(Sfx::musicSource()->isPlaying());
    GameManager* gm = GameManager::_GameManager.get();
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(gm->life, 3);
    EXPECT_EQ(h.settings().getInt("CanFly"), 0);
}

TEST(RunSetUp, DistanceReads300After10SecondsAndStandsStillWhilePaused) {
    GameHarness h(withSettings({}));
    h.step();  // the run's first frame starts the counter
    h.calm();
    h.step(600);
    GameManager* gm = GameManager::_GameManager.get();
    EXPECT_EQ(gm->distanceAchived, 300);
    EXPECT_EQ(h.find("HUD/Distance/Value")->get<rd::TextLabel>()->text, "300");
    EXPECT_EQ(h.find("HUD/Distance/Zero")->get<rd::TextLabel>()->text, "");
    h.engine().setTimeScale(0);
    h.step(600);
    EXPECT_EQ(gm->distanceAchived, 300);
}

TEST(RunSetUp, LeadingZerosFillTheDistanceToThreeDigits) {
    GameHarness h(withSettings({}));
    h.step(3);  // the distance has reached 1
    EXPECT_EQ(h.find("HUD/Distance/Value")->get<rd::TextLabel>()->text, "1");
    EXPECT_EQ(h.find("HUD/Distance/Zero")->get<rd::TextLabel>()->text, "00");
    // That makes 42 frames after the first one, a distance of about 21: two digits, so a single
    // zero is left in front.
    h.step(40);
    EXPECT_EQ(h.find("HUD/Distance/Zero")->get<rd::TextLabel>()->text, "0");
}

TEST(RunSetUp, StoredSwitchesApplyFromTheFirstFrame) {
    struct Case {
        int music, sound;
        float musicVolume, soundVolume;
        bool musicOnShown, soundOnShown;
    };
    // Before the first frame the sources and toggles are put in a state that
    // neither switch gives (half volume, the off toggles shown): a value that
    // is neither on nor off leaves exactly that.
    for (Case c :
         {Case{1, 0, 0, 1, false, true}, Case{0, 1, 1, 0, true, false}, Case{2, 2, 0.5f, 0.5f, false, false}}) {
        SCOPED_TRACE("Music " + std::to_string(c.music) + ", Sound " + std::to_string(c.sound));
        GameHarness h(withSettings({{"Music", c.music}, {"Sound", c.sound}}));
        Sfx::musicSource()->setVolume(0.5f);
        Sfx::effectsSource()->setVolume(0.5f);
        for (const char* name : {"MusicOn", "SoundOn"}) h.find(std::string("HUD/") + name)->setActive(false);
        for (const char* name : {"MusicOff", "SoundOff"}) h.find(std::string("HUD/") + name)->setActive(true);
        h.step();
        EXPECT_EQ(Sfx::musicSource()->volume(), c.musicVolume);
        EXPECT_EQ(Sfx::effectsSource()->volume(), c.soundVolume);
        EXPECT_EQ(h.find("HUD/MusicOn")->activeSelf(), c.musicOnShown);
        EXPECT_EQ(h.find("HUD/MusicOff")->activeSelf(), !c.musicOnShown);
        EXPECT_EQ(h.find("HUD/SoundOn")->activeSelf(), c.soundOnShown);
        EXPECT_EQ(h.find("HUD/SoundOff")->activeSelf(), !c.soundOnShown);
    }
}

TEST(RunSetUp, SwitchingSoundOnClicksAtTheOldVolumeThenRaisesIt) {
    GameHarness h(withSettings({{"Sound", 1}}));
    h.step();
    // Drops the requests made during set-up, so the count and back() below see the click alone.
    rd::Audio::clearRequests();
    ASSERT_TRUE(h.press("GameManager.TurnSoundOn"));
    ASSERT_EQ(countRequests("sfx/click", rd::AudioRequest::Kind::OneShot), 1);
    // The request carries the volume at the moment of the click, still 0 from the stored switch,
    // although the source stands at 1 once the press returns.
    EXPECT_EQ(rd::Audio::requests().back().volume, 0.0f);
    EXPECT_EQ(Sfx::effectsSource()->volume(), 1.0f);
    EXPECT_EQ(h.settings().getInt("Sound"), 0);
    EXPECT_TRUE(h.find("HUD/SoundOn")->activeSelf());
    EXPECT_FALSE(h.find("HUD/SoundOff")->activeSelf());
}

TEST(RunPace, SpeedRisesBy18In10Minutes) {
    GameHarness h(withSettings({}));
    h.step();
    h.calm();
    float start = PlayerMover::playerMove.get()->playerSpeed;
    // Ten minutes of play: the map changes freeze the clock now and then, so
    // count game time, not frames.
    double t0 = rd::Time::time();
    while (rd::Time::time() - t0 < 600.0) h.step();
    EXPECT_NEAR(PlayerMover::playerMove.get()->playerSpeed - start, 18.0f, 0.01f);
}

TEST(RunJump, PressInTheAirPlaysTheSoundClearsTheHintAndKeepsTheVelocity) {
    GameHarness h(withSettings({}));
    h.step();
    // The first press has to be a jump from the ground, or the character would not be in the air
    // ten frames later.
    settle(h);
    ASSERT_TRUE(h.press("GameManager.Jump", 17));
    EXPECT_EQ(h.settings().getInt("jumpTut"), 1);
    EXPECT_FALSE(h.find("HUD/JumpHint")->activeSelf());
    h.step(10);  // well off the ground now
    PlayerMover* pm = PlayerMover::playerMove.get();
    ASSERT_FALSE(pm->isGround);
    rd::Vec2 before = pm->body()->velocity();
    rd::Audio::clearRequests();
    ASSERT_TRUE(h.press("GameManager.Jump", 17));
    // No frame runs between the two readings, so gravity cannot change the velocity and an exact
    // comparison holds.
    EXPECT_EQ(pm->body()->velocity().y, before.y);
    EXPECT_EQ(countRequests("sfx/jump", rd::AudioRequest::Kind::OneShot), 1);
}

TEST(RunJump, HoldingSpaceJumpsOnEveryFrameThatFindsGround) {
    GameHarness h(withSettings({}));
    h.step();
    settle(h);
    rd::Audio::clearRequests();
    // A single key-down is sent for all 240 frames, so the jumps after the first have to come from
    // the held state, not from a new press.
    rd::Input::keyDown(rd::Key::Space);
    int groundFrames = 0;
    for (int i = 0; i < 240; ++i) {
        h.step();
        // The ground test of this frame decided the jump of this frame.
        if (PlayerMover::playerMove.get()->isGround) ++groundFrames;
    }
    rd::Input::keyUp(rd::Key::Space);
    h.step();
    // Without a least number of landings the comparison below would also pass with no jump and no
    // sound at all.
    EXPECT_GE(groundFrames, 3);
    EXPECT_EQ(countRequests("sfx/jump", rd::AudioRequest::Kind::OneShot), groundFrames);
}

TEST(RunWall, TouchingAWallStopsTheCharacterAndDropsItHard) {
    GameHarness h(withSettings({}));
    h.step();
    settle(h);
    PlayerMover* pm = PlayerMover::playerMove.get();
    // The wall is put right at the mover's checkwall point, so one frame is enough and the test
    // need not run the character into anything.
    rd::Vec3 wallAt = pm->checkwall.get()->position();
    rd::SceneObject* wall = h.engine().create("Wall");
    wall->setLayer(h.engine().project().layerIndex("Ground"));
    wall->setPosition(wallAt);
    h.engine().addComponent<rd::BoxCollider>(wall)->setSize({0.5f, 0.5f});
    h.step();
    EXPECT_EQ(pm->playerSpeed, 0.0f);
    EXPECT_EQ(pm->body()->gravityScale(), 500.0f);
}

TEST(RunScore, BestDistanceIsStoredAndSavedTheMomentTheRunPassesIt) {
    GameHarness h(withSettings({{"highScore", 120}}));
    // Puts 120 on disk first, so the 121 read back at the end has to come from a save made during
    // the run.
    h.settings().save();
    // The first frame, then 4 s: the distance reaches 120, the stored best, and no further.
    h.step(241);
    EXPECT_EQ(h.settings().getInt("highScore"), 120);
    h.step(2);
    EXPECT_EQ(GameManager::_GameManager.get()->distanceAchived, 121);
    // The keeper's next per-frame step sees 121.
    h.step();
    EXPECT_EQ(h.settings().getInt("highScore"), 121);
    // Saved already, not only at quit.
    rd::SettingsStore reread;
    std::string why;
    // The harness's store is closed before a second one opens the same folder. The new store
    // starts without these values in memory, so what it returns was read from disk.
    h.settings().close();
    ASSERT_EQ(reread.open(h.dataDir(), why), rd::SettingsStore::OpenResult::Ok);
    EXPECT_EQ(reread.getInt("highScore"), 121);
}

// Every save renames a file into place and logs a line: while a run beats
// the best, the best goes to the disk at most once a second, and at once when
// the run stops growing it (the runner dies, the player pauses, the window
// loses the focus, the game quits).
TEST(RunScore, WhileARunBeatsTheBestItIsSavedAtMostOnceASecondAndAtOnceWhenItStops) {
    enum class Stop { Death, Pause, FocusLoss, Quit };
    const std::pair<const char*, Stop> stops[] = {
        {"death", Stop::Death}, {"pause", Stop::Pause}, {"focus lost", Stop::FocusLoss}, {"quit", Stop::Quit}};
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        GameHarness h(withSettings({}));
        h.settings().logSavesOf({"highScore"});
        h.step();
        h.calm();
        rd::LogCapture log;
        h.step(400);
        GameManager* gm = GameManager::_GameManager.get();
        ASSERT_GT(gm->distanceAchived, 190);
        int saves = 0;
        for (const std::string& line : log.lines()) saves += line.rfind("Settings saved:", 0) == 0;
        EXPECT_GE(saves, 6) << "it is saved as it grows";
        EXPECT_LE(saves, 8) << "once a second at most";
        const int onDisk = rdtest::storeAfterAKill(h)["highScore"];
        EXPECT_GE(onDisk, gm->distanceAchived - 31) << "a second behind at most";
        EXPECT_GE(h.settings().getInt("highScore"), gm->distanceAchived - 1) << "in the store at once";

        switch (stop) {
            case Stop::Death: {
                rd::SceneObject* runner = PlayerMover::playerMove.get()->object();
                rd::Vec3 p = runner->position();
                runner->setPosition({p.x, p.y - 40, p.z});
                h.step(2);
                break;
            }
            case Stop::Pause:
                // The frame of the press still runs the clock's step.
                ASSERT_TRUE(h.tapOn("HUD/PauseButton"));
                h.step();
                break;
            case Stop::FocusLoss:
                rd::Input::focusLost();
                h.step(2);
                break;
            case Stop::Quit: h.engine().quit(); break;
        }
        // Quitting saves the best as the keeper last saw it, before the distance's last step.
        const int best = gm->distanceAchived - (stop == Stop::Quit ? 1 : 0);
        EXPECT_GE(h.settings().getInt("highScore"), best);
        EXPECT_GE(rdtest::storeAfterAKill(h)["highScore"], best) << "on the disk at once";
        EXPECT_EQ(rdtest::storeAfterAKill(h)["highScore"], h.settings().getInt("highScore"));
    }
}

TEST(RunQuit, QuitStoresTheEquippedGunAndResetsTheHints) {
    GameHarness h(withSettings({{"GunIndex", 0}, {"jumpTut", 1}, {"SelectedPlayer", 1}}));
    h.step();
    EXPECT_EQ(PlayerMover::playerMove.get()->whichPlayer, 1);
    EXPECT_FALSE(h.find("HUD/JumpHint")->activeSelf());
    h.settings().setInt("GunIndex", 5);  // a gun picked up during the run
    h.engine().quit();
    // The 5 written during the run gives way to the 0 the run started with.
    EXPECT_EQ(h.settings().getInt("GunIndex"), 0);
    EXPECT_EQ(h.settings().getInt("jumpTut"), 0);
    // The counterpart to the two resets: quitting must not wipe the settings as a whole, so the
    // chosen character stays.
    EXPECT_EQ(h.settings().getInt("SelectedPlayer"), 1);
}

// Plays the same 45 s (2700 frames) per seed, pressing jump on frames 10, 60, 110 and so on, and
// folds the final state into one hash. A differing position, distance or ground piece then shows
// as a differing number.
TEST(RunDeterminism, SameSeedAndInputsGiveTheSameRun) {
    auto play = [](uint64_t seed) {
        GameHarness::Options o = withSettings({});
        o.seed = seed;
        GameHarness h(o);
        uint64_t hash = 1469598103934665603ull;
        auto mix = [&hash](double v) {
            // Values are rounded to thousandths before they are mixed in. The multiplication after
            // each one makes the order count, so the same ground pieces in another object order
            // also change the hash.
            hash ^= static_cast<uint64_t>(std::llround(v * 1000.0));
            hash *= 1099511628211ull;
        };
        for (int f = 0; f < 60 * 45; ++f) {
            if (f % 50 == 10) h.press("GameManager.Jump", 17);
            h.step();
        }
        rd::SceneObject* character = PlayerMover::playerMove.get()->object();
        mix(character->position().x);
        mix(character->position().y);
        mix(GameManager::_GameManager.get()->distanceAchived);
        for (rd::SceneObject* o : h.engine().objects())
            if (o->get<rd::SpriteRenderer>() && o->name().rfind("Ground", 0) == 0) {
                mix(o->position().x);
                mix(o->position().y);
                mix(o->localScale().x);
            }
        return hash;
    };
    uint64_t a = play(42);
    EXPECT_EQ(play(42), a);
    // Shows that the seed reaches the run; if it were ignored, the equality above would prove
    // nothing about the random source.
    EXPECT_NE(play(43), a);
}
