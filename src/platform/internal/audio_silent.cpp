// The backend without a device: voices are kept by the engine's unscaled
// clock (sound does not stop when the game is frozen), so a source still
// reports playing for as long as its clip lasts.
#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/internal/audio_backend.h"

namespace rd::audio {

namespace {

// Stands in for a sound device by bookkeeping alone: start() notes the engine's unscaled time and
// the clip's length, and later questions are answered by comparing that note with the clock.
// Nothing ends by an event, so a voice past its length stays in the list until update() drops it,
// and the queries filter such voices out themselves. The engine is held by reference and must
// outlive the backend.
class SilentBackend final : public Backend {
public:
    explicit SilentBackend(Engine& engine) : engine_(engine) {}

    bool deviceOpen() const override { return false; }

    // Only the kind of file is checked; nothing is decoded, so a damaged clip can pass here.
    bool prepare(const AudioClip& clip, std::string& error) override { return checkSoundFile(clip.file(), error); }

    VoiceId start(const VoiceStart& v) override {
        if (!v.clip) return 0;
        Voice voice;
        // Like the mixer, which has one music stream: a second music clip takes it over.
        voice.stream = v.clip->kind() == AudioClip::Kind::Music && !v.oneShot;
        if (voice.stream)
            voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [](const Voice& o) { return o.stream; }),
                          voices_.end());
        voice.id = newVoiceId();
        voice.start = v;
        voice.start.clip = nullptr;
        voice.clip = v.clip->name();
        voice.seconds = v.clip->seconds();
        // The product is stored as it is, without the clamping the mixer backend applies to what
        // it plays.
        voice.volume = v.sourceVolume * v.scale;
        voice.beganUs = now();
        voices_.push_back(voice);
        return voice.id;
    }

    void stop(VoiceId id) override {
        voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [id](const Voice& v) { return v.id == id; }),
                      voices_.end());
    }

    bool playing(VoiceId id) override {
        const Voice* v = find(id);
        return v && sounding(*v);
    }

    double position(VoiceId id) override {
        const Voice* v = find(id);
        return v && sounding(*v) ? elapsed(*v) : 0.0;
    }

    void setSourceVolume(ObjectId source, float volume) override {
        for (Voice& v : voices_)
            if (v.start.source == source) v.volume = volume * v.start.scale;
    }

    std::vector<AudioVoice> voices() override {
        std::vector<AudioVoice> out;
        for (const Voice& v : voices_) {
            if (!sounding(v)) continue;
            AudioVoice a;
            a.clip = v.clip;
            a.source = v.start.source;
            a.volume = v.volume;
            a.loop = v.start.loop;
            a.oneShot = v.start.oneShot;
            a.time = elapsed(v);
            out.push_back(std::move(a));
        }
        return out;
    }

    void update() override {
        voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [this](const Voice& v) { return !sounding(v); }),
                      voices_.end());
    }

    void haltAll() override { voices_.clear(); }

private:
    struct Voice {
        VoiceId id = 0;
        VoiceStart start;  // its clip pointer is not kept: assets made in code may be replaced
        std::string clip;
        double seconds = 0;
        bool stream = false;
        float volume = 1;
        int64_t beganUs = 0;
    };

    int64_t now() const { return engine_.unscaledTimeUs(); }
    double rawElapsed(const Voice& v) const { return double(now() - v.beganUs) * 1e-6; }
    // A loop sounds until it is stopped or replaced. Otherwise the comparison is strict, so a clip
    // with a length of 0 never counts as playing.
    bool sounding(const Voice& v) const { return v.start.loop || rawElapsed(v) < v.seconds; }
    double elapsed(const Voice& v) const {
        double t = rawElapsed(v), len = v.seconds;
        // A 3 second loop started 7.5 seconds ago is at 1.5; the length check keeps fmod from
        // dividing by zero.
        return v.start.loop && len > 0 ? std::fmod(t, len) : t;
    }
    // The pointer leads into voices_, so it holds only until a voice is added or removed.
    const Voice* find(VoiceId id) const {
        for (const Voice& v : voices_)
            if (v.id == id) return &v;
        return nullptr;
    }

    Engine& engine_;
    std::vector<Voice> voices_;
};

}  // namespace

std::unique_ptr<Backend> makeSilentBackend(Engine& engine) { return std::make_unique<SilentBackend>(engine); }

}  // namespace rd::audio
