// rundown-synth: turns the sound recipes under assets/audio into the clips the
// game plays (WAV effects, Ogg music) plus an index of them, refusing any clip
// that is silent, clips, or clicks at its loop seam.
//
//   rundown-synth --in <assets/audio> --out <dir>
//   rundown-synth --check <clip>...

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "clip.hpp"
#include "clip_io.hpp"
#include "music.hpp"
#include "recipe_json.hpp"
#include "sfx.hpp"
#include "synth_dsp.hpp"

namespace fs = std::filesystem;

namespace {

// Effects sit near -3 dBFS peak; the loudness cap pulls dense, bright effects down
// to the level of the sparse ones so no effect jumps out. Music sits well under.
constexpr synth::LevelTarget kEffectLevel{-3.0, -11.0, true};
constexpr synth::LevelTarget kMusicLevel{-9.0, -20.0, false};
constexpr float kMusicQuality = 0.3F;

// Depends on nothing but the bytes of the name, with the multiplication wrapping at 64 bits. A
// recipe therefore gets the same dither seed, or the same Ogg stream serial, on every run.
std::uint64_t nameHash(const std::string& s) {
    std::uint64_t h = 1469598103934665603ULL;  // FNV-1a
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

// What runRender keeps of a finished clip once its samples are gone. The file is relative to the
// output folder; the two dB figures are only printed, while the rest goes into the index.
struct Rendered {
    std::string name;
    std::string file;
    std::string kind;
    double seconds;
    double peakDb;
    double loudDb;
};

std::string fixed(double v, int digits) {
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(digits);
    s << v;
    return s.str();
}

// The messages name no file because runRender puts the path in front when it reports them.
// Unreadable and malformed files both become RecipeError, so one catch covers them.
nlohmann::json loadJson(const fs::path& path) {
    std::ifstream in(path);
    if (!in) throw synth::RecipeError("cannot be read");
    try {
        return nlohmann::json::parse(in);
    } catch (const nlohmann::json::parse_error& e) {
        throw synth::RecipeError(std::string("is not valid JSON: ") + e.what());
    }
}

// Carries one recipe from JSON to a clip on disk. Parsing, rendering, levelling and, for music,
// the seam check all come before the write, so a refused recipe writes nothing. Any kind other
// than "sfx" is treated as music, which is why the caller filters kinds first.
Rendered renderRecipe(const fs::path& recipePath, const std::string& name, const std::string& kind,
                      const fs::path& outDir) {
    nlohmann::json json = loadJson(recipePath);
    Rendered r{name, "", kind, 0.0, 0.0, 0.0};
    synth::Clip clip;
    if (kind == "sfx") {
        synth::EffectRecipe recipe = synth::parseEffect(json);
        clip = synth::renderEffect(recipe);
        synth::setLevel(clip, kEffectLevel, recipe.gainDb);
        // Comes after levelling, which it cannot upset: the fade only lowers samples, so the peak
        // stays under the limit. At 44100 Hz it covers the last 176 frames.
        synth::fadeOutEnd(clip, 0.004);
        r.file = name + ".wav";
        synth::writeWav((outDir / r.file).string(), clip, nameHash(name));
    } else {
        synth::MusicRecipe recipe = synth::parseMusic(json);
        clip = synth::renderMusic(recipe);
        synth::setLevel(clip, kMusicLevel, recipe.gainDb);
        // Checked at the final level, because the small allowance in checkSeam is absolute and
        // does not scale with the clip. Music gets no end fade, since its last sample has to lead
        // into the first.
        synth::SeamReport seam = synth::checkSeam(clip);
        if (!seam.clean)
            throw synth::RecipeError("clicks where it loops: the last-to-first sample step is " + fixed(seam.jump, 4) +
                                     ", the music's own steps there are typically " + fixed(seam.neighbourhood, 4) +
                                     " (a note starting on a step at the top of the song?)");
        r.file = name + ".ogg";
        // The serial keeps just the low 32 bits of the hash.
        synth::writeOgg((outDir / r.file).string(), clip, kMusicQuality, static_cast<std::uint32_t>(nameHash(name)));
    }
    // Measured again because the gain and the fade have changed the samples since setLevel looked
    // at them.
    synth::LevelStats stats = synth::measure(clip);
    r.seconds = clip.seconds();
    r.peakDb = synth::gainToDb(stats.peak);
    // Reports the same kind of loudness that the level target for this clip was compared with.
    r.loudDb = synth::gainToDb(kind == "sfx" ? stats.loudestWindow : stats.meanLoudness);
    return r;
}

// Clip names the game uses in its own data must all exist.
void checkSlots(const fs::path& slotsPath, const std::set<std::string>& names) {
    nlohmann::json slots = loadJson(slotsPath);
    if (!slots.is_object()) throw synth::RecipeError("must be an object of slot tables");
    for (auto it = slots.begin(); it != slots.end(); ++it) {
        // This key is exempt from the list rule, so it may hold plain text.
        if (it.key() == "about") continue;
        if (!it.value().is_array()) throw synth::RecipeError(it.key() + ": must be a list of clip names");
        for (std::size_t i = 0; i < it.value().size(); ++i) {
            const auto& v = it.value()[i];
            std::string where = it.key() + "[" + std::to_string(i) + "]";
            if (!v.is_string()) throw synth::RecipeError(where + ": must be a clip name");
            if (names.count(v.get<std::string>()) == 0)
                throw synth::RecipeError(where + ": no recipe makes a clip named '" + v.get<std::string>() + "'");
        }
    }
}

// Removes the old index, renders every recipe, checks the slot tables, and writes a new index only
// if nothing failed. The index is thus the mark of a complete run, and a failed one can leave new
// clips behind without it. Returns 0 on success and 1 otherwise.
int runRender(const fs::path& inDir, const fs::path& outDir) {
    if (!fs::is_directory(inDir)) {
        std::cerr << "rundown-synth: " << inDir.string() << " is not a folder\n";
        return 1;
    }
    fs::create_directories(outDir);
    const fs::path indexPath = outDir / "index.json";
    // The old index goes first: after a failed run the build must not find one and
    // believe the clips are up to date.
    std::set<std::string> previousFiles;
    if (fs::exists(indexPath)) {
        // An old index that cannot be read or parsed is not an error; the run merely has no list
        // of earlier files to clean up.
        try {
            nlohmann::json old = loadJson(indexPath);
            for (auto it = old.begin(); it != old.end(); ++it)
                if (it.value().is_object() && it.value().contains("file") && it.value()["file"].is_string())
                    previousFiles.insert(it.value()["file"].get<std::string>());
        } catch (const synth::RecipeError&) {
        }
        fs::remove(indexPath);
    }

    std::vector<fs::path> recipes;
    for (const auto& entry : fs::recursive_directory_iterator(inDir)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        // A recipe needs at least one folder above it within the input: sfx/zap.json counts,
        // slots.json at the top does not.
        fs::path rel = fs::relative(entry.path(), inDir);
        if (rel.has_parent_path()) recipes.push_back(entry.path());  // top-level files describe the set
    }
    // Directory iteration has no set order; sorting keeps the messages and the printed list the
    // same from run to run.
    std::sort(recipes.begin(), recipes.end());

    int failures = 0;
    std::vector<Rendered> done;
    for (const fs::path& path : recipes) {
        fs::path rel = fs::relative(path, inDir);
        // For sfx/ui/click.json the kind is "sfx" and the name "sfx/ui/click", which makes the
        // output file sfx/ui/click.wav. The name uses forward slashes on every platform, so slot
        // tables can match it.
        std::string kind = rel.begin()->string();
        std::string name = rel.parent_path().generic_string() + "/" + rel.stem().string();
        // Caught per recipe, so that a single run reports every broken one instead of stopping at
        // the first.
        try {
            if (kind != "sfx" && kind != "music")
                throw synth::RecipeError("sits in '" + kind + "/', recipes belong in sfx/ or music/");
            done.push_back(renderRecipe(path, name, kind, outDir));
        } catch (const std::exception& e) {
            std::cerr << "rundown-synth: " << path.string() << ": " << e.what() << "\n";
            ++failures;
        }
    }
    if (recipes.empty()) {
        std::cerr << "rundown-synth: " << inDir.string() << " holds no recipes\n";
        return 1;
    }
    // Only clips that rendered are listed, so a slot naming a failed recipe is reported as a
    // problem of its own.
    std::set<std::string> names;
    for (const Rendered& r : done) names.insert(r.name);
    const fs::path slotsPath = inDir / "slots.json";
    if (fs::exists(slotsPath)) {
        try {
            checkSlots(slotsPath, names);
        } catch (const std::exception& e) {
            std::cerr << "rundown-synth: " << slotsPath.string() << ": " << e.what() << "\n";
            ++failures;
        }
    }
    if (failures > 0) {
        std::cerr << "rundown-synth: " << failures << " problem" << (failures == 1 ? "" : "s")
                  << ", no index written\n";
        return 1;
    }

    nlohmann::json index = nlohmann::json::object();
    for (const Rendered& r : done) {
        // Rounds the length to whole microseconds: 1234 frames last 0.0279818... s and are stored
        // as 0.027982.
        index[r.name] = {{"file", r.file}, {"seconds", std::round(r.seconds * 1e6) / 1e6}, {"kind", r.kind}};
        // What is left after this loop are files of the previous index that no present recipe
        // makes.
        previousFiles.erase(r.file);
        // Pads names to 20 columns, with one space after longer ones.
        std::cout << "  " << r.name << std::string(r.name.size() < 20 ? 20 - r.name.size() : 1, ' ')
                  << fixed(r.seconds, 3) << " s  peak " << fixed(r.peakDb, 1) << " dBFS  loudness "
                  << fixed(r.loudDb, 1) << " dB\n";
    }
    // Clips whose recipe was removed would otherwise linger in the build.
    for (const std::string& stale : previousFiles) {
        // Only clips this tool could have written, and only inside the output folder.
        fs::path rel(stale);
        // Compares whole path components, so "../x.wav" is refused while "sfx/a..b.wav" passes.
        bool inside = rel.is_relative() && std::find(rel.begin(), rel.end(), fs::path("..")) == rel.end();
        bool clipFile = rel.extension() == ".wav" || rel.extension() == ".ogg";
        if (inside && clipFile && fs::is_regular_file(outDir / rel)) fs::remove(outDir / rel);
    }
    // Written under another name and renamed, so index.json never appears half finished.
    std::string temp = indexPath.string() + ".part";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << index.dump(2) << "\n";
        if (!out) {
            std::cerr << "rundown-synth: cannot write " << temp << "\n";
            return 1;
        }
    }
    fs::rename(temp, indexPath);
    // The game reads the slot tables next to the clips they name.
    if (fs::exists(slotsPath)) fs::copy_file(slotsPath, outDir / "slots.json", fs::copy_options::overwrite_existing);
    std::cout << "rundown-synth: " << done.size() << " clips in " << outDir.string() << "\n";
    return 0;
}

// Reports on each file in turn and carries on after a bad one; the result is 1 if any failed. The
// figures are printed before the tests, so a rejected clip still shows its levels.
int runCheck(const std::vector<std::string>& files) {
    int failures = 0;
    for (const std::string& file : files) {
        try {
            // Only the exact extension ".ogg" selects the Vorbis reader; every other name is read
            // as WAV.
            bool ogg = fs::path(file).extension() == ".ogg";
            synth::Clip clip = ogg ? synth::readOgg(file) : synth::readWav(file);
            synth::LevelStats stats = measure(clip);
            std::cout << file << ": " << fixed(clip.seconds(), 3) << " s, " << clip.channels.size() << " ch, peak "
                      << fixed(synth::gainToDb(stats.peak), 2) << " dBFS, rms " << fixed(synth::gainToDb(stats.rms), 1)
                      << " dBFS\n";
            // The same floor that setLevel applies. A clip without frames has a peak of 0 and
            // stops here too.
            if (stats.peak < synth::dbToGain(-60.0)) throw synth::RecipeError("is silent");
            // 16-bit full scale is 32767/32768; decoded Vorbis can reach 1.0.
            if (stats.peak >= (ogg ? 1.0 : 32767.0 / 32768.0)) throw synth::RecipeError("clips");
            if (ogg) {
                // The report's own clean flag goes unused because it allows less: with typical
                // steps of 0.01 it permits a jump of 0.041, this test 0.045.
                synth::SeamReport seam = synth::checkSeam(clip);
                // Lossy coding blurs single samples a little, hence the extra allowance.
                if (seam.jump > 4.0 * seam.neighbourhood + 0.005)
                    throw synth::RecipeError("clicks where it loops (step " + fixed(seam.jump, 4) + ")");
            }
        } catch (const std::exception& e) {
            std::cerr << "rundown-synth: " << file << ": " << e.what() << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

// Returns 2, which lets a calling script tell a wrong command line from a failed run, which gives
// 1.
int usage() {
    std::cerr << "usage: rundown-synth --in <audio recipes folder> --out <clips folder>\n"
                 "       rundown-synth --check <clip.wav|clip.ogg>...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--check") {
        if (args.size() < 2) return usage();
        return runCheck(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    std::optional<std::string> in, out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option in last place has no value and falls through to the usage text. If one is
        // given twice, the later value wins.
        if ((args[i] == "--in" || args[i] == "--out") && i + 1 < args.size()) {
            (args[i] == "--in" ? in : out) = args[i + 1];
            ++i;
        } else {
            return usage();
        }
    }
    if (!in || !out) return usage();
    // Catches what the handlers inside runRender do not, such as a filesystem error while creating
    // folders or renaming the index.
    try {
        return runRender(*in, *out);
    } catch (const std::exception& e) {
        std::cerr << "rundown-synth: " << e.what() << "\n";
        return 1;
    }
}
