// The two long-lived sound players: the music player, which draws one track at
// its first start and keeps it for the whole program, and the effects player,
// which plays every effect as a one-shot by table and slot. Both, and the ads
// stand-in, survive scene loads and keep only their first instance.
#pragma once

#include <vector>

#include "platform/audio.h"
#include "platform/behaviour.h"
#include "platform/physics.h"
#include "audio/sound_slots.h"

namespace rundown {

class AudioManager : public rd::Behaviour {
public:
    rd::Ref<rd::AudioSource> audioMan;
    std::vector<const rd::AudioClip*> bgAudio;
    static inline rd::Ref<AudioManager> audioManager;

    static void describe(rd::Describe<AudioManager>& d) {
        d.field("audioMan", &AudioManager::audioMan).field("bgAudio", &AudioManager::bgAudio);
    }

protected:
    void onCreate() override;
    void onFirstFrame() override;
};

class AudioEff : public rd::Behaviour {
public:
    rd::Ref<rd::AudioSource> audioEffSource;
    std::vector<const rd::AudioClip*> soundEff;
    std::vector<const rd::AudioClip*> exploresion;
    static inline rd::Ref<AudioEff> audioEff;

    static void describe(rd::Describe<AudioEff>& d) {
        d.field("audioEffSource", &AudioEff::audioEffSource)
            .field("soundEff", &AudioEff::soundEff)
            .field("exploresion", &AudioEff::exploresion);
    }

protected:
    void onCreate() override;
};

class AdsManager : public rd::Behaviour {
public:
    static inline rd::Ref<AdsManager> adsMan;
    static void describe(rd::Describe<AdsManager>&) {}

protected:
    void onCreate() override;
};

// A test prop: pushes its rigid body to the right once, at creation.
class Tesstttt : public rd::Behaviour {
public:
    rd::Ref<rd::RigidBody> rb;
    static void describe(rd::Describe<Tesstttt>& d) { d.field("rb", &Tesstttt::rb); }

protected:
    void onCreate() override;
};

// How the rest of the game plays a sound: by its name in sound_slots.h (or by
// table and slot), as a one-shot on the effects player's source.
namespace Sfx {
void play(SoundSlot sound);
void soundEff(int slot);
void exploresion(int slot);
// The music and effects sources of the live players (null when there are none).
rd::AudioSource* musicSource();
rd::AudioSource* effectsSource();

// A switch of the store ("Music" or "Sound": 0 on, 1 off) applied to its source
// and its two toggle objects; any other stored value leaves both as they are.
// A switch that is on plays at its volume option ("musicVolume",
// "effectsVolume"), full by default.
void applySwitch(const char* key, rd::AudioSource* source, const rd::Ref<rd::SceneObject>& on,
                 const rd::Ref<rd::SceneObject>& off);
// A toggle pressed: the click (at the volume before the change), the key, the
// volume and the two objects swapped.
void flipSwitch(const char* key, bool off, rd::AudioSource* source, const rd::Ref<rd::SceneObject>& on,
                const rd::Ref<rd::SceneObject>& offObj);
// The volume options applied at once to both sources whose switch is on.
void applyLevels();
}  // namespace Sfx

}  // namespace rundown
