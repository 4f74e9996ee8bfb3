// Sound: clips baked at build time into the clips folder, and audio sources on
// scene objects that play them, either as the source's own clip (music, loops)
// or as overlapping one-shots (effects). Without a sound device every request
// is recorded instead of played, so tests can check what was heard and how loud.
// The audio system (audio.cpp) takes the sources' requests as they come and
// updates its device in the frame's animation phase; no component registers with it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "assets.h"
#include "object.h"
#include "registry.h"

namespace rd {

class Engine;
struct AppOptions;

// A sound loaded by name from clips/index.json ("sfx/jump", "music/track1").
class AudioClip {
public:
    // Effects are decoded whole when they load; music streams from its file
    // when it is a source's own clip. There is one music stream: a source that
    // plays a music clip takes it over from any other (as a one-shot, music
    // is decoded whole like an effect).
    enum class Kind { Effect, Music };

    AudioClip(std::string name, std::string file, Kind kind, double seconds)
        : name_(std::move(name)), file_(std::move(file)), kind_(kind), seconds_(seconds) {}

    const std::string& name() const { return name_; }
    const std::string& file() const { return file_; }  // full path of the WAV or OGG file
    Kind kind() const { return kind_; }
    double seconds() const { return seconds_; }

private:
    std::string name_, file_;
    Kind kind_;
    double seconds_;
};

template <>
struct AssetKind<AudioClip> {
    static constexpr const char* name = "clip";
};

// One request made of a source, as the silent backend writes it down.
struct AudioRequest {
    enum class Kind { Play, OneShot, Stop };
    Kind kind = Kind::Play;
    std::string clip;  // the clip's name; for Stop the source's clip, "" when it has none
    ObjectId source;
    std::string sourceName;  // name of the source's scene object
    float volume = 1;        // the source's volume when asked (times a one-shot's own scale)
    bool loop = false;
    int64_t frame = 0;
};

// A sound that is playing now.
struct AudioVoice {
    std::string clip;
    ObjectId source;
    float volume = 1;  // as it is mixed now
    bool loop = false;
    bool oneShot = false;
    double time = 0;  // seconds from the clip's beginning
};

class AudioSource : public Component {
public:
    const AudioClip* clip() const { return clip_; }
    // A different clip stops the one playing; play() starts the new one.
    void setClip(const AudioClip* clip);
    float volume() const { return volume_; }
    // 0 to 1; applies at once to everything this source is playing, one-shots included.
    void setVolume(float volume);
    bool loop() const { return loop_; }
    // Takes effect at the next play().
    void setLoop(bool loop) { loop_ = loop; }
    bool playOnAwake() const { return playOnAwake_; }
    void setPlayOnAwake(bool play) { playOnAwake_ = play; }

    // Plays the source's clip from its beginning, also when it is already playing.
    void play();
    // Stops the source's clip; one-shots play out.
    void stop();
    // Plays a clip once at the source's volume (times volumeScale). One-shots
    // overlap each other and the source's clip; none cuts another.
    void playOneShot(const AudioClip* clip, float volumeScale = 1);
    // Whether the source's own clip is playing (one-shots do not count).
    bool isPlaying() const;
    // Seconds into the source's clip, 0 when it is not playing.
    double time() const;

    static void describe(Describe<AudioSource>& d);

protected:
    void onActiveChanged(bool active) override;
    void onEnabledChanged() override;
    void onDestroyed() override;

private:
    bool canPlay(const char* what);
    void stopLoop();

    const AudioClip* clip_ = nullptr;
    float volume_ = 1;
    bool loop_ = false;
    bool playOnAwake_ = false;
    uint64_t voice_ = 0;
    bool voiceLoops_ = false;  // how the playing clip was started; loop may have changed since
    bool warned_ = false;
};

namespace Audio {
// Whether sound reaches a device; false when headless or when none could be opened.
bool deviceOpen();
// Everything sounding now, on either backend.
std::vector<AudioVoice> voices();
// The requests recorded while silent, oldest first (the oldest are dropped in a very long session).
const std::vector<AudioRequest>& requests();
void clearRequests();
}  // namespace Audio

void registerAudioTypes(Registry& registry);
// Opens the sound device (SDL_mixer) unless options.headless or options.checkData;
// registers the "clip" asset kind and the audio system.
void installAudio(Engine& engine, const AppOptions& options);
void removeAudio(Engine& engine);

}  // namespace rd
