// The settings store: integers and texts by key, kept in one file in the
// player's data folder. Writes are visible at once; save() makes them durable
// (temporary file, fsync, rename over the old one, previous good file kept as
// a backup). One running game owns the folder.
#pragma once

#include <map>
#include <string>

namespace rd {

class SettingsStore {
public:
    SettingsStore() = default;  // in memory only, until open()
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    enum class OpenResult { Ok, Locked, Unusable };
    // Takes the folder (creating it), locks it and loads the store. Locked: another
    // running game owns the folder, and nothing was changed.
    OpenResult open(const std::string& folder, std::string& message);
    void close();
    const std::string& folder() const { return folder_; }

    int getInt(const std::string& key) const;  // 0 for a key never written
    void setInt(const std::string& key, int value);
    std::string getString(const std::string& key) const;
    void setString(const std::string& key, const std::string& value);
    bool hasKey(const std::string& key) const;
    // Durable at once; false (and a log line) when the disk refused.
    bool save();

    static constexpr const char* kFileName = "settings.txt";
    static constexpr const char* kBackupName = "settings.bak";
    static constexpr const char* kLockName = "rundown.lock";

private:
    bool load(const std::string& path, std::string& why);
    std::string serialise() const;

    std::string folder_;
    int lockFd_ = -1;
    std::map<std::string, int> ints_;
    std::map<std::string, std::string> texts_;
};

// The store of the live engine, for game code.
namespace Settings {
int getInt(const std::string& key);
void setInt(const std::string& key, int value);
std::string getString(const std::string& key);
void setString(const std::string& key, const std::string& value);
void save();
}  // namespace Settings

}  // namespace rd
