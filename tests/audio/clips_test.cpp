// Checks the clips the build synthesized against their recipes (present, as long
// as asked, audible, not clipping, music looping cleanly, slot tables complete),
// and that the synthesizer refuses recipes that would make a broken clip.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vorbis/vorbisfile.h>

#include "audio/sound_slots.h"

#ifndef RUNDOWN_SYNTH_TOOL
#error "RUNDOWN_SYNTH_TOOL must name the rundown-synth binary"
#endif

namespace fs = std::filesystem;
using nlohmann::json;

// POSIX leaves this declaration to the program. runTool passes it on so that the synthesizer runs
// with the same environment as the test.
extern char** environ;

namespace {

// Recipes are read from the source tree and clips from the build's output, so the clips have to be
// built before the BuiltClips tests can pass.
const fs::path kRecipes = fs::path(RUNDOWN_SOURCE_DIR) / "assets" / "audio";
const fs::path kClips = fs::path(RUNDOWN_ASSETS_OUT) / "clips";
constexpr int kRate = 44100;

// Both readers fill this one layout, so the measuring functions below work alike on effects and
// music. Samples are indexed by channel first and then by frame, with full scale at 1.0.
struct Pcm {
    int channels = 0;
    long rate = 0;
    int bits = 0;  // 16 for WAV, 0 for decoded Vorbis
    std::vector<std::vector<float>> samples;
    // Takes the length of channel 0 for the whole clip, which holds because both readers give
    // every channel the same number of frames.
    std::size_t frames() const { return samples.empty() ? 0 : samples[0].size(); }
    // Divides by the clip's own rate, so it means something only after a reader has succeeded and
    // filled that in.
    double seconds() const { return static_cast<double>(frames()) / static_cast<double>(rate); }
};

// Assembles the bytes by hand, so the result depends on neither the host's byte order nor the
// pointer's alignment. The bytes 44 AC 00 00 give 0xAC44, which is 44100. The top byte is widened
// to unsigned before its shift because 0x80 or more, moved up 24 bits, would not fit a signed int.
std::uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Walks the RIFF chunks from just after the 12-byte file header, skipping those it does not know,
// and returns at the first data chunk. On failure it puts the reason in `error`, and the fixture
// keeps that to report later.
bool readWav(const fs::path& path, Pcm& pcm, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    for (std::size_t pos = 12; pos + 8 <= d.size();) {
        std::uint32_t size = le32(&d[pos + 4]);
        // Checked before the body is touched, so a chunk that claims more bytes than the file
        // holds is reported rather than read past the end.
        if (pos + 8 + size > d.size()) {
            error = "truncated chunk";
            return false;
        }
        const unsigned char* body = &d[pos + 8];
        if (std::memcmp(&d[pos], "fmt ", 4) == 0) {
            // Format tag 1 is plain integer PCM, the only encoding the sample loop below can
            // interpret.
            if (le16(body) != 1) {
                error = "not PCM";
                return false;
            }
            pcm.channels = le16(body + 2);
            pcm.rate = static_cast<long>(le32(body + 4));
            pcm.bits = le16(body + 14);
        } else if (std::memcmp(&d[pos], "data", 4) == 0) {
            // `bits` and `channels` are still 0 if no format chunk came first, so a data chunk
            // that precedes its format is refused here too. The check also keeps the division
            // below from dividing by zero.
            if (pcm.bits != 16 || pcm.channels <= 0) {
                error = "not 16-bit PCM";
                return false;
            }
            // A frame is one 2-byte sample for each channel: 4000 bytes of stereo make 4000 / (2 *
            // 2) = 1000 frames.
            std::size_t frames = size / (2u * static_cast<unsigned>(pcm.channels));
            pcm.samples.assign(static_cast<std::size_t>(pcm.channels), std::vector<float>(frames));
            for (std::size_t i = 0; i < frames; ++i)
                for (int c = 0; c < pcm.channels; ++c) {
                    auto v = static_cast<std::int16_t>(
                        le16(body + 2 * (i * static_cast<std::size_t>(pcm.channels) + static_cast<std::size_t>(c))));
                    // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
                    // The clipping test relies on this scale for its limit.
                    pcm.samples[static_cast<std::size_t>(c)][i] = static_cast<float>(v) / 32768.0F;
                }
            return true;
        }
        // RIFF chunks start on even offsets, so an odd-sized body is followed by a pad byte its
        // size leaves out. A 5-byte body moves the position on by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1u);
    }
    error = "no data chunk";
    return false;
}

// Decodes the whole stream to floats block by block. `bits` stays 0, since Vorbis has no sample
// width, and peaks may come out above 1.0 because the decoder does not clamp its float output.
bool readOgg(const fs::path& path, Pcm& pcm, std::string& error) {
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) {
        error = "not an Ogg Vorbis stream";
        return false;
    }
    vorbis_info* info = ov_info(&file, -1);
    pcm.channels = info->channels;
    pcm.rate = info->rate;
    pcm.samples.assign(static_cast<std::size_t>(pcm.channels), {});
    int section = 0;
    for (;;) {
        float** data = nullptr;
        // The count returned is in frames per channel: 0 is the end of the stream and a negative
        // value an error. `data` points into the decoder's own buffers, which the next read
        // reuses, so each block is copied out below.
        long got = ov_read_float(&file, &data, 4096, &section);
        if (got == 0) break;
        if (got < 0) {
            ov_clear(&file);
            error = "damaged stream";
            return false;
        }
        for (int c = 0; c < pcm.channels; ++c) {
            auto& ch = pcm.samples[static_cast<std::size_t>(c)];
            ch.insert(ch.end(), data[c], data[c] + got);
        }
    }
    ov_clear(&file);
    return true;
}

double peakOf(const Pcm& pcm) {
    double peak = 0.0;
    for (const auto& ch : pcm.samples)
        for (float x : ch) peak = std::max(peak, static_cast<double>(std::fabs(x)));
    return peak;
}

// Averages the power over all samples of all channels together, so a stereo clip is not counted as
// louder merely for having two channels.
double rmsOf(const Pcm& pcm) {
    double sum = 0.0;
    for (const auto& ch : pcm.samples)
        for (float x : ch) sum += static_cast<double>(x) * x;
    return std::sqrt(sum / static_cast<double>(pcm.frames() * pcm.samples.size()));
}

// RMS of the loudest 100 ms stretch (the whole clip when shorter).
double loudestWindowOf(const Pcm& pcm) {
    // Running sums of the power, averaged over the channels, let each window be measured with one
    // subtraction however long it is. The window is 4410 frames and moves on by 441, or 10 ms.
    // When the clip is shorter, the window shrinks to its length and only the start at 0 is
    // measured.
    const std::size_t n = pcm.frames();
    const std::size_t window = std::min<std::size_t>(n, kRate / 10);
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double p = 0.0;
        for (const auto& ch : pcm.samples) p += static_cast<double>(ch[i]) * ch[i];
        prefix[i + 1] = prefix[i] + p / static_cast<double>(pcm.samples.size());
    }
    double best = 0.0;
    for (std::size_t s = 0; s + window <= n; s += kRate / 100)
        best = std::max(best, (prefix[s + window] - prefix[s]) / static_cast<double>(window));
    return std::sqrt(best);
}

// The floor turns pure silence into -240 dB instead of minus infinity, so comparisons and
// differences stay finite. A gain of 0.5 gives about -6 dB.
double db(double gain) { return 20.0 * std::log10(std::max(gain, 1e-12)); }

json loadJson(const fs::path& path) {
    std::ifstream in(path);
    return json::parse(in);
}

struct Recipe {
    std::string name;  // "sfx/jump"
    std::string kind;  // "sfx" or "music"
    json body;
};

// A recipe's name is its folder and file stem, the same key the index uses. The list is sorted
// because directory iteration has no fixed order, and failures should come out in the same order
// on each machine.
std::vector<Recipe> allRecipes() {
    std::vector<Recipe> out;
    for (const char* kind : {"sfx", "music"}) {
        for (const auto& e : fs::directory_iterator(kRecipes / kind)) {
            if (e.path().extension() != ".json") continue;
            out.push_back({std::string(kind) + "/" + e.path().stem().string(), kind, loadJson(e.path())});
        }
    }
    std::sort(out.begin(), out.end(), [](const Recipe& a, const Recipe& b) { return a.name < b.name; });
    return out;
}

// Adds up the bars of each entry in the play order, so a pattern played twice counts twice. An
// entry is either a bare pattern name or an object that holds one. One bar of four beats at 120
// bpm lasts 1 * 4 * 60 / 120 = 2 seconds.
double musicSeconds(const json& m) {
    const double beatsPerBar = m.value("beatsPerBar", 4.0);
    double bars = 0.0;
    for (const json& e : m.at("order")) {
        std::string name = e.is_string() ? e.get<std::string>() : e.at("pattern").get<std::string>();
        bars += m.at("patterns").at(name).at("bars").get<double>();
    }
    return bars * beatsPerBar * 60.0 / m.at("bpm").get<double>();
}

double askedSeconds(const Recipe& r) {
    return r.kind == "sfx" ? r.body.at("seconds").get<double>() : musicSeconds(r.body);
}

class BuiltClips : public ::testing::Test {
protected:
    // Decoding the music takes a moment, so every clip is read once for the suite.
    static void SetUpTestSuite() {
        recipes_ = allRecipes();
        // A missing index becomes an empty object, so each recipe fails with a message that names
        // the index instead of the parser throwing on a file that cannot be opened.
        index_ = fs::exists(kClips / "index.json") ? loadJson(kClips / "index.json") : json::object();
        for (const Recipe& r : recipes_) {
            if (!index_.contains(r.name)) {
                // Problems are only recorded here. clipOf raises them inside whichever test asks
                // for the clip, so one bad clip does not keep the others from being checked.
                errors_[r.name] = "not in " + (kClips / "index.json").string();
                continue;
            }
            fs::path file = kClips / index_[r.name].at("file").get<std::string>();
            std::string error;
            Pcm pcm;
            bool ok = r.kind == "sfx" ? readWav(file, pcm, error) : readOgg(file, pcm, error);
            if (ok) decoded_[r.name] = std::move(pcm);
            else errors_[r.name] = file.string() + ": " + error;
        }
    }
    // Only the decoded samples are dropped, as they take up by far the most memory.
    static void TearDownTestSuite() { decoded_.clear(); }

    // The decoded clip of a recipe, or null after failing the test with the reason.
    static const Pcm* clipOf(const Recipe& r) {
        // Callers skip the recipe on null. A clip that is returned also proves that the index has
        // an entry for the recipe, so the tests can look it up without adding an empty one.
        auto it = decoded_.find(r.name);
        if (it != decoded_.end()) return &it->second;
        ADD_FAILURE() << r.name << ": " << errors_[r.name];
        return nullptr;
    }

    static std::vector<Recipe> recipes_;
    static json index_;
    static std::map<std::string, Pcm> decoded_;
    static std::map<std::string, std::string> errors_;
};

std::vector<Recipe> BuiltClips::recipes_;
json BuiltClips::index_;
std::map<std::string, Pcm> BuiltClips::decoded_;
std::map<std::string, std::string> BuiltClips::errors_;

TEST_F(BuiltClips, EveryRecipeHasAClipOfTheLengthItAsks) {
    ASSERT_FALSE(recipes_.empty()) << "no recipes under " << kRecipes.string();
    for (const Recipe& r : recipes_) {
        SCOPED_TRACE(r.name);
        const Pcm* clip = clipOf(r);
        if (clip == nullptr) continue;
        const Pcm& pcm = *clip;
        EXPECT_EQ(pcm.rate, kRate);
        if (r.kind == "sfx") {
            EXPECT_EQ(pcm.channels, 1);
            EXPECT_EQ(pcm.bits, 16);
            EXPECT_EQ(index_[r.name]["file"], r.name + ".wav");
        } else {
            EXPECT_EQ(index_[r.name]["file"], r.name + ".ogg");
        }
        EXPECT_EQ(index_[r.name]["kind"], r.kind);
        const double asked = askedSeconds(r);
        // Two milliseconds is about 88 frames at 44100 Hz, which leaves room for rounding to whole
        // frames but not for a lost or added beat. The index is held to the same length as the
        // audio itself.
        EXPECT_NEAR(pcm.seconds(), asked, 0.002);
        EXPECT_NEAR(index_[r.name]["seconds"].get<double>(), asked, 0.002);
    }
}

TEST_F(BuiltClips, NoClipIsSilentOrClips) {
    for (const Recipe& r : recipes_) {
        SCOPED_TRACE(r.name);
        const Pcm* clip = clipOf(r);
        if (clip == nullptr) continue;
        const Pcm& pcm = *clip;
        const double peak = peakOf(pcm);
        // The peak has to pass about 0.032 of full scale and the RMS about 0.0056. The second
        // limit catches a clip that is silent but for one stray spike.
        EXPECT_GT(db(peak), -30.0) << "nearly silent";
        EXPECT_GT(db(rmsOf(pcm)), -45.0) << "nearly silent";
        // 16-bit full scale is 32767/32768; anything that reaches it has clipped.
        EXPECT_LT(peak, r.kind == "sfx" ? 32767.0 / 32768.0 : 1.0);
    }
}

TEST_F(BuiltClips, EffectsPeakNearMinusThreeAndMusicSitsBelowThem) {
    // The extremes start out of range on the far side, so the first clip replaces them. If no clip
    // of a kind could be read, the comparisons at the end still hold, and clipOf has already
    // failed the test.
    double quietestEffect = 1e9, loudestEffect = -1e9, lowestEffectPeak = 1e9, highestMusicPeak = -1e9;
    for (const Recipe& r : recipes_) {
        SCOPED_TRACE(r.name);
        const Pcm* clip = clipOf(r);
        if (clip == nullptr) continue;
        const Pcm& pcm = *clip;
        const double peakDb = db(peakOf(pcm));
        if (r.kind == "sfx") {
            EXPECT_GE(peakDb, -7.0);
            EXPECT_LE(peakDb, -2.5);
            // Loudness is compared over the loudest 100 ms rather than the whole clip, so a long
            // tail does not make an effect count as quiet.
            const double loud = db(loudestWindowOf(pcm));
            quietestEffect = std::min(quietestEffect, loud);
            loudestEffect = std::max(loudestEffect, loud);
            lowestEffectPeak = std::min(lowestEffectPeak, peakDb);
        } else {
            EXPECT_GE(peakDb, -12.0);
            EXPECT_LE(peakDb, -7.0);
            highestMusicPeak = std::max(highestMusicPeak, peakDb);
        }
    }
    // The two ranges above meet at -7 dB, so this strict comparison is what keeps every music peak
    // below every effect peak.
    EXPECT_LT(highestMusicPeak, lowestEffectPeak);
    EXPECT_LE(loudestEffect - quietestEffect, 9.0) << "effects differ too much in loudness";
}

TEST_F(BuiltClips, MusicIsUpbeatLongEnoughAndLoopsWithoutAClick) {
    int tracks = 0;
    for (const Recipe& r : recipes_) {
        if (r.kind != "music") continue;
        SCOPED_TRACE(r.name);
        // Counted before the clip is fetched, so a track that fails to decode does not also upset
        // the count at the end.
        ++tracks;
        const double bpm = r.body.at("bpm").get<double>();
        EXPECT_GE(bpm, 120.0);
        EXPECT_LE(bpm, 150.0);
        EXPECT_GE(musicSeconds(r.body), 45.0);
        EXPECT_LE(musicSeconds(r.body), 90.0);
        std::set<std::string> roles;
        for (const auto& [name, instrument] : r.body.at("instruments").items())
            roles.insert(instrument.at("role").get<std::string>());
        // Comparing sets lets several instruments share a role, but a missing role or an unknown
        // one fails.
        EXPECT_EQ(roles, (std::set<std::string>{"bass", "drums", "lead", "pad"}));

        const Pcm* clip = clipOf(r);
        if (clip == nullptr) continue;
        const Pcm& pcm = *clip;
        const std::size_t n = pcm.frames();
        // More than a second of audio keeps the 882-frame stretches at both ends within the clip,
        // so the indexing below cannot run off it.
        ASSERT_GT(n, static_cast<std::size_t>(kRate));
        // The step from the last sample back to the first must look like the steps the
        // music takes around there (20 ms either side); lossy coding gets a little slack.
        double sumSquares = 0.0, jump = 0.0;
        for (const auto& ch : pcm.samples) {
            jump = std::max(jump, static_cast<double>(std::fabs(ch[0] - ch[n - 1])));
            for (std::size_t i = 1; i <= kRate / 50; ++i) {
                sumSquares += std::pow(ch[i] - ch[i - 1], 2) + std::pow(ch[n - i] - ch[n - i - 1], 2);
            }
        }
        // The RMS of the steps between neighbouring samples, taken over 882 steps at each end of
        // each channel. With a typical step of 0.01 the jump may reach 4 * 0.01 + 0.005 = 0.045;
        // the constant keeps the limit above zero for music that is near silent at the join.
        const double typical = std::sqrt(sumSquares / (2.0 * (kRate / 50) * static_cast<double>(pcm.samples.size())));
        EXPECT_LE(jump, 4.0 * typical + 0.005);
    }
    EXPECT_EQ(tracks, 4);
}

TEST_F(BuiltClips, EverySoundTheGameNamesIsFilledWithAClipOfTheRightKind) {
    // The players' templates hold the only tables; the game names slots in sound_slots.h.
    const fs::path templates = fs::path(RUNDOWN_SOURCE_DIR) / "assets" / "templates";
    // Returns a copy of the field, so the result outlives the parsed template. A template without
    // the component gives an empty array, which then fails the size checks.
    auto tableOf = [&](const char* file, const char* type, const char* field) {
        json t = loadJson(templates / file);
        for (const json& c : t["components"])
            if (c["type"] == type) return c[field];
        return json::array();
    };
    json soundEff = tableOf("effects_player.json", "AudioEff", "soundEff");
    json exploresion = tableOf("effects_player.json", "AudioEff", "exploresion");
    json music = tableOf("music_player.json", "AudioManager", "bgAudio");
    // Each slot the game names must lie inside its table. A slot of 5 needs at least six entries.
    for (const rundown::SoundSlot& s : rundown::sound::kAll) {
        const json& table = s.table == rundown::SoundTable::SoundEff ? soundEff : exploresion;
        ASSERT_LT(static_cast<std::size_t>(s.slot), table.size()) << "slot " << s.slot;
    }
    struct Table {
        const char* name;
        // A reference to one of the tables loaded above, which stay alive for the whole loop.
        const json& clips;
        std::size_t size;
        const char* kind;
    };
    for (const Table& t : {Table{"soundEff", soundEff, 5, "sfx"}, Table{"exploresion", exploresion, 10, "sfx"},
                           Table{"bgAudio", music, 4, "music"}}) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.clips.size(), t.size);
        std::set<std::string> distinct;
        for (const json& clip : t.clips) {
            std::string name = clip.get<std::string>();
            distinct.insert(name);
            // Has to stop the test here: looking up an absent name with [] would add an empty
            // entry to the index the whole suite shares.
            ASSERT_TRUE(index_.contains(name)) << name;
            EXPECT_EQ(index_[name]["kind"], t.kind) << name;
        }
        EXPECT_EQ(distinct.size(), t.clips.size()) << "a clip fills two slots of one table";
    }
}

// ---- The synthesizer itself, run on small recipes in a scratch folder. ----

struct ToolRun {
    // Stays -1 when the tool cannot be started, and is set to -1 when a signal ends it, so neither
    // can pass for a clean exit.
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the synthesizer and waits for it to end. Its output goes to files rather than pipes, so it
// can write any amount while the test only waits, and both files are read once it has finished.
ToolRun runTool(const std::vector<std::string>& args, const fs::path& scratch) {
    ToolRun run;
    const fs::path outFile = scratch / "tool.out";
    const fs::path errFile = scratch / "tool.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all = {RUNDOWN_SYNTH_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of `all`, so that vector must not change between here
    // and the spawn. The list has to end in a null pointer.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself rather than setting errno, so that value goes to
    // strerror.
    if (rc != 0) {
        run.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = slurp(outFile);
    run.err = slurp(errFile);
    return run;
}

class SynthTool : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name give each test a folder of its own, even when several
        // run at once. Anything left there under the same name is cleared first.
        scratch_ = fs::temp_directory_path() / ("rundown-synth-test-" + std::to_string(getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
    }
    void TearDown() override { fs::remove_all(scratch_); }

    fs::path write(const std::string& relative, const std::string& text) {
        fs::path p = scratch_ / "in" / relative;
        fs::create_directories(p.parent_path());
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the tool is started.
        std::ofstream(p) << text;
        return p;
    }

    ToolRun render() {
        return runTool({"--in", (scratch_ / "in").string(), "--out", (scratch_ / "out").string()}, scratch_);
    }

    fs::path scratch_;
};

// A one-bar song around a single lane; `lane` is the instrument's pattern line.
std::string song(const std::string& instrument, const std::string& lane, const std::string& extra = "") {
    // `instrument` is pasted in as raw JSON, while `lane` goes inside quotes. `extra` lands in
    // front of another key, so it must end with its own comma, as "gainDb": 18, does. With one bar
    // at 120 bpm the song lasts 2 seconds.
    return R"({ "bpm": 120, )" + extra + R"( "instruments": { "x": )" + instrument +
           R"( }, "patterns": { "a": { "bars": 1, "x": ")" + lane + R"(" } }, "order": ["a"] })";
}

TEST_F(SynthTool, RefusesBrokenRecipesNamingFileAndProblem) {
    // Four entries at this step fill the one-bar pattern, as in the rests and loudness cases; the
    // last case gives three to fall short.
    const std::string tone = R"({ "role": "lead", "wave": "triangle", "step": 1 })";
    struct Case {
        const char* what;
        const char* file;
        std::string recipe;
        const char* problem;  // must appear in the message
    };
    const std::vector<Case> cases = {
        {"an effect with no sound", "sfx/mute.json",
         R"({ "seconds": 0.2, "layers": [ { "wave": "square", "freq": 440, "gain": 0 } ] })", "silent"},
        {"an effect set too loud", "sfx/loud.json",
         R"({ "seconds": 0.2, "gainDb": 0, "layers": [ { "wave": "square", "freq": 440, "gain": 1.5 } ] })", "clips"},
        {"a song of rests", "music/rests.json", song(tone, "- - - -"), "silent"},
        {"a song set too loud", "music/loud.json", song(tone, "C4 . . .", R"("gainDb": 18,)"), "clips"},
        // Noise that starts at full level on the downbeat and then falls silent
        // steps hard from the quiet end back to the start.
        {"a song that clicks at its loop", "music/click.json",
         song(
             R"({ "role": "pad", "wave": "noise", "step": 1, "env": { "attack": 0, "decay": 0.05, "sustain": 0, "release": 0 } })",
             "C3 - - -"),
         "loops"},
        {"a misspelt parameter", "sfx/typo.json",
         R"({ "seconds": 0.2, "layers": [ { "wave": "square", "frequency": 440 } ] })", "frequency"},
        {"a lane that does not fill its pattern", "music/short.json", song(tone, "C4 . ."), "does not fill"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from empty folders, so the tool sees one recipe only and an index found
        // afterwards could only come from this run.
        fs::remove_all(scratch_ / "in");
        fs::remove_all(scratch_ / "out");
        fs::path recipe = write(c.file, c.recipe);
        ToolRun run = render();
        // A crash or a failed start would also give a nonzero code, so the message must name both
        // the recipe's path and the problem to count as a refusal.
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.err.find(recipe.string()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.problem), std::string::npos) << run.err;
        // A refused recipe must leave no index behind, or the output would look like a finished
        // build.
        EXPECT_FALSE(fs::exists(scratch_ / "out" / "index.json"));
    }
}

TEST_F(SynthTool, RendersTheSameBytesEveryTimeAndIndexesThem) {
    // Noise is the wave most likely to differ between runs, so it is the one that shows whether
    // the generator starts from a fixed seed.
    write("sfx/hiss.json", R"({ "seconds": 0.3, "layers": [ { "wave": "noise", "freq": 3000, "freqEnd": 300 } ] })");
    write("music/tiny.json", song(R"({ "role": "drums", "voice": "hat" })", "x.x.x.x.x.x.x.x."));
    ToolRun first = render();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Kept in memory because the second render writes to the same paths.
    const std::string wav = slurp(scratch_ / "out" / "sfx" / "hiss.wav");
    const std::string ogg = slurp(scratch_ / "out" / "music" / "tiny.ogg");
    json index = loadJson(scratch_ / "out" / "index.json");
    EXPECT_EQ(index["sfx/hiss"]["file"], "sfx/hiss.wav");
    EXPECT_EQ(index["sfx/hiss"]["kind"], "sfx");
    EXPECT_NEAR(index["sfx/hiss"]["seconds"].get<double>(), 0.3, 1e-6);
    EXPECT_EQ(index["music/tiny"]["file"], "music/tiny.ogg");
    EXPECT_EQ(index["music/tiny"]["kind"], "music");
    EXPECT_NEAR(index["music/tiny"]["seconds"].get<double>(), 2.0, 1e-6);

    ToolRun second = render();
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // Compared with == inside EXPECT_TRUE so that a mismatch prints the short message and not the
    // binary contents of both files.
    EXPECT_TRUE(slurp(scratch_ / "out" / "sfx" / "hiss.wav") == wav) << "noise is not seeded";
    EXPECT_TRUE(slurp(scratch_ / "out" / "music" / "tiny.ogg") == ogg) << "music differs between runs";

    // The tool's own check mode must accept the files it has just rendered, one of each format.
    ToolRun check = runTool({"--check", (scratch_ / "out" / "sfx" / "hiss.wav").string(),
                             (scratch_ / "out" / "music" / "tiny.ogg").string()},
                            scratch_);
    EXPECT_EQ(check.exitCode, 0) << check.err;
}

}  // namespace
