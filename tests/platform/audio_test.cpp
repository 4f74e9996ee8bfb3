// Audio sources and clips: headless, where every request is recorded with its
// volume, and once on the real mixer against SDL's dummy sound driver.
#include <gtest/gtest.h>

#include <functional>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <SDL2/SDL.h>

#include "platform/app.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "support/mini_world.h"
#include "support/temp_dir.h"

using rd::AudioRequest;
using rdtest::MiniWorld;

namespace {

// Music and Effects survive scene loads, while the others go with the scene. Alarm is the one
// source that starts by itself, and only once activated, so tests call play() on the rest. Quiet
// begins at volume 0, and Hum loops a sound effect rather than music.
constexpr const char* kMain = R"({ "objects": [
  { "name": "Music", "keepOnLoad": true, "components": [
      { "type": "AudioSource", "clip": "music/track1", "loop": true } ] },
  { "name": "Effects", "keepOnLoad": true, "components": [ { "type": "AudioSource" } ] },
  { "name": "Quiet", "components": [ { "type": "AudioSource", "volume": 0 } ] },
  { "name": "Hum", "components": [ { "type": "AudioSource", "clip": "sfx/blast", "loop": true } ] },
  { "name": "Alarm", "active": false, "components": [
      { "type": "AudioSource", "clip": "sfx/coin", "playOnAwake": true } ] }
] })";
// Has no audio source of its own, so after loading it any voice left over must come from an object
// kept from the previous scene.
constexpr const char* kOther = R"({ "objects": [ { "name": "Nothing" } ] })";

// Copies the clips baked by the build into a test's own assets folder.
void copyBuiltClips(const rdtest::TempDir& assets) {
    // The recursive option matters because the clips lie in subfolders such as music and sfx; a
    // plain copy would take only the files directly in the folder.
    std::filesystem::copy(std::string(RUNDOWN_ASSETS_OUT) + "/clips", assets.file("clips"),
                          std::filesystem::copy_options::recursive);
}

// Picks requests by object name and keeps the order in which they were made. The result is a copy,
// so a later clearRequests() does not touch it.
std::vector<AudioRequest> requestsOf(const std::string& sourceName) {
    std::vector<AudioRequest> out;
    for (const auto& r : rd::Audio::requests())
        if (r.sourceName == sourceName) out.push_back(r);
    return out;
}

// Picks voices by the source's id, not its name, so s must not be null. One source can own several
// voices: its own clip and any number of one-shots.
std::vector<rd::AudioVoice> voicesOf(const rd::AudioSource* s) {
    std::vector<rd::AudioVoice> out;
    for (const auto& v : rd::Audio::voices())
        if (v.source == s->id()) out.push_back(v);
    return out;
}

// Fixture for the headless tests. Requests and voices are read through static functions of
// rd::Audio rather than through w, so TearDown takes audio off the engine while w is still alive.
struct AudioTest : ::testing::Test {
    // Parentheses: braces would read the two scenes as one pair of iterators.
    AudioTest() : w({{"Main", kMain}, {"Other", kOther}}) {}
    MiniWorld w;
    std::optional<rd::LogCapture> log;

    // cppcheck-suppress unusedFunction ; GoogleTest calls SetUp and TearDown
    void SetUp() override {
        // The scene refers to clips and to the AudioSource type by name, so the files and the type
        // are put in place before it is loaded.
        copyBuiltClips(w.assets());
        rd::registerAudioTypes(w.engine().registry());
        rd::AppOptions options;
        options.headless = true;
        // Capturing starts before installAudio so that a line logged during installation is among
        // those the first test counts.
        log.emplace();
        rd::installAudio(w.engine(), options);
        std::vector<std::string> errors;
        // If this fails, GoogleTest skips the test body but still runs TearDown, so audio is
        // removed either way.
        ASSERT_TRUE(w.engine().loadSceneNow("Main", &errors)) << (errors.empty() ? "" : errors.front());
    }
    // cppcheck-suppress unusedFunction
    void TearDown() override { rd::removeAudio(w.engine()); }

    // Null when the path leads to no object or the object has no AudioSource. Inactive objects are
    // found too, which the Alarm test relies on.
    rd::AudioSource* source(const std::string& path) {
        rd::SceneObject* o = w.engine().findPath(path);
        return o ? o->get<rd::AudioSource>() : nullptr;
    }
    // Uses EXPECT because GoogleTest's ASSERT macros work only in functions returning void. A
    // failed lookup therefore reports its reason and still hands null to the caller.
    const rd::AudioClip* clip(const std::string& name) {
        std::string why;
        const rd::AudioClip* c = w.engine().assets().find<rd::AudioClip>(name, &why);
        EXPECT_NE(c, nullptr) << why;
        return c;
    }
};

}  // namespace

TEST_F(AudioTest, HeadlessSaysOnceThatItIsSilentAndLoadsClipsFromTheIndex) {
    EXPECT_FALSE(rd::Audio::deviceOpen());
    int said = 0;
    // The comparison adds 1 for a matching line and 0 otherwise, so a repeated message would give
    // 2 and fail.
    for (const auto& l : log->lines()) said += l.find("audio: headless") != std::string::npos;
    EXPECT_EQ(said, 1);

    const rd::AudioClip* music = source("Music")->clip();
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->name(), "music/track1");
    EXPECT_EQ(music->kind(), rd::AudioClip::Kind::Music);
    EXPECT_GT(music->seconds(), 10.0);
    const rd::AudioClip* jump = clip("sfx/jump");
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->kind(), rd::AudioClip::Kind::Effect);
    EXPECT_TRUE(std::filesystem::exists(jump->file()));
}

TEST_F(AudioTest, OneShotsOnOneSourceOverlapAndNeverCutEachOther) {
    rd::AudioSource* fx = source("Effects");
    const rd::AudioClip* blast = clip("sfx/blast");
    const rd::AudioClip* jump = clip("sfx/jump");
    // Drops whatever was recorded up to here, so the indexes and counts below cover only this
    // test's own requests.
    rd::Audio::clearRequests();

    fx->playOneShot(blast);
    fx->playOneShot(jump);
    auto asked = requestsOf("Effects");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, AudioRequest::Kind::OneShot);
    EXPECT_EQ(asked[0].clip, "sfx/blast");
    EXPECT_EQ(asked[1].clip, "sfx/jump");
    EXPECT_EQ(asked[0].frame, asked[1].frame);
    EXPECT_EQ(voicesOf(fx).size(), 2u);

    // A third in the next frame joins the two still sounding; none is the source's own clip.
    w.step();
    fx->playOneShot(jump);
    auto playing = voicesOf(fx);
    ASSERT_EQ(playing.size(), 3u);
    for (const auto& v : playing) EXPECT_TRUE(v.oneShot);
    EXPECT_FALSE(fx->isPlaying());

    // Each plays for its own length: the blast outlasts the jumps.
    w.step(static_cast<int>(jump->seconds() * 60) + 2);
    // The wait was 60 frames per second of the jump, cut to a whole number, plus 2. A 0.25 s jump
    // would give 15 + 2 = 17 frames, enough to end even the jump started just before the wait.
    playing = voicesOf(fx);
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_EQ(playing[0].clip, "sfx/blast");
}

TEST_F(AudioTest, VolumeIsRecordedWithEachRequestAndAppliesToOneShotsAlreadyPlaying) {
    rd::AudioSource* quiet = source("Quiet");
    const rd::AudioClip* click = clip("sfx/click");
    const rd::AudioClip* blast = clip("sfx/blast");
    rd::Audio::clearRequests();

    // Switching sound back on: the click is asked for at volume 0, then the volume is 1.
    quiet->playOneShot(blast);
    quiet->playOneShot(click);
    quiet->setVolume(1);
    quiet->playOneShot(click, 0.5f);
    auto asked = requestsOf("Quiet");
    ASSERT_EQ(asked.size(), 3u);
    // A request records the source's volume at that moment times the one-shot's own scale: 0 × 1,
    // 0 × 1, then 1 × 0.5. The later setVolume(1) does not rewrite the first two.
    EXPECT_FLOAT_EQ(asked[0].volume, 0.0f);
    EXPECT_FLOAT_EQ(asked[1].volume, 0.0f);
    EXPECT_FLOAT_EQ(asked[2].volume, 0.5f);

    // Voices, unlike requests, follow the source's present volume while keeping their own scale,
    // so the last one stays at 1 × 0.5. No frame has passed, so none of the three has ended.
    auto playing = voicesOf(quiet);
    ASSERT_EQ(playing.size(), 3u);
    EXPECT_FLOAT_EQ(playing[0].volume, 1.0f);  // the blast asked for at 0 is now heard at 1
    EXPECT_FLOAT_EQ(playing[2].volume, 0.5f);

    quiet->setVolume(0);
    for (const auto& v : voicesOf(quiet)) EXPECT_FLOAT_EQ(v.volume, 0.0f);
    quiet->setVolume(3);  // out of range is held to 0..1
    EXPECT_FLOAT_EQ(quiet->volume(), 1.0f);
}

TEST_F(AudioTest, StopAndPlayRestartTheMusicTrackFromItsBeginning) {
    rd::AudioSource* music = source("Music");
    rd::Audio::clearRequests();
    music->play();
    w.step(120);
    EXPECT_TRUE(music->isPlaying());
    // 120 frames at 60 a second make 2 s. The tolerance of 0.02 is a little more than one frame
    // (about 0.0167 s), so being off by two frames fails.
    EXPECT_NEAR(music->time(), 2.0, 0.02);

    music->stop();
    EXPECT_FALSE(music->isPlaying());
    EXPECT_DOUBLE_EQ(music->time(), 0.0);
    // The silent gap shows that stop() does not merely pause: play() must begin at 0, not near the
    // 2 s reached before.
    w.step(30);
    music->play();
    EXPECT_TRUE(music->isPlaying());
    EXPECT_NEAR(music->time(), 0.0, 1e-9);
    w.step(60);
    EXPECT_NEAR(music->time(), 1.0, 0.02);

    // Play while it plays also starts it over.
    music->play();
    EXPECT_NEAR(music->time(), 0.0, 1e-9);
    EXPECT_EQ(voicesOf(music).size(), 1u);

    auto asked = requestsOf("Music");
    // Three plays and one stop make four requests. Restarting a playing track is thus recorded as
    // a single Play, with no Stop before it.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].kind, AudioRequest::Kind::Play);
    EXPECT_EQ(asked[1].kind, AudioRequest::Kind::Stop);
    EXPECT_EQ(asked[2].kind, AudioRequest::Kind::Play);
    for (const auto& r : asked) EXPECT_EQ(r.clip, "music/track1");
    EXPECT_TRUE(asked[0].loop);
}

TEST_F(AudioTest, ThereIsOneMusicStreamAndASecondMusicClipTakesItOver) {
    rd::AudioSource* music = source("Music");
    rd::AudioSource* other = source("Quiet");
    music->play();
    other->setClip(music->clip());
    other->play();
    // Nobody called stop() on music; it lost the stream when the other source played a music clip.
    // That source's volume of 0 makes no difference to isPlaying().
    EXPECT_FALSE(music->isPlaying());
    EXPECT_TRUE(other->isPlaying());
    // As a one-shot a music clip is just another sound.
    music->play();
    other->playOneShot(music->clip());
    EXPECT_TRUE(music->isPlaying());
    // Only the one-shot is left here, since music->play() took the stream back and so ended this
    // source's own track.
    EXPECT_EQ(voicesOf(other).size(), 1u);
}

TEST_F(AudioTest, MusicGoesOnAcrossSceneLoadsWhileTheOldSceneLoopsStop) {
    rd::AudioSource* music = source("Music");
    rd::AudioSource* hum = source("Hum");
    music->play();
    hum->play();
    w.step(30);
    // Cleared after both sources have started, so what is recorded from here on comes from the
    // scene load.
    rd::Audio::clearRequests();

    ASSERT_TRUE(w.engine().loadSceneNow("Other"));
    w.step(30);
    EXPECT_TRUE(music->isPlaying());
    // 30 frames before the load and 30 after it make 1 s, so the track neither restarted nor
    // skipped.
    EXPECT_NEAR(music->time(), 1.0, 0.02);
    EXPECT_TRUE(requestsOf("Music").empty());
    // Looked up by name and, below, by clip, because the hum pointer must not be used once its
    // object has gone with the old scene.
    auto humAsked = requestsOf("Hum");
    ASSERT_EQ(humAsked.size(), 1u);
    EXPECT_EQ(humAsked[0].kind, AudioRequest::Kind::Stop);
    for (const auto& v : rd::Audio::voices()) EXPECT_NE(v.clip, "sfx/blast");
}

TEST_F(AudioTest, ALoopStopsWhenItsObjectIsDeactivatedDestroyedOrDisabled) {
    enum class How { Deactivate, Destroy, Disable };
    for (How how : {How::Deactivate, How::Destroy, How::Disable}) {
        SCOPED_TRACE(static_cast<int>(how));
        // Loading the scene afresh gives each round a new Hum, as the round before left its own
        // deactivated, destroyed or disabled.
        ASSERT_TRUE(w.engine().loadSceneNow("Main"));
        rd::AudioSource* hum = source("Hum");
        hum->play();
        hum->playOneShot(clip("sfx/blast"));
        // Taken now because the Destroy case leaves hum unusable, while the voices can still be
        // matched by id.
        rd::ObjectId id = hum->id();
        EXPECT_TRUE(hum->isPlaying());
        switch (how) {
            case How::Deactivate: hum->object()->setActive(false); break;
            case How::Destroy: w.engine().destroy(hum->object()); break;
            case How::Disable: hum->setEnabled(false); break;
        }
        // The loop ends; the one-shot it started plays out.
        int loops = 0, shots = 0;
        for (const auto& v : rd::Audio::voices())
            if (v.source == id) (v.loop ? loops : shots) += 1;
        EXPECT_EQ(loops, 0);
        EXPECT_EQ(shots, 1);
        ASSERT_FALSE(rd::Audio::requests().empty());
        // Play and the one-shot were asked for first, so a Stop in last place comes from the
        // change made in the switch.
        EXPECT_EQ(rd::Audio::requests().back().kind, AudioRequest::Kind::Stop);
        w.step();
    }
}

TEST_F(AudioTest, AClipWithoutLoopEndsByItselfAndPlayOnAwakeStartsOnActivation) {
    rd::AudioSource* alarm = source("Alarm");
    ASSERT_NE(alarm, nullptr);
    EXPECT_FALSE(alarm->isPlaying());
    rd::Audio::clearRequests();
    // Activation alone must start the clip through playOnAwake; the test never calls play() before
    // this point.
    alarm->object()->setActive(true);
    ASSERT_TRUE(alarm->isPlaying());
    ASSERT_EQ(requestsOf("Alarm").size(), 1u);
    EXPECT_EQ(requestsOf("Alarm")[0].kind, AudioRequest::Kind::Play);

    const double len = alarm->clip()->seconds();
    // Checks both sides of the clip's end. A clip of 0.5 s lasts 30 frames: after 28 it must still
    // play, and after 4 more, at 32, it must have stopped.
    w.step(static_cast<int>(len * 60) - 2);
    EXPECT_TRUE(alarm->isPlaying());
    w.step(4);
    EXPECT_FALSE(alarm->isPlaying());

    // Inactive sources play nothing, and ask for nothing.
    alarm->object()->setActive(false);
    // Cleared after the deactivation, so a request made by that step cannot be mistaken for one
    // made by the two calls below.
    rd::Audio::clearRequests();
    alarm->play();
    alarm->playOneShot(clip("sfx/jump"));
    EXPECT_TRUE(requestsOf("Alarm").empty());
}

TEST_F(AudioTest, SoundKeepsPlayingWhileTheGameIsFrozen) {
    rd::AudioSource* music = source("Music");
    music->play();
    // Stops game time only. The track still has to advance by 60 frames, or 1 s, so its position
    // cannot depend on scaled time.
    w.engine().setTimeScale(0);
    w.step(60);
    EXPECT_NEAR(music->time(), 1.0, 0.02);
}

// ---- Clip data errors ----

namespace {

// A valid 16-bit mono WAV of `samples` silent samples.
std::string silentWav(uint32_t samples) {
    // WAV numbers are stored lowest byte first: 44100 is 0xAC44 and becomes the bytes 44 AC 00 00.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // Two bytes a sample, so 4410 samples take 8820 bytes and last 0.1 s at 44100 samples a
    // second.
    uint32_t data = samples * 2;
    // The 36 counts the bytes between the RIFF size field and the samples: 4 for WAVE, 24 for the
    // fmt chunk and 8 for the data header. 88200 is the bytes per second, 44100 × 2.
    return "RIFF" + u32(36 + data) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(44100) + u32(88200) + u16(2) +
           u16(16) + "data" + u32(data) + std::string(data, '\0');
}

}  // namespace

TEST(AudioClips, BrokenClipsAreDataErrorsWithTheReason) {
    MiniWorld w{{{"Main", R"({ "objects": [ { "name": "S", "components": [
        { "type": "AudioSource", "clip": "sfx/missing" } ] } ] })"}}};
    // The entries with a bad kind or length point at the good file, so the fault can only come
    // from the index entry itself.
    w.assets().write("clips/index.json", R"({
      "sfx/good": { "file": "sfx/good.wav", "kind": "sfx", "seconds": 0.1 },
      "sfx/nofile": { "file": "sfx/nofile.wav", "kind": "sfx", "seconds": 0.1 },
      "sfx/text": { "file": "sfx/text.wav", "kind": "sfx", "seconds": 0.1 },
      "sfx/kind": { "file": "sfx/good.wav", "kind": "speech", "seconds": 0.1 },
      "sfx/short": { "file": "sfx/good.wav", "kind": "sfx", "seconds": 0 }
    })");
    w.assets().write("clips/sfx/good.wav", silentWav(4410));
    w.assets().write("clips/sfx/text.wav", "this is no sound");
    rd::registerAudioTypes(w.engine().registry());
    rd::AppOptions options;
    options.checkData = true;
    rd::installAudio(w.engine(), options);

    auto errors = w.engine().checkData();
    auto has = [&](const std::string& a, const std::string& b) { return rdtest::anyErrorWith(errors, a, b); };
    EXPECT_TRUE(has("/objects/0/components/0/clip", "sfx/missing")) << ::testing::PrintToString(errors);
    EXPECT_TRUE(has("sfx/nofile", "cannot read"));
    EXPECT_TRUE(has("sfx/text", "neither a WAV nor an OGG"));
    EXPECT_TRUE(has("sfx/kind", "expected \"sfx\" or \"music\""));
    EXPECT_TRUE(has("sfx/short", "seconds"));
    EXPECT_FALSE(has("sfx/good", ""));
    // One error for the scene's missing clip and one for each of the four bad entries. The exact
    // count also catches an error reported twice.
    EXPECT_EQ(errors.size(), 5u) << ::testing::PrintToString(errors);
    rd::removeAudio(w.engine());
}

// ---- The real mixer ----

namespace {

// Points SDL at a sound driver for one test and puts the old setting back.
class AudioDriver {
public:
    explicit AudioDriver(const char* name) {
        // The value is copied into a string at once, because the setenv below may invalidate the
        // pointer getenv returned.
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) old_ = old;
        setenv("SDL_AUDIODRIVER", name, 1);
    }
    ~AudioDriver() {
        // An empty old_ means the variable was not set at all, so it is removed again rather than
        // set to an empty text.
        if (old_) setenv("SDL_AUDIODRIVER", old_->c_str(), 1);
        else unsetenv("SDL_AUDIODRIVER");
    }

private:
    std::optional<std::string> old_;
};

struct MixerTest : ::testing::Test {
    MiniWorld w{{{"Main", kMain}}};
    // Called by the test itself instead of SetUp, because each test names its own driver. The
    // driver is set before installAudio, which opens the device, and the default options leave
    // headless off.
    void start(const char* driver) {
        copyBuiltClips(w.assets());
        rd::registerAudioTypes(w.engine().registry());
        driver_.emplace(driver);
        log_.emplace();
        rd::installAudio(w.engine(), rd::AppOptions{});
        ASSERT_TRUE(w.engine().loadSceneNow("Main"));
    }
    void TearDown() override { rd::removeAudio(w.engine()); }
    rd::AudioSource* source(const std::string& path) { return w.engine().findPath(path)->get<rd::AudioSource>(); }
    const rd::AudioClip* clip(const std::string& name) { return w.engine().assets().find<rd::AudioClip>(name); }
    // Lets the dummy driver's thread mix, a frame at a time, until `done`
    // holds (or five seconds have passed on a very busy machine).
    bool runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            SDL_Delay(10);
            w.step();
        }
        // Asks once more, so a condition that comes true during the last wait still counts.
        return done();
    }
    // Members are destroyed in reverse order, after TearDown has removed audio. The old driver
    // setting therefore returns only once the mixer is no longer in use.
    std::optional<AudioDriver> driver_;
    std::optional<rd::LogCapture> log_;
};

}  // namespace

TEST_F(MixerTest, OpensAndPlaysOnTheDummyDriver) {
    start("dummy");
    ASSERT_TRUE(rd::Audio::deviceOpen()) << ::testing::PrintToString(log_->lines());
    EXPECT_FALSE(log_->contains("no sound device"));

    // More one-shots at once than the mixer starts with channels for: none is dropped.
    rd::AudioSource* fx = source("Effects");
    const rd::AudioClip* blast = clip("sfx/blast");
    ASSERT_NE(blast, nullptr);
    for (int i = 0; i < 40; ++i) fx->playOneShot(blast);
    EXPECT_EQ(voicesOf(fx).size(), 40u);
    fx->setVolume(0.5f);
    for (const auto& v : voicesOf(fx)) EXPECT_FLOAT_EQ(v.volume, 0.5f);
    EXPECT_TRUE(rd::Audio::requests().empty());  // a real device records nothing

    // The music streams; stop and play start it over.
    rd::AudioSource* music = source("Music");
    music->play();
    // Playback here runs on the driver's own thread in real time, so the test waits for a position
    // instead of counting frames.
    ASSERT_TRUE(runUntil([&] { return music->time() > 0.1; }));
    ASSERT_TRUE(music->isPlaying());
    double before = music->time();
    EXPECT_GT(before, 0.1);
    music->stop();
    EXPECT_FALSE(music->isPlaying());
    music->play();
    EXPECT_TRUE(music->isPlaying());
    // An exact 0 cannot be expected, since the mixer may already have moved on. Half of a position
    // above 0.1 s still tells a restart from a resume.
    EXPECT_LT(music->time(), before / 2);
    rd::AudioSource* hum = source("Hum");
    hum->setClip(music->clip());
    hum->play();
    EXPECT_FALSE(music->isPlaying());
    EXPECT_TRUE(hum->isPlaying());

    // Headless or not, quitting silences everything at once.
    w.engine().quit();
    EXPECT_TRUE(rd::Audio::voices().empty());
}

TEST_F(MixerTest, WithoutADeviceTheGameRunsSilentlyAndSaysSoOnce) {
    // SDL picks its driver once; left open by someone else, it would not be asked again.
    if (SDL_WasInit(SDL_INIT_AUDIO)) GTEST_SKIP() << "SDL audio is already open in this process";
    // SDL knows no driver of this name, so opening the device fails even on a machine that has
    // sound.
    start("no-such-sound-driver");
    EXPECT_FALSE(rd::Audio::deviceOpen());
    int said = 0;
    for (const auto& l : log_->lines()) said += l.find("no sound device") != std::string::npos;
    EXPECT_EQ(said, 1);
    source("Effects")->playOneShot(clip("sfx/jump"));
    // Without a device, requests are recorded as in headless mode, whereas the test above finds
    // none once a device is open.
    EXPECT_EQ(requestsOf("Effects").size(), 1u);
}
