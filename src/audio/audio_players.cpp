#include "audio/audio_players.h"

#include <string>
#include <utility>

#include "platform/engine.h"
#include "platform/calendar.h"
#include "platform/settings.h"
#include "options/options.h"
#include "run/keys.h"

namespace rundown {

namespace {
// The first instance survives scene loads; a later one removes its own object.
template <class T>
void keepFirst(T* self, rd::Ref<T>& instance) {
    T* live = instance.get();
    if (!live) {
        rd::keepOnLoad(self->object());
        instance = self;
    } else if (live != self) {
        rd::destroy(self->object());
    }
}

// A slot outside the table is ignored without a sound or an error.
void playSlot(const std::vector<const rd::AudioClip*>& table, int slot) {
    AudioEff* eff = AudioEff::audioEff.get();
    if (!eff || slot < 0 || slot >= static_cast<int>(table.size())) return;
    if (rd::AudioSource* src = eff->audioEffSource.get()) src->playOneShot(table[static_cast<size_t>(slot)]);
}
}  // namespace

void AudioManager::onCreate() { keepFirst(this, audioManager); }

void AudioManager::onFirstFrame() {
    // The track is drawn once, at the music player's first start, from the
    // calendar rather than the world's random source: the music is not play,
    // and a run must draw the same numbers whether or not a music player
    // started before it (the day's run from the menu, or straight from --daily).
    if (audioManager.get() != this || bgAudio.empty()) return;
    uint64_t z = uint64_t(rd::Calendar::now()) * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 31)) * 0xBF58476D1CE4E5B9ULL;
    int slot = static_cast<int>((z ^ (z >> 29)) % 4);
    if (slot >= static_cast<int>(bgAudio.size())) slot = static_cast<int>(bgAudio.size()) - 1;
    if (rd::AudioSource* src = audioMan.get()) {
        src->setClip(bgAudio[static_cast<size_t>(slot)]);
        src->play();
    }
}

void AudioEff::onCreate() { keepFirst(this, audioEff); }

void AdsManager::onCreate() { keepFirst(this, adsMan); }

void Tesstttt::onCreate() {
    if (rd::RigidBody* body = rb.get()) body->setVelocity({6, 0});
}

namespace Sfx {
void play(SoundSlot sound) {
    if (sound.table == SoundTable::SoundEff) soundEff(sound.slot);
    else exploresion(sound.slot);
}
void soundEff(int slot) {
    if (AudioEff* eff = AudioEff::audioEff.get()) playSlot(eff->soundEff, slot);
}
void exploresion(int slot) {
    if (AudioEff* eff = AudioEff::audioEff.get()) playSlot(eff->exploresion, slot);
}
rd::AudioSource* musicSource() {
    AudioManager* m = AudioManager::audioManager.get();
    return m ? m->audioMan.get() : nullptr;
}
rd::AudioSource* effectsSource() {
    AudioEff* e = AudioEff::audioEff.get();
    return e ? e->audioEffSource.get() : nullptr;
}

namespace {
void show(const rd::Ref<rd::SceneObject>& o, bool active) {
    if (rd::SceneObject* s = o.get()) s->setActive(active);
}

// What a switch that is on plays at: its volume option, as a share.
float levelOf(const char* switchKey) {
    const char* option = std::string(switchKey) == keys::kMusic ? options::kMusicVolume : options::kEffectsVolume;
    return static_cast<float>(options::get(option)) / 100.0f;
}
}  // namespace

void applySwitch(const char* key, rd::AudioSource* source, const rd::Ref<rd::SceneObject>& on,
                 const rd::Ref<rd::SceneObject>& off) {
    int v = rd::Settings::getInt(key);
    if (v != 0 && v != 1) return;
    if (source) source->setVolume(v == 1 ? 0.0f : levelOf(key));
    show(on, v == 0);
    show(off, v == 1);
}

void flipSwitch(const char* key, bool off, rd::AudioSource* source, const rd::Ref<rd::SceneObject>& on,
                const rd::Ref<rd::SceneObject>& offObj) {
    play(sound::kClick);
    rd::Settings::setInt(key, off ? 1 : 0);
    if (source) source->setVolume(off ? 0.0f : levelOf(key));
    show(off ? on : offObj, false);
    show(off ? offObj : on, true);
}
void applyLevels() {
    const std::pair<const char*, rd::AudioSource*> sources[] = {{keys::kMusic, musicSource()},
                                                                {keys::kSound, effectsSource()}};
    for (const auto& [key, source] : sources)
        if (source && rd::Settings::getInt(key) == 0) source->setVolume(levelOf(key));
}
}  // namespace Sfx

}  // namespace rundown
