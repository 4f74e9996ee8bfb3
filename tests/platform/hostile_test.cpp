// Hostile input: broken store files, broken game data, a hostile command line,
// signals and store values at the ends of their range. Each ends in a clear
// message, with the game refusing to start (data, options) or starting on its
// best good save (store); never a crash, a hang or a lost backup.
//
// The tests that run the program take it from RUNDOWN_TEST_GAME_BIN when that
// is set: `make test` runs them again on the sanitizer build of the soak.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL2/SDL_ttf.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <fstream>
#include <optional>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>

#include "frontend/exchange.h"
#include "platform/camera.h"
#include "frontend/menu.h"
#include "frontend/shop.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "run/hud.h"
#include "run/keys.h"
#include "support/harness.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using rd::SettingsStore;
using rdtest::TempDir;

namespace {

std::string gameBin() {
    const char* other = std::getenv("RUNDOWN_TEST_GAME_BIN");
    return other && *other ? other : RUNDOWN_GAME_BIN;
}

bool sanitizerSpoke(const std::string& output) {
    return output.find("runtime error:") != std::string::npos || output.find("Sanitizer") != std::string::npos;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A line holding every one of the fragments.
bool hasLineWith(const std::string& output, const std::vector<std::string>& fragments) {
    for (const auto& line : linesOf(output)) {
        bool all = true;
        for (const auto& f : fragments) all = all && line.find(f) != std::string::npos;
        if (all) return true;
    }
    return false;
}

// A number printed by --print-state, from the run's counters or the store's
// values (0 for a key not there, as the store reads it).
int printedValue(const std::string& output, const std::string& key, const char* section = "\"store\":") {
    std::smatch m;
    std::regex re("\"" + key + "\": (-?[0-9]+)");
    size_t at = output.find(section);
    std::string tail = at == std::string::npos ? std::string() : output.substr(at);
    return std::regex_search(tail, m, re) ? std::stoi(m[1]) : 0;
}

std::string storeText(int coins) {
    return SettingsStore::serialise({{"coinAchived", coins}, {"highScore", coins * 10}}, {});
}

// A store file's text around a body the game would never write, with the
// checksum it needs to get as far as the lines.
std::string withChecksum(const std::string& body) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : body) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08x", ~crc);
    return body + "end " + sum + "\n";
}

// The values of a store file, or none when it does not read.
std::optional<int> coinsIn(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::map<std::string, int> ints;
    std::map<std::string, std::string> texts;
    std::string why;
    if (!in || !SettingsStore::parse(text.str(), ints, texts, why)) return std::nullopt;
    return ints["coinAchived"];
}

}  // namespace

// ---- The store's files ----

// Each broken main file (or backup) under a good backup (or main file): the
// game starts on the best good save, says so in one line of its log, keeps
// what it could not read under a new name, and leaves a good backup behind.
TEST(HostileStore, EveryBrokenFileStartsTheGameOnTheBestGoodSaveAndKeepsWhatItHeld) {
    const std::string good = storeText(9), backup = storeText(5);
    std::string wrongSum = good;
    wrongSum.replace(wrongSum.find("coinAchived 9"), 13, "coinAchived 8");
    std::string randomBytes(300, '\0');
    std::mt19937 rng(17);
    for (char& c : randomBytes) c = static_cast<char>(rng());

    enum class Kind { Text, Missing, Folder, Fifo, DevZero };
    struct File {
        Kind kind;
        std::string text;
    };
    struct Case {
        const char* what;
        File main, bak;
        int coins;  // what the game starts on
        int setAside;  // files moved out of the way
    };
    const File goodBackup{Kind::Text, backup}, noFile{Kind::Missing, ""};
    auto lines = [](const std::string& coinLine) {
        return File{Kind::Text, withChecksum("rundown-settings 1\n" + coinLine + "\ni highScore 90\n")};
    };
    const std::vector<Case> cases = {
        {"empty", {Kind::Text, ""}, goodBackup, 5, 1},
        {"cut after 1 byte", {Kind::Text, good.substr(0, 1)}, goodBackup, 5, 1},
        {"cut inside the header", {Kind::Text, good.substr(0, 10)}, goodBackup, 5, 1},
        {"cut in half", {Kind::Text, good.substr(0, good.size() / 2)}, goodBackup, 5, 1},
        {"cut inside the checksum", {Kind::Text, good.substr(0, good.size() - 3)}, goodBackup, 5, 1},
        {"random bytes", {Kind::Text, randomBytes}, goodBackup, 5, 1},
        {"wrong checksum", {Kind::Text, wrongSum}, goodBackup, 5, 1},
        {"a folder", {Kind::Folder, ""}, goodBackup, 5, 1},
        {"a pipe", {Kind::Fifo, ""}, goodBackup, 5, 1},
        {"a link to /dev/zero", {Kind::DevZero, ""}, goodBackup, 5, 1},
        {"a key twice", lines("i coinAchived 9\ni coinAchived 8"), goodBackup, 5, 1},
        {"a number with a plus sign", lines("i coinAchived +9"), goodBackup, 5, 1},
        {"a number after a space", lines("i coinAchived  9"), goodBackup, 5, 1},
        {"a number with a zero byte and more after it", lines(std::string("i coinAchived 9\0junk", 20)), goodBackup, 5, 1},
        {"a number past 32 bits", lines("i coinAchived 2147483648"), goodBackup, 5, 1},
        {"missing, with a corrupt backup", noFile, {Kind::Text, backup.substr(0, 25)}, 0, 1},
        {"missing, with a backup that is a folder", noFile, {Kind::Folder, ""}, 0, 1},
        {"corrupt, with a corrupt backup", {Kind::Text, randomBytes}, {Kind::Text, wrongSum}, 0, 2},
        {"good, with a corrupt backup", {Kind::Text, good}, {Kind::Text, randomBytes}, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir data;
        auto make = [&](const char* name, const File& f) {
            const std::string path = data.file(name);
            switch (f.kind) {
                case Kind::Text: data.write(name, f.text); break;
                case Kind::Missing: break;
                case Kind::Folder: fs::create_directory(path); break;
                case Kind::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
                case Kind::DevZero: fs::create_symlink("/dev/zero", path); break;
            }
        };
        make(SettingsStore::kFileName, c.main);
        make(SettingsStore::kBackupName, c.bak);

        auto r = rdtest::runProgramWithin(60, gameBin(),
                                          {"--headless", "--frames", "2", "--print-state", "--assets",
                                           RUNDOWN_ASSETS_OUT, "--data-dir", data.path()});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_FALSE(sanitizerSpoke(r.output)) << r.output;
        EXPECT_EQ(printedValue(r.output, "coinAchived"), c.coins) << r.output;
        EXPECT_EQ(printedValue(r.output, "highScore"), c.coins * 10) << r.output;

        // One line of the log says what was wrong and what the game did.
        std::vector<std::string> said;
        for (const auto& line : linesOf(data.read("rundown.log")))
            if (line.rfind("Settings", 0) == 0 && line.rfind("Settings saved:", 0) != 0) said.push_back(line);
        ASSERT_EQ(said.size(), 1u) << data.read("rundown.log");
        EXPECT_NE(said[0].find("could not be read"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find(c.coins ? "started from" : "the defaults"), std::string::npos) << said[0];

        // Whatever could not be read is still there under its new name, as it was.
        int aside = 0;
        for (const auto& e : fs::directory_iterator(data.path())) {
            const std::string name = e.path().filename().string();
            if (name.find(".unreadable-") == std::string::npos) continue;
            ++aside;
            const File& was = name.rfind(SettingsStore::kFileName, 0) == 0 ? c.main : c.bak;
            if (was.kind == Kind::Text) EXPECT_EQ(data.read(name), was.text) << name;
            else EXPECT_FALSE(e.is_regular_file()) << name;
        }
        EXPECT_EQ(aside, c.setAside);
        // The save the game started on is on the disk, and is the backup too
        // when there was one to start from.
        EXPECT_EQ(coinsIn(data.file(SettingsStore::kFileName)), std::optional<int>(c.coins));
        if (c.coins) {
            EXPECT_EQ(coinsIn(data.file(SettingsStore::kBackupName)), std::optional<int>(c.coins));
        }
    }
}

// A folder that refuses every save (the temporary file's name is taken by a
// folder) says so once, counts the rest, and says when saving works again.
TEST(HostileStore, AFolderThatRefusesSavesIsReportedOnceAndItsRecoveryToo) {
    TempDir data;
    rd::LogCapture log;
    rd::Log::setEcho(false);
    {
        SettingsStore s;
        std::string msg;
        ASSERT_EQ(s.open(data.path(), msg), SettingsStore::OpenResult::Ok) << msg;
        fs::create_directory(data.file(std::string(SettingsStore::kFileName) + ".tmp"));
        for (int i = 0; i < 290; ++i) {
            s.setInt("coinAchived", i);
            EXPECT_FALSE(s.save());
        }
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("could not be saved"), std::string::npos) << log.lines()[0];
        fs::remove(data.file(std::string(SettingsStore::kFileName) + ".tmp"));
        EXPECT_TRUE(s.save());
        ASSERT_EQ(log.lines().size(), 2u);
        EXPECT_NE(log.lines()[1].find("after 290 failed saves"), std::string::npos) << log.lines()[1];

        fs::create_directory(data.file(std::string(SettingsStore::kFileName) + ".tmp"));
        s.save();
        s.save();
    }  // closed while failing: the count is the last word
    rd::Log::setEcho(true);
    ASSERT_EQ(log.lines().size(), 4u);
    EXPECT_NE(log.lines()[3].find("the last 2 saves failed"), std::string::npos) << log.lines()[3];
    EXPECT_EQ(coinsIn(data.file(SettingsStore::kFileName)), std::optional<int>(289));
}

// The store never writes a file larger than it reads back: a value that would
// take it past the limit is refused when it is set, keeps what it had, and
// says so once; everything stored before reads back at the next start.
TEST(HostileStore, AStoreNeverGrowsPastWhatItReadsBack) {
    TempDir data;
    rd::LogCapture log;
    rd::Log::setEcho(false);
    int stored = 0;
    {
        SettingsStore s;
        std::string msg;
        ASSERT_EQ(s.open(data.path(), msg), SettingsStore::OpenResult::Ok) << msg;
        ASSERT_TRUE(s.setInt("coinAchived", 12));
        // Texts ever shorter until not one byte more fits.
        for (size_t size : {100000, 1000, 10, 1})
            while (s.setString("t" + std::to_string(stored), std::string(size, 'x'))) ++stored;
        EXPECT_GT(stored, 40);
        ASSERT_TRUE(s.save());
        EXPECT_LE(fs::file_size(data.file(SettingsStore::kFileName)), SettingsStore::kMaxFileBytes);
        EXPECT_GT(fs::file_size(data.file(SettingsStore::kFileName)), SettingsStore::kMaxFileBytes - 16);
        // Refused, and kept as it was: a new key, and a text growing longer;
        // the log says so once a key.
        log.clear();
        EXPECT_FALSE(s.setInt("a key the store has no room for", 1));
        EXPECT_FALSE(s.setInt("a key the store has no room for", 2));
        EXPECT_FALSE(s.hasKey("a key the store has no room for"));
        EXPECT_FALSE(s.setString("t0", std::string(100100, 'y')));
        EXPECT_EQ(s.getString("t0"), std::string(100000, 'x'));
        // What does not grow the store is taken.
        EXPECT_TRUE(s.setInt("coinAchived", 34));
        EXPECT_TRUE(s.save());
    }
    rd::Log::setEcho(true);
    int said = 0;
    for (const auto& line : log.lines()) said += line.find("was not stored") != std::string::npos;
    EXPECT_EQ(said, 2);
    SettingsStore again;
    std::string msg;
    ASSERT_EQ(again.open(data.path(), msg), SettingsStore::OpenResult::Ok) << msg;
    EXPECT_EQ(again.getInt("coinAchived"), 34);
    EXPECT_EQ(again.textValues().size(), size_t(stored));
    EXPECT_EQ(again.getString("t0"), std::string(100000, 'x'));
}

// Whatever had the temporary file's name before a save (a link planted to a
// file elsewhere) is replaced, never written through.
TEST(HostileStore, ALinkPlantedAtTheTemporaryFileIsNeverFollowed) {
    TempDir data;
    data.write("outside.txt", "not the game's");
    SettingsStore s;
    std::string msg;
    ASSERT_EQ(s.open(data.file("store"), msg), SettingsStore::OpenResult::Ok) << msg;
    const std::string tmp = data.file("store/" + std::string(SettingsStore::kFileName) + ".tmp");
    fs::create_symlink(data.file("outside.txt"), tmp);
    s.setInt("coinAchived", 7);
    ASSERT_TRUE(s.save());
    EXPECT_EQ(data.read("outside.txt"), "not the game's");
    EXPECT_EQ(coinsIn(data.file("store/" + std::string(SettingsStore::kFileName))), std::optional<int>(7));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
}

// One game owns a data folder for its whole life, whatever becomes of the
// lock file meanwhile.
TEST(HostileStore, ASecondGameIsRefusedWhateverBecameOfTheLockFile) {
    const std::vector<std::pair<const char*, std::function<void(const TempDir&)>>> cases = {
        {"as it was", [](const TempDir&) {}},
        {"deleted", [](const TempDir& d) { fs::remove(d.file(SettingsStore::kLockName)); }},
        {"replaced by another file",
         [](const TempDir& d) {
             d.write("other.lock", "");
             fs::rename(d.file("other.lock"), d.file(SettingsStore::kLockName));
         }},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        TempDir data;
        SettingsStore first, second;
        std::string msg;
        ASSERT_EQ(first.open(data.path(), msg), SettingsStore::OpenResult::Ok) << msg;
        change(data);
        EXPECT_EQ(second.open(data.path(), msg), SettingsStore::OpenResult::Locked);
        first.close();
        EXPECT_EQ(second.open(data.path(), msg), SettingsStore::OpenResult::Ok) << msg;
    }
}

// The log keeps what earlier runs wrote, and a log past its limit is moved
// to rundown.log.1, at the start and while the game runs.
TEST(HostileStore, TheLogAppendsAcrossRunsAndIsRotatedAtItsLimit) {
    TempDir data;
    const std::string path = data.file("rundown.log");
    rd::Log::setEcho(false);
    rd::Log::openFile(path, "run 1");
    rd::Log::line("first");
    rd::Log::openFile(path, "run 2");
    rd::Log::line("second");
    rd::Log::openFile({});
    EXPECT_EQ(data.read("rundown.log"), "run 1\nfirst\nrun 2\nsecond\n");

    data.write("rundown.log", std::string(rd::Log::kMaxFileBytes, 'x'));
    rd::Log::openFile(path, "run 3");
    EXPECT_EQ(data.read("rundown.log"), "run 3\n");
    EXPECT_EQ(fs::file_size(path + ".1"), size_t(rd::Log::kMaxFileBytes));
    const std::string line(999, 'y');
    for (long written = 6; written < rd::Log::kMaxFileBytes; written += 1000) rd::Log::line(line);
    rd::Log::line("after");
    rd::Log::openFile({});
    rd::Log::setEcho(true);
    EXPECT_EQ(data.read("rundown.log"), "after\n");
    EXPECT_EQ(data.read("rundown.log.1").rfind("run 3\n", 0), 0u);
}

// ---- Game data through --check-data ----

namespace {

// The built assets, each file a link to the original, so that a case changes
// only the files it breaks.
class MirroredAssets {
public:
    MirroredAssets() {
        for (auto it = fs::recursive_directory_iterator(RUNDOWN_ASSETS_OUT); it != fs::recursive_directory_iterator();
             ++it) {
            fs::path rel = fs::relative(it->path(), RUNDOWN_ASSETS_OUT);
            if (*rel.begin() == "atlas" && rel.filename() == "cache") {
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_directory()) fs::create_directories(dir_.file(rel.string()));
            else fs::create_symlink(it->path(), dir_.file(rel.string()));
        }
    }
    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& rel) const { return dir_.file(rel); }
    void text(const std::string& rel, const std::string& t) const {
        fs::remove(file(rel));
        dir_.write(rel, t);
    }
    void folder(const std::string& rel) const {
        fs::remove(file(rel));
        fs::create_directory(file(rel));
    }
    void fifo(const std::string& rel) const {
        fs::remove(file(rel));
        mkfifo(file(rel).c_str(), 0644);
    }
    void link(const std::string& rel, const std::string& to) const {
        fs::remove(file(rel));
        fs::create_symlink(to, file(rel));
    }
    void remove(const std::string& rel) const { fs::remove(file(rel)); }
    void json(const std::string& rel, const std::function<void(nlohmann::json&)>& change) const {
        nlohmann::json j = nlohmann::json::parse(dir_.read(rel));
        change(j);
        text(rel, j.dump());
    }

private:
    TempDir dir_;
};

// Every component of a type anywhere in a scene's or template's objects.
void forEachComponent(nlohmann::json& j, const std::string& type, const std::function<void(nlohmann::json&)>& fn) {
    if (j.is_object() && j.value("type", "") == type) fn(j);
    if (j.is_object() || j.is_array())
        for (auto& item : j) forEachComponent(item, type, fn);
}

// The position of the first component of a type in an object's list.
size_t componentIndex(const nlohmann::json& object, const std::string& type) {
    const auto& list = object.at("components");
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].at("type") == type) return i;
    ADD_FAILURE() << "no " << type;
    return 0;
}

}  // namespace

TEST(HostileData, EveryBrokenFileOrValueFailsTheCheckNamingItsFileAndPath) {
    using J = nlohmann::json;
    // A component's field in a template: sets it, and returns the JSON path the check should name.
    auto field = [](const std::string& tmpl, const std::string& type, const std::string& key, J value) {
        return [=](const MirroredAssets& a, std::string& where) {
            a.json("templates/" + tmpl + ".json", [&](J& j) {
                size_t i = componentIndex(j, type);
                j["components"][i][key] = value;
                where = "templates/" + tmpl + ".json: /components/" + std::to_string(i) + (key.empty() ? "" : "/" + key);
            });
        };
    };
    auto whole = [](const std::string& tmpl, const std::string& type, const std::string& key, J value) {
        return [=](const MirroredAssets& a, std::string& where) {
            a.json("templates/" + tmpl + ".json", [&](J& j) {
                size_t i = componentIndex(j, type);
                j["components"][i][key] = value;
                where = "templates/" + tmpl + ".json: /components/" + std::to_string(i) + ":";
            });
        };
    };
    auto project = [](const std::string& key, J value, const std::string& path) {
        return [=](const MirroredAssets& a, std::string& where) {
            a.json("project.json", [&](J& j) { j[key] = value; });
            where = "project.json: " + path;
        };
    };
    // A number in the demo runner's animation, at a JSON pointer.
    auto animation = [](const std::string& pointer, J value) {
        return [=](const MirroredAssets& a, std::string& where) {
            a.json("animations/demo_runner.json", [&](J& j) { j[J::json_pointer(pointer)] = value; });
            where = "animations/demo_runner.json: " + pointer;
        };
    };
    auto same = [](const std::string& where, std::function<void(const MirroredAssets&)> change) {
        return [=](const MirroredAssets& a, std::string& w) {
            change(a);
            w = where;
        };
    };
    J many = J::array();
    for (int i = 0; i < 65; ++i) many.push_back({std::cos(i * 0.1), std::sin(i * 0.1)});

    struct Case {
        const char* what;
        std::function<void(const MirroredAssets&, std::string&)> change;
        std::string says;
    };
    const std::vector<Case> cases = {
        // Files that are not files.
        {"a scene that is a folder", same("scenes/Start.json", [](auto& a) { a.folder("scenes/Start.json"); }),
         "it is a folder"},
        {"a template that is a folder", same("templates/player.json", [](auto& a) { a.folder("templates/player.json"); }),
         "it is a folder"},
        {"a scene that is a pipe", same("scenes/Start.json", [](auto& a) { a.fifo("scenes/Start.json"); }),
         "not a regular file"},
        {"a template that links to /dev/zero",
         same("templates/coin.json", [](auto& a) { a.link("templates/coin.json", "/dev/zero"); }), "not a regular file"},
        {"a scene of 5 MB",
         same("scenes/Start.json", [](auto& a) { a.text("scenes/Start.json", std::string(5 << 20, ' ') + "{}"); }),
         "larger than 4 MB"},
        {"the project that is a folder", same("project.json", [](auto& a) { a.folder("project.json"); }),
         "it is a folder"},
        {"a scene nested 100000 deep",
         same("scenes/Start.json",
              [](auto& a) {
                  a.text("scenes/Start.json",
                         "{\"objects\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
              }),
         "nested deeper than 64 levels"},
        // The atlas, fonts and clips.
        {"a sprite outside its page", same("atlas/index.json: /sprites/boss~1appear_0/rect/1", [](auto& a) {
             a.json("atlas/index.json", [](J& j) { j["sprites"]["boss/appear_0"]["rect"]["1"] = {5000, 5000, 288, 288}; });
         }), "lies outside its page"},
        {"a missing atlas page", same("atlas/index.json: /pages/1/0", [](auto& a) { a.remove("atlas/atlas_0@1x.page"); }),
         "no such file"},
        {"a page drawn from art that is not there", same("atlas/index.json: /pages/1/0", [](auto& a) {
             a.json("atlas/index.json", [](J& j) { j["pages"]["1"][0] = "atlas_0@1x.vector"; });
         }), "without atlas/svg/"},
        {"an atlas page that is no picture",
         same("atlas/index.json: /pages/1/0", [](auto& a) { a.text("atlas/atlas_0@1x.page", "not a picture"); }),
         "neither an atlas page nor a PNG file"},
        {"a missing font", same("fonts/Dosis-Bold", [](auto& a) { a.remove("fonts/Dosis-Bold.otf"); }),
         "no file fonts/Dosis-Bold"},
        {"a font that is no font",
         same("fonts/Dosis-Bold.otf", [](auto& a) { a.text("fonts/Dosis-Bold.otf", "not a font at all"); }),
         "not a TrueType or OpenType font"},
        {"a missing clip", same("music/track1", [](auto& a) { a.remove("clips/music/track1.ogg"); }), "no such file"},
        {"a clip that is a pipe", same("music/track1", [](auto& a) { a.fifo("clips/music/track1.ogg"); }),
         "not a regular file"},
        {"a clip that is no sound", same("music/track1", [](auto& a) { a.text("clips/music/track1.ogg", "noise"); }),
         "neither a WAV nor an OGG"},
        {"a track that starts like one and does not decode",
         same("music/track1", [](auto& a) { a.text("clips/music/track1.ogg", "OggS and then no sound at all"); }),
         "does not decode"},
        {"an effect that starts like one and does not decode",
         same("sfx/click", [](auto& a) { a.text("clips/sfx/click.wav", std::string("RIFF\x10\0\0\0WAVEjunk", 16)); }),
         "click.wav:"},
        {"a missing character template",
         same("scenes/GamePlay.json: ", [](auto& a) { a.remove("templates/player.json"); }), "unknown template 'player'"},
        {"a run without a character", same("scenes/GamePlay.json: ", [](auto& a) {
             a.json("scenes/GamePlay.json", [](J& j) {
                 forEachComponent(j, "GameManager", [](J& c) { c["mainCharacter"] = nullptr; });
             });
         }), "a run needs \"mainCharacter\""},
        // Values that pass a type check and fail later.
        {"a collider of width 0", field("player", "BoxCollider", "size", {0, 1.1}), "above 0"},
        {"a collider of negative height", field("player", "BoxCollider", "size", {0.5, -1}), "above 0"},
        {"a collider larger than the world", field("player", "BoxCollider", "size", {5000, 1}), "at most 1000"},
        {"a negative radius", field("player", "CircleCollider", "radius", -0.3), "above 0"},
        {"a polygon of 2 points", whole("ground", "PolygonCollider", "points", {{0, 0}, {1, 0}}), "3 to 64, found 2"},
        {"a polygon of 65 points", whole("ground", "PolygonCollider", "points", many), "found 65"},
        {"a negative tile count", field("ground", "SpriteRenderer", "tiles", -3), "tile count"},
        {"a billion tiles", field("ground", "SpriteRenderer", "tiles", 1000000000), "tile count"},
        {"a mass of 0", field("player", "RigidBody", "mass", 0), "a mass above 0"},
        {"a negative mass", field("player", "RigidBody", "mass", -1), "a mass above 0"},
        {"a gravity scale past a float", field("player", "RigidBody", "gravityScale", 1e300), "too large"},
        {"a frame rate of 0", project("targetFrameRate", 0, "/targetFrameRate"), "from 1 to 1000"},
        {"a negative frame rate", project("targetFrameRate", -5, "/targetFrameRate"), "from 1 to 1000"},
        {"a reference resolution of 0", project("referenceResolution", {0, 720}, "/referenceResolution"),
         "from 1 to 16384"},
        {"a physics section error", same("project.json: /physics/gravity", [](auto& a) {
             a.json("project.json", [](J& j) { j["physics"]["gravity"] = "down"; });
         }), "expected [x, y]"},
        {"an object scaled a billion times", same("templates/coin.json: /scale", [](auto& a) {
             a.json("templates/coin.json", [](J& j) { j["scale"] = 1e9; });
         }), "expected a scale"},
        // Numbers that fit their type and would overflow a conversion further on.
        {"a field at the end of a float", field("player", "PlayerMover", "playerSpeed", -3.4e38), "too large"},
        {"an anchor far outside its parent", field("hud_toggle", "LayoutRect", "anchor", {1e30, 0}), "expected an anchor"},
        {"a place on the screen past a float", field("hud_toggle", "LayoutRect", "anchoredPosition", {-3.4e38, 0}),
         "too large"},
        {"an event's argument past an int", animation("/states/run/events/0/arg", int64_t(-2147483649)), "-2147483648"},
        {"an animation rate past a float", animation("/states/run/rate", 1e39), "at most 1000"},
        {"a frame turned past a float", animation("/states/run/frames/0/parts/Coin/rotation", 1e39), "degrees"},
        {"a frame scaled past a float", animation("/states/run/frames/0/scale", 1e30), "expected a scale"},
        {"a frame placed past a float", animation("/states/jump/frames/1/position/0", -3.4e38), "expected a number"},
        {"safe area insets past an int", project("presentation", {{"safeAreaInsets", {1e20, 0, 0, 0}}},
                                                 "/presentation/safeAreaInsets"),
         "whole pixels"},
        {"particles scaled past any screen", same("scenes/GamePlay.json: ", [](auto& a) {
             a.json("scenes/GamePlay.json", [](J& j) {
                 forEachComponent(j, "ParticleEmitter", [](J& c) {
                     if (!c.contains("op")) c["sizeMax"] = 1000;
                 });
             });
         }), "expected a particle's scale"},
        {"safe area insets of junk",
         project("presentation", {{"safeAreaInsets", {"left", "right", "top", "bottom"}}}, "/presentation/safeAreaInsets"),
         "whole pixels"},
    };
    {
        // The copy of links itself is good data: every error below is the case's own.
        MirroredAssets assets;
        auto r = rdtest::runProgramWithin(60, gameBin(), {"--check-data", "--assets", assets.path()});
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MirroredAssets assets;
        std::string where;
        c.change(assets, where);
        auto r = rdtest::runProgramWithin(60, gameBin(), {"--check-data", "--assets", assets.path()});
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_FALSE(sanitizerSpoke(r.output)) << r.output;
        EXPECT_TRUE(hasLineWith(r.output, {where, c.says})) << "expected a line with '" << where << "' and '" << c.says
                                                             << "' in:\n" << r.output;
    }
}

// Numbers at the very ends the check allows draw without a fault (under the
// sanitizers in `make test`): a scale on a scale, particles at their largest,
// the interface far off the screen, texts at their largest.
TEST(HostileData, NumbersAtTheEndsTheCheckAllowsPlayWithoutAFault) {
    using J = nlohmann::json;
    // Every component of a type in the demo scene (not the bindings naming the type).
    auto every = [](const std::string& type, std::function<void(J&)> fn) {
        return [=](J& j) {
            forEachComponent(j, type, [&](J& c) {
                if (!c.contains("op")) fn(c);
            });
        };
    };
    const std::vector<std::pair<const char*, std::function<void(J&)>>> cases = {
        {"a sprite scaled a thousand times on a thousand times",
         [](J& j) {
             j["objects"].push_back({{"name", "Big"},
                                     {"scale", 1000},
                                     {"children", J::array({{{"name", "Bigger"},
                                                             {"scale", 1000},
                                                             {"rotation", 30},
                                                             {"components", J::array({{{"type", "SpriteRenderer"},
                                                                                       {"sprite", "player/boy_run_0"}}})}}})}});
         }},
        {"particles at their largest", every("ParticleEmitter", [](J& c) { c["sizeMin"] = c["sizeMax"] = 100; })},
        {"the interface a million pixels away", every("LayoutRect", [](J& c) { c["anchoredPosition"] = {1e6, -1e6}; })},
        {"texts at their largest", every("TextLabel", [](J& c) { c["fontSize"] = 1e6; })},
        {"world texts at their largest", every("WorldText", [](J& c) { c["size"] = 1e6; })},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        MirroredAssets assets;
        assets.json("scenes/Demo.json", change);
        TempDir data;
        auto check = rdtest::runProgramWithin(60, gameBin(), {"--check-data", "--assets", assets.path()});
        EXPECT_EQ(check.exitCode, 0) << check.output;
        auto r = rdtest::runProgramWithin(120, gameBin(),
                                          {"--headless", "--scene", "Demo", "--frames", "60", "--assets", assets.path(),
                                           "--data-dir", data.path(), "--screenshot", data.file("shot.png")});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_FALSE(sanitizerSpoke(r.output)) << r.output;
    }
}

// ---- The command line ----

TEST(HostileOptions, EveryMistakeIsNamedAndEndsWithCodeTwoBeforeTheRun) {
    TempDir data;
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"--size", "1280x720junk"}, "--size"},
        {{"--size", "x720"}, "--size"},
        {{"--size", "99999999999x720"}, "--size"},
        {{"--frames", "-1"}, "--frames"},
        {{"--frames", "-5"}, "--frames"},
        {{"--scene", ""}, "--scene"},
        {{"--data-dir", ""}, "--data-dir"},
        {{"--fullscreen", "--windowed"}, "excludes"},
        {{"--screenshot", data.file("no/such/folder/shot.png")}, "--screenshot"},
        {{"--screenshot", data.path()}, "--screenshot"},
        {{"--no-such-option"}, "no-such-option"},
        {{"--dpi", "nan"}, "--dpi"},
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "3abc"}, "--seed"},
        {{"--seed", "18446744073709551616"}, "--seed"},
        {{"--frames", "1e3"}, "--frames: expected a whole number"},
        {{"--print-state-hash", "1e3"}, "--print-state-hash"},
        {{"--scene", "NoSuchScene"}, "no scene is called 'NoSuchScene'"},
        // A key holds one kind of value: the game's numbers take whole numbers only.
        {{"--set", "coinAchived=abc"}, "for coinAchived, found 'abc'"},
        {{"--set", "coinAchived=+5"}, "found '+5'"},
        {{"--set", "coinAchived= 5"}, "found ' 5'"},
        {{"--set", "coinAchived=3abc"}, "found '3abc'"},
        {{"--set", "coinAchived=2147483648"}, "found '2147483648'"},
        {{"--set", "playerSprite=" + std::string(120000, 'x')}, "longer than 4096 bytes"},
        {{"--set", std::string(300, 'k') + "=1"}, "longer than 256 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        std::vector<std::string> args = {"--headless", "--assets", RUNDOWN_ASSETS_OUT, "--data-dir", data.file("d")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = rdtest::runProgramWithin(30, gameBin(), args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
    // Refused before the run: nothing was written.
    EXPECT_FALSE(fs::exists(data.file("d/settings.txt")));
    EXPECT_FALSE(fs::exists(data.file("d/rundown.log")));
}

// ---- Signals ----

TEST(HostileSignals, TerminateInterruptOrHangUpDuringARunSavesAndExitsWithinASecond) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir data;
        rdtest::Background run(gameBin(),
                               {"--headless", "--autoplay", "--seed", "5", "--print-state", "--assets",
                                RUNDOWN_ASSETS_OUT, "--data-dir", data.file("store")},
                               data.file("out.txt"), data.file("err.txt"));
        ASSERT_TRUE(run.started());
        // Into a run: the bot has reached the play scene and saved there.
        const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (data.read("store/rundown.log").find("highScore=3") == std::string::npos &&
               std::chrono::steady_clock::now() < give)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_NE(data.read("store/rundown.log").find("highScore=3"), std::string::npos);

        const auto sent = std::chrono::steady_clock::now();
        run.signal(sig);
        int code = run.waitFor(5);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        EXPECT_EQ(code, 0) << data.read("err.txt");
        EXPECT_LT(took, 1.0);
        // The state printed at the end is the state on the disk: the quit saved it.
        const std::string printed = data.read("out.txt");
        std::map<std::string, int> ints;
        std::map<std::string, std::string> texts;
        std::string why;
        ASSERT_TRUE(SettingsStore::parse(data.read("store/settings.txt"), ints, texts, why)) << why;
        for (const char* key : {rundown::keys::kCoinAchived, rundown::keys::kHighScore})
            EXPECT_EQ(ints[key], printedValue(printed, key)) << key << " in " << printed;
        EXPECT_GE(ints[rundown::keys::kHighScore], 3);
        const auto log = linesOf(data.read("store/rundown.log"));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().rfind("Settings saved:", 0), 0u) << log.back();
    }
}

// A pipe where the game writes a file of its own (the log, the store's
// temporary file) or where it was asked to record never blocks it: the run
// goes on and a terminate signal ends it at once; a recording goes only into a
// regular file.
TEST(HostileSignals, APipeWhereTheGameWritesNeverHangsIt) {
    const std::vector<std::string> run = {"--headless", "--autoplay", "--seed", "5", "--assets", RUNDOWN_ASSETS_OUT};
    for (const char* name : {"rundown.log", "settings.txt.tmp"}) {
        SCOPED_TRACE(name);
        TempDir data;
        fs::create_directory(data.file("store"));
        ASSERT_EQ(mkfifo(data.file(std::string("store/") + name).c_str(), 0644), 0);
        std::vector<std::string> args = run;
        args.insert(args.end(), {"--data-dir", data.file("store")});
        rdtest::Background game(gameBin(), args, data.file("out.txt"), data.file("err.txt"));
        ASSERT_TRUE(game.started());
        // Playing: its first save is on the disk.
        const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(data.file("store/settings.txt")) && std::chrono::steady_clock::now() < give)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(fs::exists(data.file("store/settings.txt"))) << data.read("err.txt");
        const auto sent = std::chrono::steady_clock::now();
        game.signal(SIGTERM);
        EXPECT_EQ(game.waitFor(5), 0) << data.read("err.txt");
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count(), 1.0);
        EXPECT_FALSE(sanitizerSpoke(data.read("err.txt"))) << data.read("err.txt");
        EXPECT_TRUE(coinsIn(data.file("store/settings.txt")).has_value());
    }
    TempDir data;
    ASSERT_EQ(mkfifo(data.file("run.rec").c_str(), 0644), 0);
    std::vector<std::string> args = run;
    args.insert(args.end(), {"--frames", "10", "--record", data.file("run.rec"), "--data-dir", data.file("store")});
    auto r = rdtest::runProgramWithin(30, gameBin(), args);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_TRUE(hasLineWith(r.output, {data.file("run.rec"), "pipe"})) << r.output;
}

// ---- Store values at the ends of their range ----

// Every key at once at each end of its range and just outside it: the game
// plays itself through the menu, the shop and a run without a fault (under the
// sanitizers in `make test`).
TEST(HostileStore, ValuesAtTheEndsOfTheirRangePlayWithoutAFault) {
    using namespace rundown::keys;
    for (int v : {INT_MIN, -1, 9, INT_MAX}) {
        SCOPED_TRACE(v);
        TempDir data;
        std::map<std::string, int> ints;
        for (const char* k : {kCoinAchived, kTotalKill, kHighScore, kGunIndex, kSelectedPlayer, kModeSelected, kMusic,
                              kSound, kCanFly, kJumpTut, kFireTut, kEnterExit, kBulletIndex, kDieTime})
            ints[k] = v;
        for (int g = 0; g < 9; ++g) ints[gun(g)] = v;
        data.write("store/settings.txt", SettingsStore::serialise(ints, {}));
        auto r = rdtest::runProgramWithin(240, gameBin(),
                                          {"--headless", "--autoplay", "--frames", "2400", "--seed", "9",
                                           "--print-state", "--assets", RUNDOWN_ASSETS_OUT, "--data-dir",
                                           data.file("store")});
        EXPECT_EQ(r.exitCode, 0) << r.output.substr(0, 4000);
        EXPECT_FALSE(sanitizerSpoke(r.output)) << r.output.substr(0, 4000);
        EXPECT_GE(printedValue(r.output, "botRuns", "\"run\":"), 1) << r.output.substr(r.output.rfind('{'));
        if (v == INT_MAX) {
            // The bot killed: the counters stopped at the largest value.
            ASSERT_GE(printedValue(r.output, "botKills", "\"run\":"), 1);
            EXPECT_EQ(printedValue(r.output, kDieTime), INT_MAX);
            EXPECT_EQ(printedValue(r.output, kTotalKill), INT_MAX);
        }
    }
}

// ---- Recordings, which may come from anyone ----

// Every field of a recording out of its range, or a line with more or less
// than its fields, is refused naming the line, before anything runs; a replay
// never outlasts its recording.
TEST(HostileRecording, EveryFieldOutOfItsRangeIsRefusedNamingItsLine) {
    TempDir data;
    const std::string rec = data.file("run.rec");
    auto made = rdtest::runProgramWithin(120, gameBin(),
                                         {"--headless", "--autoplay", "--frames", "120", "--seed", "4", "--record", rec,
                                          "--set", "coinAchived=3", "--assets", RUNDOWN_ASSETS_OUT, "--data-dir",
                                          data.file("store")});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::vector<std::string> good = linesOf(data.read("run.rec"));
    ASSERT_GT(good.size(), 5u);
    ASSERT_EQ(good.back(), "end 120");
    // The recording with one line changed (or added before the end): the text, and that line's number.
    auto with = [&](const std::string& starting, const std::string& line) {
        std::vector<std::string> lines = good;
        size_t at = lines.size() - 1;
        for (size_t i = 0; i < lines.size(); ++i)
            if (!starting.empty() && lines[i].rfind(starting, 0) == 0) {
                at = i;
                lines.erase(lines.begin() + long(i));
                break;
            }
        lines.insert(lines.begin() + long(at), line);
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        return std::make_pair(text, "line " + std::to_string(at + 1) + ":");
    };
    struct Case {
        const char* what;
        std::pair<std::string, std::string> file;
    };
    const std::vector<Case> cases = {
        {"a key code below 0", with("", "ev 5 keydown -1 0 0 0")},
        {"a key code of 0", with("", "ev 5 keyup 0 0 0 0")},
        {"a key code of 1024", with("", "ev 5 keydown 1024 0 0 0")},
        {"a key code past the keyboard", with("", "ev 5 keydown 512 0 0 0")},
        {"a gamepad button past the pad", with("", "ev 5 paddown 300 0 0 0")},
        {"a mouse at 1e30", with("", "ev 5 down 0 -1 1e30 10")},
        {"a finger at nan", with("", "ev 5 move 0 3 nan 10")},
        {"a finger at infinity", with("", "ev 5 up 0 3 10 inf")},
        {"a code on a pointer", with("", "ev 5 down 7 -1 10 10")},
        {"a pointer on a key", with("", "ev 5 keydown 44 3 10 10")},
        {"an event of no kind", with("", "ev 5 jump 0 0 0 0")},
        {"junk after an event", with("", "ev 5 keydown 44 0 0 0 junk")},
        {"an event line cut short", with("", "ev 5 keydown 44")},
        {"two spaces", with("", "ev 5  keydown 44 0 0 0")},
        {"an event at frame 0", with("", "ev 0 keydown 44 0 0 0")},
        {"an event at frame 2^63-1", with("", "ev 9223372036854775807 keydown 44 0 0 0")},
        {"an event past a day of play", with("", "ev 5184001 keydown 44 0 0 0")},
        {"a frame number past 64 bits", with("", "ev 99999999999999999999 keydown 44 0 0 0")},
        {"a frame time below 0", with("", "dt 5 -16667")},
        {"a frame time of an hour", with("", "dt 5 3600000000")},
        {"seed -1", with("seed ", "seed -1")},
        {"seed 3abc", with("seed ", "seed 3abc")},
        {"a seed past 64 bits", with("seed ", "seed 18446744073709551616")},
        {"a second seed", with("", "seed 5")},
        {"a second version", with("", "version 0.0.1")},
        {"a saved number with a plus sign", with("", "int coinAchived +5")},
        {"a saved number past 32 bits", with("", "int highScore 2147483648")},
        {"a saved key twice", with("", "int coinAchived 5")},
        {"a word that is no line", with("", "fire 5")},
        {"an end before its events", with("end ", "end 3")},
        // What a run is played on and starts from.
        {"a screen of no pixels", with("screen ", "screen 0 720 0 0 0 0 96")},
        {"a screen past the largest", with("screen ", "screen 16385 720 0 0 0 0 96")},
        {"an inset below 0", with("screen ", "screen 1280 720 -1 0 0 0 96")},
        {"a density of nan", with("screen ", "screen 1280 720 0 0 0 0 nan")},
        {"a density of 1e9", with("screen ", "screen 1280 720 0 0 0 0 1e9")},
        {"a second screen", with("", "screen 1280 720 0 0 0 0 96")},
        {"a resize of no pixels", with("", "resize 5 0 0 0 0 0 0 96")},
        {"touch neither 0 nor 1", with("touch ", "touch 2")},
        {"a calendar before 1970", with("clock ", "clock -1")},
        {"a calendar past 9999", with("", "time 5 253402300800")},
        {"a clock past ten years", with("start ", "start 316224000000001 0 0 1")},
        {"a time scale of infinity", with("start ", "start 0 0 0 inf")},
        {"a physics backlog of an hour", with("start ", "start 0 0 3600000000 1")},
        {"a device past the gamepad", with("input ", "input 9 1 0 0 1")},
        {"a held key of 0", with("", "held 0")},
        {"a finger at nan", with("", "finger 3 nan 0 0 0")},
        {"a game value past 64 bits", with("", "game fly 99999999999999999999")},
        {"the 30th of February", with("", "run daily 2031-02-30 5")},
        {"a distance below 0", with("", "run normal - -5")},
        {"a pose out of order", with("", "pose 3 player/boy_run_0")},
        {"a track step in a pose never named", with("", "g 10 0 0 7")},
        {"a track step of an hour", with("", "g 3600000 0 0 -1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data.write("bad.rec", c.file.first);
        auto r = rdtest::runProgramWithin(30, gameBin(),
                                          {"--headless", "--replay", data.file("bad.rec"), "--assets", RUNDOWN_ASSETS_OUT});
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_FALSE(sanitizerSpoke(r.output)) << r.output;
        EXPECT_TRUE(hasLineWith(r.output, {data.file("bad.rec"), c.file.second})) << "expected '" << c.file.second
                                                                                  << "' in:\n" << r.output;
    }
    std::string text;
    for (const auto& l : good) text += l + "\n";
    data.write("bad.rec", text + "ev 5 keydown 44 0 0 0\n");
    auto after = rdtest::runProgramWithin(30, gameBin(),
                                          {"--headless", "--replay", data.file("bad.rec"), "--assets", RUNDOWN_ASSETS_OUT});
    EXPECT_EQ(after.exitCode, 2) << after.output;
    EXPECT_TRUE(hasLineWith(after.output, {"line " + std::to_string(good.size() + 1) + ": nothing may follow the end"}))
        << after.output;
    // A scene the game does not have is refused before anything runs too.
    data.write("bad.rec", with("scene ", "scene NoSuchScene").first);
    auto r = rdtest::runProgramWithin(30, gameBin(),
                                      {"--headless", "--replay", data.file("bad.rec"), "--assets", RUNDOWN_ASSETS_OUT});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_TRUE(hasLineWith(r.output, {"NoSuchScene"})) << r.output;
    // A recording that does not say the screen it was played on cannot be played truly.
    data.write("bad.rec", with("screen ", "").first);
    r = rdtest::runProgramWithin(30, gameBin(),
                                 {"--headless", "--replay", data.file("bad.rec"), "--assets", RUNDOWN_ASSETS_OUT});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_TRUE(hasLineWith(r.output, {"names no screen"})) << r.output;
    // A held frame (no time passes while a screen is turned upright) is one the recorder writes.
    data.write("held.rec", with("", "dt 30 0").first);
    r = rdtest::runProgramWithin(60, gameBin(),
                                 {"--headless", "--replay", data.file("held.rec"), "--assets", RUNDOWN_ASSETS_OUT});
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

namespace {

// How wide a label's text is drawn, measured with its own font at its size on the screen.
float drawnWidth(const rd::TextLabel& label) {
    float scale = 1;
    for (rd::SceneObject* o = label.object(); o; o = o->parent())
        if (rd::Canvas* c = o->get<rd::Canvas>()) {
            scale = c->scaleFor(rd::Screen::width(), rd::Screen::height(),
                                c->safeArea ? rd::Screen::safeArea() : rd::Rect{0, 0, float(rd::Screen::width()), float(rd::Screen::height())});
            break;
        }
    const std::string font = std::string(RUNDOWN_ASSETS_OUT) + "/fonts/" +
                             (label.font ? label.font->name() : std::string(rd::kDefaultFont)) + ".otf";
    if (!TTF_WasInit()) TTF_Init();
    TTF_Font* f = TTF_OpenFont(font.c_str(), int(std::lround(label.fontSize * scale)));
    int w = 0, h = 0;
    if (f) TTF_SizeUTF8(f, label.text.c_str(), &w, &h);
    if (f) TTF_CloseFont(f);
    return float(w);
}

}  // namespace

// The store's numbers on every label that shows one: -2147483648 stays inside
// the label's box, and a number that fits is drawn at the label's own size.
TEST(HostileStore, StoredNumbersStayInsideTheirLabels) {
    using namespace rundown;
    struct Case {
        const char* scene;
        const char* what;
        std::function<void(rdtest::GameHarness&)> open;
        std::function<rd::TextLabel*()> label;
    };
    auto none = [](rdtest::GameHarness&) {};
    // A label through the live instance that shows it.
    auto of = [](const auto& instance, auto member) {
        return [&instance, member]() -> rd::TextLabel* {
            auto* b = instance.get();
            return b ? (b->*member).get() : nullptr;
        };
    };
    const std::vector<Case> cases = {
        {"GamePlay", "the coins on the head-up display", none, of(UIManager::_UIManager, &UIManager::coinAchive)},
        {"NewGame", "the best distance in the menu", none, of(MenuManager::menuMan, &MenuManager::bestScoreTxt)},
        {"Shop", "the coins in the shop", none, of(ShopManager::shop, &ShopManager::coinText)},
        {"NewGame", "the coins of the exchange", [](auto& h) { h.press("MenuManager.MoreCoin"); },
         of(MoreCoin::moreCoin, &MoreCoin::coin)},
        {"NewGame", "the kills of the exchange", [](auto& h) { h.press("MenuManager.MoreCoin"); },
         of(MoreCoin::moreCoin, &MoreCoin::totalKill)},
        {"NewGame", "the kills of the exchange's pop-up",
         [](auto& h) {
             h.press("MenuManager.MoreCoin");
             h.step(2);
             h.press("MoreCoin.Buy1");
         },
         of(PopUp::thisPopUp, &PopUp::curretnHave)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rdtest::GameHarness::Options o;
        o.scene = c.scene;
        o.settings = {{keys::kCoinAchived, INT_MIN}, {keys::kTotalKill, INT_MIN}, {keys::kHighScore, INT_MIN}};
        rdtest::GameHarness h(o);
        ASSERT_TRUE(h.loaded());
        h.step(2);
        c.open(h);
        h.step(3);
        rd::TextLabel* label = c.label();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text, "-2147483648");
        rd::LayoutRect* box = label->object()->get<rd::LayoutRect>();
        ASSERT_NE(box, nullptr);
        EXPECT_LE(drawnWidth(*label), box->currentScreenRect().w);
    }
    // Back to a short number, back to the label's own size.
    auto coinLabel = of(UIManager::_UIManager, &UIManager::coinAchive);
    float own = 0;
    for (int coins : {12, INT_MIN}) {
        rdtest::GameHarness::Options o;
        o.scene = "GamePlay";
        o.settings = {{keys::kCoinAchived, coins}};
        rdtest::GameHarness h(o);
        h.step(2);
        rd::TextLabel* label = coinLabel();
        ASSERT_NE(label, nullptr);
        if (coins == 12) {
            own = label->fontSize;
            continue;
        }
        EXPECT_LT(label->fontSize, own);
        h.settings().setInt(keys::kCoinAchived, 12);
        h.step(2);
        EXPECT_EQ(label->text, "12");
        EXPECT_FLOAT_EQ(label->fontSize, own);
    }
}
