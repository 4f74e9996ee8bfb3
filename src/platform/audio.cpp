/*
 * Plays sounds for the sources in a scene and loads the clips they name. One AudioSystem, reached
 * through a static pointer, owns the backend and reads the clip index the first time a clip or the
 * list of names is wanted. A source turns its calls into backend calls and keeps the id of its
 * main voice, to stop or query it later. While no device is open, requests can also go to a list
 * that tests read. installAudio has to run first; until then sources make no sound and the queries
 * give empty answers.
 */
#include "audio.h"

#include <SDL2/SDL_rwops.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "app_options.h"
#include "data.h"
#include "engine.h"
#include "internal/audio_backend.h"
#include "log.h"

namespace rd {

namespace {

// Enough to follow a test or a debugging session, small enough that a silent
// game left running for hours does not grow without end.
constexpr size_t kMaxRequests = 1 << 16;

// The clips folder as the synthesizer bakes it: index.json maps each clip name
// to its file, its kind ("sfx" or "music") and its length in seconds.
struct ClipEntry {
    // Relative to clips/; stays empty when the index names no usable file.
    std::string file;
    AudioClip::Kind kind = AudioClip::Kind::Effect;
    double seconds = 0;
    std::string problem;  // why the entry cannot be used
};

// Shared by all sources of the running engine. The asset library's clip loader holds a raw pointer
// to it, so that loader must be replaced before the system is deleted, as removeAudio does.
class AudioSystem final : public System {
public:
    AudioSystem(Engine& engine, std::unique_ptr<audio::Backend> backend)
        : engine_(engine), backend_(std::move(backend)) {}
    ~AudioSystem() override { backend_->haltAll(); }

    // Null before installAudio and after removeAudio, so code reaching the system through it has
    // to test it first.
    static AudioSystem* current;

    audio::Backend& backend() { return *backend_; }
    Engine& engine() { return engine_; }

    // Notes a request while no device is open. The clip and source names are copied, so an entry
    // stays readable after either is gone.
    void record(AudioRequest::Kind kind, const AudioSource& source, const AudioClip* clip, float volume, bool loop) {
        if (backend_->deviceOpen() || !keepRequests) return;
        // Dropping half at once keeps the costly shift of the vector rare: at 65536 entries the
        // oldest 32768 go, and 32768 more fit before the next shift.
        if (requests_.size() >= kMaxRequests)
            requests_.erase(requests_.begin(), requests_.begin() + static_cast<std::ptrdiff_t>(kMaxRequests / 2));
        AudioRequest r;
        r.kind = kind;
        r.clip = clip ? clip->name() : std::string();
        r.source = source.id();
        r.sourceName = source.object() ? source.object()->name() : std::string();
        r.volume = volume;
        r.loop = loop;
        r.frame = engine_.frameCount();
        requests_.push_back(std::move(r));
    }
    std::vector<AudioRequest>& requests() { return requests_; }
    bool keepRequests = true;

    // An index that failed as a whole is reported first, whatever name was asked for; then an
    // unknown name, then a fault in that one entry. The backend has the last word through
    // prepare(), so a clip it refuses is not handed out.
    std::unique_ptr<AudioClip> loadClip(const std::string& name, std::string& error) {
        readIndex();
        if (!indexError_.empty()) {
            error = indexError_;
            return nullptr;
        }
        auto it = index_.find(name);
        if (it == index_.end()) {
            error = "not listed in clips/index.json";
            return nullptr;
        }
        const ClipEntry& e = it->second;
        if (!e.problem.empty()) {
            error = e.problem;
            return nullptr;
        }
        auto clip = std::make_unique<AudioClip>(name, engine_.assets().path("clips/" + e.file), e.kind, e.seconds);
        if (!backend_->prepare(*clip, error)) return nullptr;
        return clip;
    }

    // A missing index gives an empty list, so a folder without clips adds nothing to check.
    // Entries with a problem are listed too, so that loading them brings out the reason.
    std::vector<std::string> clipNames() {
        readIndex();
        std::vector<std::string> names;
        for (const auto& [name, entry] : index_) names.push_back(name);
        // A broken index still shows up in --check-data, as the one clip it cannot load.
        if (!indexError_.empty() && indexExists_) names.push_back("index.json");
        return names;
    }

    void animate() override { backend_->update(); }
    void quit() override { backend_->haltAll(); }

private:
    // Fills index_ or indexError_. The flag is set before the file is opened, so a failure is
    // remembered too and the file is not read again for each clip.
    void readIndex() {
        if (indexRead_) return;
        indexRead_ = true;
        const std::string file = engine_.assets().path("clips/index.json");
        std::string text, why;
        if (!data::readFile(file, text, &why)) {
            // Tells a missing file from an unreadable one by the exact text of the reason, so this
            // wording must match what data::readFile gives.
            indexError_ = why == "no such file" ? "no clips index at " + file : "clips/index.json: " + why;
            indexExists_ = why != "no such file";
            return;
        }
        indexExists_ = true;
        Value root;
        if (!data::parseJson(text, root, why)) {
            indexError_ = "clips/index.json: " + why;
            return;
        }
        if (!root.isObject()) {
            indexError_ = "clips/index.json: expected an object of clips by name";
            return;
        }
        for (const auto& [name, v] : root.members) {
            ClipEntry e;
            const Value* file = v.member("file");
            const Value* kind = v.member("kind");
            const Value* seconds = v.member("seconds");
            // A bad entry is kept with its problem instead of ending the loop, so the other clips
            // still load. One reason is kept per entry: a later check that fails replaces an
            // earlier one.
            if (!v.isObject() || !file || !file->isString() || file->text.empty())
                e.problem = "clips/index.json: " + v.path + ": expected a \"file\"";
            else if (file->text[0] == '/' || ("/" + file->text + "/").find("/../") != std::string::npos)
                e.problem = "clips/index.json: " + file->path + ": expected a file inside clips/";
            else e.file = file->text;
            // A missing kind leaves the default, an effect; a kind that is present must be one of
            // the two words.
            if (kind && kind->isString() && kind->text == "music") e.kind = AudioClip::Kind::Music;
            else if (kind && !(kind->isString() && kind->text == "sfx"))
                e.problem = "clips/index.json: " + v.path + "/kind: expected \"sfx\" or \"music\"";
            if (seconds && seconds->isNumber() && seconds->number > 0) e.seconds = seconds->number;
            else e.problem = "clips/index.json: " + v.path + "/seconds: expected a length above 0";
            index_[name] = std::move(e);
        }
    }

    Engine& engine_;
    std::unique_ptr<audio::Backend> backend_;
    std::vector<AudioRequest> requests_;
    bool indexRead_ = false, indexExists_ = false;
    std::string indexError_;
    std::map<std::string, ClipEntry> index_;
};

AudioSystem* AudioSystem::current = nullptr;

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace

// ---- AudioSource ----

void AudioSource::describe(Describe<AudioSource>& d) {
    d.field("clip", &AudioSource::clip_)
        .field("volume", &AudioSource::volume_)
        .field("loop", &AudioSource::loop_)
        .field("playOnAwake", &AudioSource::playOnAwake_)
        .op("play", &AudioSource::play)
        .op("stop", &AudioSource::stop)
        .op("setVolume", &AudioSource::setVolume);
}

// Gate for starting sounds. Having no audio system is passed over without a message; an inactive
// or disabled source is logged, with one flag shared by play() and playOneShot().
bool AudioSource::canPlay(const char* what) {
    if (!AudioSystem::current) return false;
    if (isActiveAndEnabled()) return true;
    // Once per source: a silent object is worth one line, not one per frame.
    if (!warned_) {
        warned_ = true;
        Log::line(std::string("audio: ") + what + " on the inactive or disabled source '" +
                  (object() ? object()->name() : "?") + "' is ignored");
    }
    return false;
}

void AudioSource::setClip(const AudioClip* clip) {
    if (clip == clip_) return;
    // Stops before clip_ changes, so the recorded stop names the old clip. The new clip is not
    // started, and setting the same clip again leaves the voice running.
    if (voice_ && AudioSystem::current && AudioSystem::current->backend().playing(voice_)) stop();
    clip_ = clip;
}

void AudioSource::setVolume(float volume) {
    volume_ = clamp01(volume);
    // Addressed by source id instead of voice_, because one-shots start under the same id and
    // their voice ids are not kept.
    if (AudioSystem::current) AudioSystem::current->backend().setSourceVolume(id(), volume_);
}

// Restarts from the beginning if the source already has a voice. The request is recorded before
// the clip is tested, so playing with no clip leaves an entry with an empty clip name and still
// ends the old voice.
void AudioSource::play() {
    if (!canPlay("play")) return;
    AudioSystem& sys = *AudioSystem::current;
    const float v = clamp01(volume_);
    sys.record(AudioRequest::Kind::Play, *this, clip_, v, loop_);
    if (voice_) sys.backend().stop(voice_);
    voice_ = 0;
    if (!clip_) return;
    audio::VoiceStart s;
    s.clip = clip_;
    s.source = id();
    s.sourceVolume = v;
    s.loop = loop_;
    voice_ = sys.backend().start(s);
    // Remembers how this voice was started, since loop_ may differ by the time stopLoop() asks.
    voiceLoops_ = loop_;
}

void AudioSource::stop() {
    if (!AudioSystem::current) return;
    AudioSystem& sys = *AudioSystem::current;
    sys.record(AudioRequest::Kind::Stop, *this, clip_, clamp01(volume_), loop_);
    if (voice_) sys.backend().stop(voice_);
    voice_ = 0;
}

// Leaves voice_ alone, so a one-shot does not cut the main sound, and stop() and isPlaying() do
// not cover it.
void AudioSource::playOneShot(const AudioClip* clip, float volumeScale) {
    if (!clip || !canPlay("a one-shot")) return;
    AudioSystem& sys = *AudioSystem::current;
    const float scale = clamp01(volumeScale);
    sys.record(AudioRequest::Kind::OneShot, *this, clip, clamp01(volume_) * scale, false);
    audio::VoiceStart s;
    s.clip = clip;
    s.source = id();
    s.sourceVolume = clamp01(volume_);
    // Scale and source volume go to the backend separately, while the record holds their product:
    // volume 0.5 with scale 0.5 is recorded as 0.25.
    s.scale = scale;
    s.oneShot = true;
    sys.backend().start(s);
}

bool AudioSource::isPlaying() const {
    // voice_ may still hold the id of a voice that ran out, so a nonzero id is not enough and the
    // backend is asked.
    return voice_ && AudioSystem::current && AudioSystem::current->backend().playing(voice_);
}

double AudioSource::time() const { return isPlaying() ? AudioSystem::current->backend().position(voice_) : 0.0; }

void AudioSource::stopLoop() {
    // A clip that ends by itself plays out; a loop would go on for ever.
    if (!voice_ || !voiceLoops_ || !isPlaying()) return;
    stop();
}

void AudioSource::onActiveChanged(bool active) {
    if (!active) return stopLoop();
    // Testing enabled() here keeps a disabled source from using up its one warning in canPlay().
    if (playOnAwake_ && clip_ && enabled()) play();
}

void AudioSource::onEnabledChanged() {
    if (!enabled()) return stopLoop();
    if (playOnAwake_ && clip_ && isActiveAndEnabled()) play();
}

// A loop left running would have no source to stop it; one-shots and clips that end by themselves
// play out.
void AudioSource::onDestroyed() { stopLoop(); }

// ---- Audio ----

namespace Audio {
bool deviceOpen() { return AudioSystem::current && AudioSystem::current->backend().deviceOpen(); }

std::vector<AudioVoice> voices() {
    return AudioSystem::current ? AudioSystem::current->backend().voices() : std::vector<AudioVoice>{};
}

// With a system installed this is the live list, so later requests and clearRequests() change what
// the caller sees.
const std::vector<AudioRequest>& requests() {
    static const std::vector<AudioRequest> none;
    return AudioSystem::current ? AudioSystem::current->requests() : none;
}

void clearRequests() {
    if (AudioSystem::current) AudioSystem::current->requests().clear();
}
}  // namespace Audio

// Counts from 1, which leaves 0 free to mean "no voice" in the sources. The counter is not reset
// when a backend is replaced, so a stale id does not match one handed out later.
audio::VoiceId audio::newVoiceId() {
    static VoiceId next = 0;
    return ++next;
}

// Looks at the first bytes and decodes nothing. A WAV needs all 12: "RIFF", four size bytes that
// are skipped, then "WAVE". An OGG needs the first 4, so a shorter read can still pass.
bool audio::checkSoundFile(const std::string& path, std::string& error) {
    std::string head, why;
    if (!data::readFileHead(path, 12, head, &why)) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    const size_t got = head.size();
    bool wav = got == 12 && head.compare(0, 4, "RIFF") == 0 && head.compare(8, 4, "WAVE") == 0;
    bool ogg = got >= 4 && head.compare(0, 4, "OggS") == 0;
    if (wav || ogg) return true;
    error = path + " is neither a WAV nor an OGG file";
    return false;
}

// ---- Installation ----

void registerAudioTypes(Registry& registry) { registry.add<AudioSource>("AudioSource"); }

// Checking data comes before headless, so a run with both options still tries to decode. Each
// branch may leave the backend null, and the silent one then takes its place, so the system has a
// backend in every case.
void installAudio(Engine& engine, const AppOptions& options) {
    if (AudioSystem* old = AudioSystem::current) {
        // One engine at a time: a system left over from an engine that is gone
        // is dropped without touching that engine.
        if (&old->engine() == &engine) removeAudio(engine);
        else {
            AudioSystem::current = nullptr;
            delete old;
        }
    }
    std::unique_ptr<audio::Backend> backend;
    if (options.checkData) {
        // Every clip is decoded whole, so that one the check passes also plays.
        std::string why;
        backend = audio::makeDecodingBackend(why);
        if (!backend) Log::line("audio: the clips cannot be decoded here (" + why + "); only their kind is checked");
    } else if (options.headless) {
        Log::line(options.keepSoundRequests ? "audio: headless, so sounds are recorded and not played"
                                            : "audio: headless, so sounds are not played");
    } else {
        std::string why;
        backend = audio::makeMixerBackend(why);
        if (!backend) Log::line("audio: no sound device (" + why + "); the game runs silently");
    }
    if (!backend) backend = audio::makeSilentBackend(engine);
    auto* sys = new AudioSystem(engine, std::move(backend));
    sys->keepRequests = options.keepSoundRequests;
    AudioSystem::current = sys;
    engine.addSystem(sys);
    engine.assets().registerKind<AudioClip>(
        [sys](const std::string& name, std::string& error) { return sys->loadClip(name, error); },
        [sys] { return sys->clipNames(); });
}

// Does nothing when the installed system belongs to another engine. The engine lets go of the
// system and the loader that captured it is replaced before the delete, so neither keeps a
// dangling pointer. Registering the kind again leaves the clips already loaded in the library.
void removeAudio(Engine& engine) {
    AudioSystem* sys = AudioSystem::current;
    if (!sys || &sys->engine() != &engine) return;
    engine.removeSystem(sys);
    // Clips keep no pointer into the backend, so they may outlive it in the asset library.
    engine.assets().registerKind<AudioClip>([](const std::string&, std::string& error) -> std::unique_ptr<AudioClip> {
        error = "audio is not installed";
        return nullptr;
    });
    AudioSystem::current = nullptr;
    delete sys;
}

}  // namespace rd
