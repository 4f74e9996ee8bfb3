// What the audio system asks of a sound backend: the SDL_mixer one that plays
// to a device, and the silent one used headless or when no device opens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace rd {
class Engine;
}

namespace rd::audio {

using VoiceId = uint64_t;  // 0: none

// Never reused in the process, so a source's old voice never names a new one.
VoiceId newVoiceId();

struct VoiceStart {
    const AudioClip* clip = nullptr;
    ObjectId source;
    float sourceVolume = 1;
    float scale = 1;  // a one-shot's own factor on top of the source's volume
    bool loop = false;
    bool oneShot = false;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual bool deviceOpen() const = 0;
    // Readies a clip as it loads (effects are decoded now); false with a reason.
    virtual bool prepare(const AudioClip& clip, std::string& error) = 0;
    // Starts a voice; 0 when it cannot play (the reason is logged once per clip).
    virtual VoiceId start(const VoiceStart& v) = 0;
    virtual void stop(VoiceId voice) = 0;
    virtual bool playing(VoiceId voice) = 0;
    virtual double position(VoiceId voice) = 0;
    // Sets the volume of every voice the source has playing.
    virtual void setSourceVolume(ObjectId source, float volume) = 0;
    virtual std::vector<AudioVoice> voices() = 0;
    // Once a frame: forget voices that have ended.
    virtual void update() = 0;
    virtual void haltAll() = 0;
};

// Plays nothing; keeps time by the engine's unscaled clock so that a clip's
// length still decides how long it "plays".
std::unique_ptr<Backend> makeSilentBackend(Engine& engine);
// nullptr (and the reason) when the device cannot be opened.
std::unique_ptr<Backend> makeMixerBackend(std::string& error);
// The mixer on SDL's silent device, decoding every clip whole as it is
// prepared, music too (the data check: a clip must decode, not only start
// like a sound file). nullptr (and the reason) when it cannot be opened.
std::unique_ptr<Backend> makeDecodingBackend(std::string& error);

// Reads the first bytes of a file to tell WAV and OGG apart from anything else.
bool checkSoundFile(const std::string& path, std::string& error);

}  // namespace rd::audio
