// Volume: the music and the effects play at their volume options while their
// switches are on, in the menu and in a run, and the switches work as before.
#include <gtest/gtest.h>

#include "audio/audio_players.h"
#include "options/options.h"
#include "platform/audio.h"
#include "support/harness.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

// The level a one-shot of the effects source was asked at last, -1 for none.
float lastEffectLevel() {
    float level = -1;
    for (const rd::AudioRequest& r : rd::Audio::requests())
        if (r.kind == rd::AudioRequest::Kind::OneShot) level = r.volume;
    return level;
}

}  // namespace

TEST(Volume, EachSourcePlaysAtItsOptionWhileItsSwitchIsOn) {
    struct Case {
        const char* scene;
        int music, effects;      // the options
        int musicOff, soundOff;  // the switches
        float musicLevel, effectsLevel;
    } cases[] = {
        {"NewGame", 100, 100, 0, 0, 1.0f, 1.0f}, {"NewGame", 40, 70, 0, 0, 0.4f, 0.7f},
        {"GamePlay", 40, 70, 0, 0, 0.4f, 0.7f},  {"GamePlay", 0, 25, 0, 0, 0.0f, 0.25f},
        {"GamePlay", 40, 70, 1, 1, 0.0f, 0.0f},  {"NewGame", 40, 70, 1, 0, 0.0f, 0.7f},
    };
    for (const Case& c : cases) {
        GameHarness::Options o;
        o.scene = c.scene;
        o.settings = {{options::kMusicVolume, c.music},
                      {options::kEffectsVolume, c.effects},
                      {"Music", c.musicOff},
                      {"Sound", c.soundOff}};
        GameHarness h(o);
        h.step(2);
        ASSERT_NE(Sfx::musicSource(), nullptr);
        EXPECT_FLOAT_EQ(Sfx::musicSource()->volume(), c.musicLevel) << c.scene << " " << c.music;
        EXPECT_FLOAT_EQ(Sfx::effectsSource()->volume(), c.effectsLevel) << c.scene << " " << c.effects;
        rd::Audio::clearRequests();
        Sfx::play(sound::kClick);
        EXPECT_FLOAT_EQ(lastEffectLevel(), c.effectsLevel) << "the click as the mixer takes it";
    }
}

// Switched back on, a source comes back at its option, not at full; a level
// changed on the Options panel applies at once, and not to a switch that is off.
TEST(Volume, TheSwitchesComeBackAtTheOptionAndAChangeAppliesAtOnce) {
    GameHarness::Options o;
    o.scene = "NewGame";
    o.settings = {{options::kMusicVolume, 30}, {options::kEffectsVolume, 60}};
    GameHarness h(o);
    h.step(2);
    ASSERT_TRUE(h.press("MenuManager.TurnMusicOff"));
    EXPECT_FLOAT_EQ(Sfx::musicSource()->volume(), 0.0f);
    ASSERT_TRUE(h.press("MenuManager.TurnMusicOn"));
    EXPECT_FLOAT_EQ(Sfx::musicSource()->volume(), 0.3f);
    h.press("MenuManager.TurnSoundOff");
    options::set(options::kMusicVolume, 80);
    options::set(options::kEffectsVolume, 90);
    Sfx::applyLevels();
    EXPECT_FLOAT_EQ(Sfx::musicSource()->volume(), 0.8f);
    EXPECT_FLOAT_EQ(Sfx::effectsSource()->volume(), 0.0f);
    h.press("MenuManager.TurnSoundOn");
    EXPECT_FLOAT_EQ(Sfx::effectsSource()->volume(), 0.9f);
}
