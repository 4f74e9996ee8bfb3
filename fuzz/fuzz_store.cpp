// Fuzzing the store's reader: any bytes as a main file and a backup. The
// parser never crashes, and what it reads it writes back to the same values;
// opening a folder that holds the two files starts on the main file when it
// reads, else on the backup when that reads, else on nothing, and every file
// that does not read is still there, byte for byte, under its new name.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/log.h"
#include "platform/settings.h"

namespace fs = std::filesystem;
using rd::SettingsStore;

namespace {

struct Values {
    std::map<std::string, int> ints;
    std::map<std::string, std::string> texts;
    bool operator==(const Values&) const = default;
};

bool parse(const std::string& text, Values& out) {
    std::string why;
    return SettingsStore::parse(text, out.ints, out.texts, why);
}

const std::string& folder() {
    static const std::string path = [] {
        rd::Log::setEcho(false);
        std::string p = (fs::temp_directory_path() / ("rundown-fuzz-store-" + std::to_string(getpid()))).string();
        fs::create_directories(p);
        return p;
    }();
    return path;
}

void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte says where the main file ends and the backup begins.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t split = size == 0 ? 0 : 1 + (size - 1) * data[0] / 256;
    const std::string main = size == 0 ? "" : bytes.substr(1, split - 1), backup = bytes.substr(split);

    Values fromMain, fromBackup, again;
    const bool mainReads = parse(main, fromMain), backupReads = parse(backup, fromBackup);
    if (mainReads && (!parse(SettingsStore::serialise(fromMain.ints, fromMain.texts), again) || !(again == fromMain)))
        std::abort();

    const std::string dir = folder();
    write(dir + "/" + SettingsStore::kFileName, main);
    write(dir + "/" + SettingsStore::kBackupName, backup);
    {
        SettingsStore store;
        std::string message;
        if (store.open(dir, message) != SettingsStore::OpenResult::Ok) std::abort();
        const Values expected = mainReads ? fromMain : backupReads ? fromBackup : Values{};
        if (!(Values{store.intValues(), store.textValues()} == expected)) std::abort();
    }
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.find(".unreadable-") != std::string::npos) {
            const bool wasMain = name.rfind(SettingsStore::kFileName, 0) == 0;
            if (read(e.path()) != (wasMain ? main : backup)) std::abort();
        }
        fs::remove_all(e.path());
    }
    return 0;
}
