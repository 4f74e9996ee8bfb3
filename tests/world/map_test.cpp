// The ground builder, the themes and weather, and the map change, run on the
// real play scene.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/audio_players.h"
#include "enemies/birds.h"
#include "enemies/zombies.h"
#include "pickups/spikes.h"
#include "pickups/hazards.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "support/harness.h"
#include "world/map.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

// The same seed by default for every test that doesn't pass one; tests on random placement pass
// several.
GameHarness::Options play(uint64_t seed = 1) {
    GameHarness::Options o;
    o.scene = "GamePlay";
    o.seed = seed;
    return o;
}

// Ground pieces are recognised by their MapSprite component, and the engine's object order is
// kept. The placement test relies on that order, since it compares each piece with the one before
// it in this list.
std::vector<rd::SceneObject*> pieces(GameHarness& h) {
    std::vector<rd::SceneObject*> out;
    for (rd::SceneObject* o : h.engine().objects())
        if (o->get<MapSprite>()) out.push_back(o);
    return out;
}

}  // namespace

// Where each piece starts is the opening's (see opening_test.cpp); the rest
// is as the ground has always been laid.
TEST(Ground, ElevenPiecesAtSceneStartFromTheLowerLeftWithTheirKindsScalesAndHeights) {
    for (uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        GameHarness h(play(seed));
        auto ps = pieces(h);
        ASSERT_EQ(ps.size(), 11u);
        Demo* map = Demo::mapDemo.get();
        ASSERT_NE(map, nullptr);
        rd::Camera* cam = rd::Camera::main();
        float bottom = cam->screenToWorld(rd::Vec2{0, 0}).y;
        // The runner lands on the first piece or the second: neither carries spikes.
        EXPECT_FALSE(ps[0]->find("Skipe")->activeSelf());
        EXPECT_FALSE(ps[1]->find("Skipe")->activeSelf());
        EXPECT_NEAR(ps[0]->position().x, cam->screenToWorld(rd::Vec2{-200, 0}).x, 1e-4);
        EXPECT_NEAR(ps[0]->position().y, cam->screenToWorld(rd::Vec2{0, -100}).y, 1e-4);
        for (size_t i = 1; i < ps.size(); ++i) {
            EXPECT_TRUE(ps[i]->name() == "Ground A" || ps[i]->name() == "Ground B") << ps[i]->name();
            float sx = ps[i]->localScale().x;
            EXPECT_TRUE(sx == 2 || sx == 3 || sx == 4) << sx;
            EXPECT_GE(ps[i]->position().y, bottom - 0.5f - 1e-4);
            EXPECT_LE(ps[i]->position().y, bottom + 1e-4);
            // Past the opening's ground, every piece keeps its spikes until its first frame draws them.
            if (ps[i]->position().x > *map->firstPitAt()) {
                EXPECT_TRUE(ps[i]->find("Skipe")->activeSelf());
            }
        }
    }
}

TEST(Ground, PiecesAreRemoved40UnitsBehindTheViewAndNewOnesKeepComing) {
    GameHarness h(play());
    int maxBehind = 0;
    // Looks once a second and counts sightings of pieces too far back, so maxBehind is a count,
    // not a distance. The extra 0.01 on the 40 units is tolerance.
    for (int s = 0; s < 40; ++s) {
        h.seconds(1);
        float left = rd::Camera::main()->screenToWorld(rd::Vec2{0, 0}).x;
        for (rd::SceneObject* p : pieces(h))
            if (p->position().x < left - 40.01f) ++maxBehind;
    }
    EXPECT_EQ(maxBehind, 0);
    // One more piece at every step of the pace ramp; the oldest are gone.
    rd::SceneObject* newest = Demo::mapDemo.get()->obj.get();
    ASSERT_NE(newest, nullptr);
    // The newest piece has to lie beyond the right edge, or the character would reach the end of
    // the ground.
    EXPECT_GT(newest->position().x, rd::Camera::main()->viewRect().right());
    // With nothing removed, seven additions to the first 11 would already make 18 pieces, so a
    // smaller number shows that old ones went.
    EXPECT_LT(pieces(h).size(), 11u + 7u);
}

TEST(Ground, TheCharacterRunsOverTheStepsWithoutGettingStuck) {
    for (uint64_t seed : {1u, 5u, 9u}) {
        SCOPED_TRACE(seed);
        GameHarness h(play(seed));
        h.step();
        h.calm();
        PlayerMover* pm = PlayerMover::playerMove.get();
        float x0 = pm->object()->position().x;
        h.seconds(40);
        float run = pm->object()->position().x - x0;
        // 40 s from 6 units per second, +0.15 every 5 s.
        EXPECT_GT(run, 0.95f * (40 * 6 + 0.15f * (5 + 10 + 15 + 20 + 25 + 30 + 35)));
        EXPECT_GT(pm->playerSpeed, 6.0f);              // the wall test never fired
        EXPECT_GT(pm->object()->position().y, -3.0f);  // on the ground, not fallen through
    }
}

TEST(Themes, SnowOnlyEverInTheSnowThemeAndBackgroundsFollowTheTheme) {
    GameHarness h(play());
    h.step();
    Demo* map = Demo::mapDemo.get();
    for (int theme = 0; theme < 5; ++theme) {
        // The theme is set directly through the static index, so no map change has to be waited
        // for. Index 3 is the snow theme.
        Demo::indexMap1 = theme;
        int wet = 0;
        for (int i = 0; i < 40; ++i) {
            map->DrawWeather();
            bool rain = map->rain.get()->activeSelf(), snow = map->snow.get()->activeSelf();
            EXPECT_FALSE(rain && snow);
            if (theme == 3) EXPECT_FALSE(rain);
            else EXPECT_FALSE(snow);
            wet += rain || snow;
        }
        // The draws are random, so the limits are wide: 6 to 34 wet results out of 40 pass, while
        // weather that is nearly always or hardly ever on fails.
        EXPECT_GT(wet, 5);
        EXPECT_LT(wet, 35);
        // Backgrounds and ground sprites are compared only after a frame has run with the new
        // index.
        h.step();
        for (int i = 0; i < 5; ++i) EXPECT_EQ(map->backGround[static_cast<size_t>(i)].get()->activeSelf(), i == theme);
        for (rd::SceneObject* p : pieces(h))
            EXPECT_EQ(p->get<rd::SpriteRenderer>()->sprite, p->get<MapSprite>()->mapBlock[static_cast<size_t>(theme)]);
    }
}

TEST(MapChange, Every34AndAHalfSecondsItFreezesClearsEnemiesAndDrawsATheme) {
    GameHarness h(play());
    h.step();
    h.calm(true);
    rd::SceneObject* effect = h.find("Main Camera/ChangeMap");
    ASSERT_NE(effect, nullptr);

    h.step(2068);  // just short of 34.5 s from the first frame
    // What is in play when the change comes: a zombie, a fireball and a bird
    // in view, and the spikes of both kinds that the pieces kept.
    rd::Vec3 at = rd::Camera::main()->screenToWorld(rd::Vec2{900, 200});
    rd::SceneObject* zombie = h.engine().clone(h.engine().assets().find<rd::Template>("zombie"), at);
    rd::SceneObject* fireball =
        h.engine().clone(h.engine().assets().find<rd::Template>("fireball"), at + rd::Vec3{-6, 4, 0});
    rd::SceneObject* bird = h.engine().clone(h.engine().assets().find<rd::Template>("bird"), at + rd::Vec3{2, 5, 0});
    h.step();
    rd::SceneObject *spikes = nullptr, *standing = nullptr;
    for (rd::SceneObject* o : h.engine().objects()) {
        if (!o->activeInHierarchy()) continue;
        if (o->get<Skipe>()) spikes = o;
        if (o->get<SkipeDoc1>()) standing = o;
    }
    ASSERT_TRUE(zombie->activeSelf());
    ASSERT_TRUE(fireball->activeSelf());
    ASSERT_TRUE(bird->activeSelf());
    ASSERT_TRUE(spikes && standing);
    EXPECT_FALSE(effect->activeSelf());
    h.step();
    EXPECT_TRUE(effect->activeSelf());
    rd::SceneObject* flash = PlayerMover::playerMove.get()->object()->find("flash_1_0");
    h.step(2);
    EXPECT_TRUE(flash->activeSelf());
    // Frozen while the effect's own animation runs on in real time.
    int frozenFrames = 0;
    for (int i = 0; i < 200 && effect->activeSelf(); ++i) {
        h.step();
        if (h.engine().timeScale() == 0) ++frozenFrames;
    }
    EXPECT_GT(frozenFrames, 30);
    EXPECT_FALSE(effect->activeSelf());
    EXPECT_EQ(h.engine().timeScale(), 1.0f);
    EXPECT_FALSE(flash->activeSelf());
    EXPECT_EQ(rd::Camera::main()->cullingMask, -1);
    EXPECT_FALSE(zombie->activeSelf());
    EXPECT_FALSE(fireball->activeSelf());
    EXPECT_FALSE(spikes->activeSelf());
    EXPECT_FALSE(bird->activeSelf());
    EXPECT_TRUE(standing->activeSelf());
}

// Each change's theme is drawn one change ahead, so that its art can be made
// ready before the change shows it; the draws still repeat a theme now and then.
TEST(MapChange, TheThemeAChangeShowsIsTheOneDrawnAheadOfIt) {
    GameHarness h(play(5));
    h.step(2);
    Demo* map = Demo::mapDemo.get();
    ChangeMap* change = h.find("Main Camera/ChangeMap")->get<ChangeMap>();
    ASSERT_TRUE(map && change);
    int repeats = 0;
    for (int k = 0; k < 60; ++k) {
        const int before = Demo::indexMap1, next = map->nextTheme();
        ASSERT_GE(next, 0);
        ASSERT_LT(next, 5);
        change->ChangeFinish();
        EXPECT_EQ(Demo::indexMap1, next);
        EXPECT_EQ(change->randomValue, next);
        repeats += next == before;
    }
    EXPECT_GT(repeats, 2);
    EXPECT_LT(repeats, 30);
}

TEST(MapChange, StandingOnMep1LiftsTheCharacterForwardAndUp) {
    GameHarness h(play());
    h.step(30);
    rd::SceneObject* character = PlayerMover::playerMove.get()->object();
    rd::SceneObject* block = h.engine().create("Block");
    // The block is put on the Mep1 layer at the character's own position, so that the two overlap
    // when the change begins.
    block->setLayer(h.engine().project().layerIndex("Mep1"));
    block->setPosition(character->position());
    h.engine().addComponent<rd::CircleCollider>(block)->setTrigger(true);
    rd::Vec3 before = character->position();
    ChangeMap* change = h.find("Main Camera/ChangeMap")->get<ChangeMap>();
    // Called directly, with no frame between the two position readings, so the whole difference
    // comes from this call and not from running.
    change->Toan();
    rd::Vec3 after = character->position();
    EXPECT_NEAR(after.x - before.x, 7, 1e-4);
    EXPECT_NEAR(after.y - before.y, 2.3, 1e-4);
    EXPECT_EQ(h.engine().timeScale(), 0.0f);
    // -1025 is ~1024: every bit set except bit 10, so layer 10 alone is hidden during the change.
    EXPECT_EQ(rd::Camera::main()->cullingMask, -1025);
    // No frames run here to play the effect to its end, so the finish is called by hand to start
    // time again.
    change->ChangeFinish();
    EXPECT_EQ(h.engine().timeScale(), 1.0f);
}

TEST(Music, ThePlayerKeepsItsTrackAcrossAReloadAndASecondOneRemovesItself) {
    // "Music" 2 is neither on nor off: the run leaves the volume as it finds it.
    GameHarness::Options o = play();
    o.settings = {{"Music", 2}};
    GameHarness h(o);
    h.step();
    AudioManager* music = AudioManager::audioManager.get();
    ASSERT_NE(music, nullptr);
    const rd::AudioClip* track = music->audioMan.get()->clip();
    ASSERT_NE(track, nullptr);
    // A volume set by hand marks this player: finding 0.5 again after the reload shows that its
    // state was kept.
    music->audioMan.get()->setVolume(0.5f);
    ASSERT_TRUE(h.engine().loadScene("GamePlay"));
    // The frames after the load give a second player the chance to remove itself before the
    // players are counted.
    h.step(3);
    EXPECT_EQ(AudioManager::audioManager.get(), music);
    EXPECT_EQ(music->audioMan.get()->clip(), track);
    EXPECT_EQ(music->audioMan.get()->volume(), 0.5f);
    int players = 0;
    for (rd::SceneObject* o : h.engine().objects()) players += o->get<AudioManager>() != nullptr;
    EXPECT_EQ(players, 1);
    EXPECT_EQ(AudioEff::audioEff.get()->object()->name(), "Effects Player");
}
