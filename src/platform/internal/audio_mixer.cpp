// The SDL_mixer backend. Effects and one-shots are decoded chunks on mixing
// channels (more are allocated when all are busy); a source's own music clip
// streams through SDL_mixer's single music stream, so a long track costs
// neither decode time nor memory up front. The mixer's finish callbacks run on
// the audio thread, so nothing here relies on them: channels are polled instead.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cmath>
#include <map>
#include <set>

#include "platform/internal/audio_backend.h"
#include "platform/log.h"

namespace rd::audio {

namespace {

// Implements the audio system's Backend on SDL_mixer, in one class that serves both the playing
// backend and the decoding check. open() has to succeed before anything else is called; the two
// factories at the end see to that. prepare() and start() draw on the same two caches, keyed by
// clip address, so a clip readied at load is not read again when it plays. A voice id is found by
// searching a table that runs parallel to the mixer's channels, plus one separate record for the
// music stream. A record can outlive its sound until update() clears it, so queries also ask the
// mixer whether the sound still plays.
constexpr int kFrequency = 44100;
constexpr int kChunkSamples = 1024;  // about 23 ms: short enough that a shot is heard with its flash
constexpr int kFirstChannels = 16;
constexpr int kMaxChannels = 256;

// Maps a linear volume to SDL_mixer's integer range of 0 to 128: 0.5 gives 64, and 1.5 gives 192,
// which is cut to 128. The lower clamp matters because SDL_mixer reads a negative volume as a
// query and would leave the old volume in place.
int mixVolume(float v) {
    int m = static_cast<int>(std::lround(double(v) * MIX_MAX_VOLUME));
    return m < 0 ? 0 : (m > MIX_MAX_VOLUME ? MIX_MAX_VOLUME : m);
}

class MixerBackend final : public Backend {
public:
    // decodeAll: on SDL's silent device, every clip decoded whole when prepared.
    bool open(std::string& error, bool decodeAll = false) {
        decodeAll_ = decodeAll;
        // The driver is chosen when the audio subsystem starts, so the hint has to come first;
        // override priority makes it win over a driver named in the environment.
        if (decodeAll) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
        // Each stage that succeeds is recorded at once: if a later one fails, the destructor
        // undoes just the stages that were reached.
        sdlAudio_ = true;
        // OGG for the music, and for the web package's effects (a chunk is read as
        // WAV or OGG by its content); WAV is built in.
        mixInit_ = Mix_Init(MIX_INIT_OGG);
        // A missing OGG decoder is only logged, because WAV clips can still play without it.
        if ((mixInit_ & MIX_INIT_OGG) == 0) Log::line(std::string("audio: no OGG decoder: ") + Mix_GetError());
        if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, 2, kChunkSamples) != 0) {
            error = Mix_GetError();
            return false;
        }
        opened_ = true;
        // The device may settle on another rate or channel count than the one asked for, and
        // chunkSeconds() needs the values really in use.
        Mix_QuerySpec(&frequency_, &format_, &outChannels_);
        // Sized by the count the mixer reports, so that an index into channels_ is also a mixer
        // channel number.
        channels_.resize(static_cast<size_t>(Mix_AllocateChannels(kFirstChannels)));
        return true;
    }

    ~MixerBackend() override {
        // Playback stops first, then chunks and music are freed while the mixer is still open, and
        // the libraries close last, in the reverse order of open().
        if (opened_) {
            haltAll();
            for (auto& [clip, chunk] : chunks_) Mix_FreeChunk(chunk);
            for (auto& [clip, music] : music_) Mix_FreeMusic(music);
            Mix_CloseAudio();
        }
        if (mixInit_) Mix_Quit();
        if (sdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool deviceOpen() const override { return true; }

    bool prepare(const AudioClip& clip, std::string& error) override {
        // A pipe or a folder under a clip's name would hang or fail inside the decoder.
        if (!checkSoundFile(clip.file(), error)) return false;
        if (clip.kind() == AudioClip::Kind::Music) {
            // Opening a music stream proves little about the data behind its headers, so the check
            // decodes the whole track. Effects need no such step, since chunkFor() decodes them
            // fully in either mode.
            if (decodeAll_) {
                // The whole track once, as the stream will play it, then let go.
                Mix_Chunk* whole = nullptr;
                // The final 1 hands the file handle to SDL_mixer, which closes it whether or not
                // the load succeeds.
                if (SDL_RWops* rw = SDL_RWFromFile(clip.file().c_str(), "rb")) whole = Mix_LoadWAV_RW(rw, 1);
                if (!whole) {
                    error = clip.file() + " does not decode: " + Mix_GetError();
                    return false;
                }
                Mix_FreeChunk(whole);
            }
            // Opening the stream reads its headers only: the track stays on disk.
            if (!musicFor(clip, &error)) return false;
            return true;
        }
        return chunkFor(clip, &error) != nullptr;
    }

    VoiceId start(const VoiceStart& v) override {
        if (!v.clip) return 0;
        const float volume = v.sourceVolume * v.scale;
        // Only a source's own music clip takes the stream. A music clip fired as a one-shot goes
        // the chunk way below: it is decoded whole and can overlap the running track.
        if (v.clip->kind() == AudioClip::Kind::Music && !v.oneShot) {
            Mix_Music* music = musicFor(*v.clip, nullptr);
            if (!music) return 0;
            // Playing the stream again always starts the track from its beginning.
            Mix_VolumeMusic(mixVolume(volume));
            if (Mix_PlayMusic(music, v.loop ? -1 : 0) != 0) {
                failOnce(*v.clip, Mix_GetError());
                return 0;
            }
            // Overwriting the record retires the previous track's id, so playing() answers false
            // for a source whose music was taken over.
            musicVoice_ = makeUse(v, volume);
            musicVoice_.clip = v.clip->name();
            musicVoice_.seconds = v.clip->seconds();
            return musicVoice_.id;
        }
        Mix_Chunk* chunk = chunkFor(*v.clip, nullptr);
        if (!chunk) return 0;
        int ch = freeChannel();
        if (ch < 0) {
            failOnce(*v.clip, "all mixing channels are busy");
            return 0;
        }
        // The volume is set before the channel starts, so no sample is mixed at a stale one.
        Mix_Volume(ch, mixVolume(volume));
        if (Mix_PlayChannel(ch, chunk, v.loop ? -1 : 0) < 0) {
            failOnce(*v.clip, Mix_GetError());
            return 0;
        }
        // The channel may still hold the record of a sound that ended since the last update();
        // replacing it makes that old id unknown.
        Use& use = channels_[static_cast<size_t>(ch)];
        use = makeUse(v, volume);
        use.clip = v.clip->name();
        use.seconds = chunkSeconds(chunk);
        return use.id;
    }

    void stop(VoiceId id) override {
        if (!id) return;
        if (musicVoice_.id == id) {
            Mix_HaltMusic();
            musicVoice_ = {};
            return;
        }
        for (size_t ch = 0; ch < channels_.size(); ++ch)
            if (channels_[ch].id == id) {
                Mix_HaltChannel(static_cast<int>(ch));
                channels_[ch] = {};
            }
    }

    bool playing(VoiceId id) override {
        if (!id) return false;
        if (musicVoice_.id == id) return Mix_PlayingMusic() != 0;
        int ch = channelOf(id);
        return ch >= 0 && Mix_Playing(ch) != 0;
    }

    // Seconds into the clip, or 0 for a voice that has ended or is unknown. Music asks the decoder
    // where it is and falls back to the clock when SDL_mixer is older than 2.6 or the format
    // cannot tell (a negative answer).
    double position(VoiceId id) override {
        if (!playing(id)) return 0;
        if (musicVoice_.id == id) {
#if SDL_MIXER_VERSION_ATLEAST(2, 6, 0)
            for (const auto& [clip, music] : music_)
                if (clip == musicVoice_.start.clip) {
                    double p = Mix_GetMusicPosition(music);
                    if (p >= 0) return p;
                }
#endif
            return elapsed(musicVoice_);
        }
        // playing() has just found this id in the table, so channelOf() cannot return -1 here.
        return elapsed(channels_[static_cast<size_t>(channelOf(id))]);
    }

    void setSourceVolume(ObjectId source, float volume) override {
        for (size_t ch = 0; ch < channels_.size(); ++ch) {
            Use& u = channels_[ch];
            if (u.id && u.start.source == source && Mix_Playing(static_cast<int>(ch))) {
                // A one-shot keeps its own factor when the source's volume changes: a source at
                // 0.8 with a scale of 0.5 gives 0.4, which mixVolume() turns into 51.
                u.volume = volume * u.start.scale;
                Mix_Volume(static_cast<int>(ch), mixVolume(u.volume));
            }
        }
        if (musicVoice_.id && musicVoice_.start.source == source) {
            musicVoice_.volume = volume;
            Mix_VolumeMusic(mixVolume(volume));
        }
    }

    std::vector<AudioVoice> voices() override {
        std::vector<AudioVoice> out;
        auto add = [&](const Use& u) {
            AudioVoice a;
            a.clip = u.clip;
            a.source = u.start.source;
            a.volume = u.volume;
            a.loop = u.start.loop;
            a.oneShot = u.start.oneShot;
            a.time = position(u.id);
            out.push_back(std::move(a));
        };
        if (musicVoice_.id && Mix_PlayingMusic()) add(musicVoice_);
        for (size_t ch = 0; ch < channels_.size(); ++ch)
            if (channels_[ch].id && Mix_Playing(static_cast<int>(ch))) add(channels_[ch]);
        return out;
    }

    void update() override {
        for (size_t ch = 0; ch < channels_.size(); ++ch)
            if (channels_[ch].id && !Mix_Playing(static_cast<int>(ch))) channels_[ch] = {};
        if (musicVoice_.id && !Mix_PlayingMusic()) musicVoice_ = {};
    }

    void haltAll() override {
        // Channel -1 means all channels to SDL_mixer. The table keeps its length, since the
        // channels stay allocated.
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        for (auto& u : channels_) u = {};
        musicVoice_ = {};
    }

private:
    // What is remembered about one voice. An id of 0 marks a free record, and seconds of 0 means
    // the length is unknown, so elapsed() does not wrap.
    struct Use {
        VoiceId id = 0;
        VoiceStart start;
        float volume = 1;
        uint64_t beganMs = 0;
        double seconds = 0;
        std::string clip;
    };

    static Use makeUse(const VoiceStart& v, float volume) {
        Use u;
        u.id = newVoiceId();
        u.start = v;
        u.volume = volume;
        u.beganMs = SDL_GetTicks64();
        return u;
    }

    // Returns the clip's decoded chunk, loading it on first use; the cache owns it until the
    // destructor. With an error string the reason goes to the caller, without one it is logged
    // once. A failure is not cached, so the next call tries the file again.
    Mix_Chunk* chunkFor(const AudioClip& clip, std::string* error) {
        if (auto it = chunks_.find(&clip); it != chunks_.end()) return it->second;
        Mix_Chunk* chunk = nullptr;
        if (SDL_RWops* rw = SDL_RWFromFile(clip.file().c_str(), "rb")) chunk = Mix_LoadWAV_RW(rw, 1);
        if (!chunk) {
            std::string why = clip.file() + ": " + Mix_GetError();
            if (error) *error = why;
            else failOnce(clip, why);
            return nullptr;
        }
        chunks_[&clip] = chunk;
        return chunk;
    }

    Mix_Music* musicFor(const AudioClip& clip, std::string* error) {
        if (auto it = music_.find(&clip); it != music_.end()) return it->second;
        Mix_Music* music = Mix_LoadMUS(clip.file().c_str());
        if (!music) {
            std::string why = clip.file() + ": " + Mix_GetError();
            if (error) *error = why;
            else failOnce(clip, why);
            return nullptr;
        }
        music_[&clip] = music;
        return music;
    }

    // Finds an idle channel, doubling their number when all are busy: with 16 playing it allocates
    // 32, and the second pass returns channel 16. Growth stops at 256; with all of those busy the
    // result is -1 and the new sound is dropped.
    int freeChannel() {
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t ch = 0; ch < channels_.size(); ++ch)
                if (!Mix_Playing(static_cast<int>(ch))) return static_cast<int>(ch);
            if (channels_.size() >= size_t(kMaxChannels)) return -1;
            // Every channel is busy: a burst of one-shots gets more rather than cutting any.
            int more = static_cast<int>(channels_.size()) * 2;
            channels_.resize(static_cast<size_t>(Mix_AllocateChannels(more < kMaxChannels ? more : kMaxChannels)));
        }
        return -1;
    }

    int channelOf(VoiceId id) const {
        for (size_t ch = 0; ch < channels_.size(); ++ch)
            if (channels_[ch].id == id) return static_cast<int>(ch);
        return -1;
    }

    // The chunk is already converted to the device's format, so its byte length gives its
    // duration: 16-bit stereo takes 4 bytes a frame, and 176400 bytes at 44100 Hz last 1 second.
    double chunkSeconds(const Mix_Chunk* chunk) const {
        int bytesPerFrame = (SDL_AUDIO_BITSIZE(format_) / 8) * outChannels_;
        if (bytesPerFrame <= 0 || frequency_ <= 0) return 0;
        return double(chunk->alen) / bytesPerFrame / frequency_;
    }

    double elapsed(const Use& u) const {
        double t = double(SDL_GetTicks64() - u.beganMs) * 1e-3;
        // A loop's time wraps at the clip's length: 5 seconds into a 2 second loop reads as 1.
        return u.start.loop && u.seconds > 0 ? std::fmod(t, u.seconds) : t;
    }

    void failOnce(const AudioClip& clip, const std::string& why) {
        // Keyed by clip name alone, so a sound fired many times a second cannot flood the log; a
        // later failure of the same clip for another reason stays quiet too.
        if (failed_.insert(clip.name()).second) Log::line("audio: cannot play '" + clip.name() + "': " + why);
    }

    bool sdlAudio_ = false, opened_ = false, decodeAll_ = false;
    int mixInit_ = 0;
    int frequency_ = 0, outChannels_ = 0;
    Uint16 format_ = 0;
    std::vector<Use> channels_;
    Use musicVoice_;
    std::map<const AudioClip*, Mix_Chunk*> chunks_;
    std::map<const AudioClip*, Mix_Music*> music_;
    std::set<std::string> failed_;
};

}  // namespace

std::unique_ptr<Backend> makeMixerBackend(std::string& error) {
    auto backend = std::make_unique<MixerBackend>();
    // On failure the half-opened backend is destroyed on return, which releases whatever open()
    // had acquired.
    if (!backend->open(error)) return nullptr;
    return backend;
}

std::unique_ptr<Backend> makeDecodingBackend(std::string& error) {
    auto backend = std::make_unique<MixerBackend>();
    if (!backend->open(error, true)) return nullptr;
    return backend;
}

}  // namespace rd::audio
