// The settings store: integers and texts by key, kept in one file in the
// player's data folder. Writes are visible at once; save() makes them durable
// (temporary file renamed over the old one, previous good file kept as a
// backup, syncs to the disk coalesced). One running game owns the folder.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace rd {

class SettingsStore {
public:
    SettingsStore();  // in memory only, until open()
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    enum class OpenResult { Ok, Locked, Unusable };
    // lock() then load(). Locked: another running game owns the folder, and
    // nothing was changed.
    OpenResult open(const std::string& folder, std::string& message);
    // Takes the folder (creating it) and locks it; reads nothing yet, so that
    // the log can be opened in the folder before the store says anything.
    OpenResult lock(const std::string& folder, std::string& message);
    // Reads the store from the locked folder: the main file, or the backup
    // when the main file is missing or unreadable, or the defaults. A file that
    // cannot be read is set aside under a new name, never overwritten, and the
    // log says so in one line.
    void load();
    // Logs how many saves failed, if the last ones did, and lets the folder go.
    void close();
    const std::string& folder() const { return folder_; }

    // A key holds one value, a number or a text: writing one kind replaces the
    // other. A write that would make a store the game could not read back (a
    // file past kMaxFileBytes) is refused: false, the value before it kept, and
    // the log says so once a key.
    int getInt(const std::string& key) const;  // 0 for a key never written
    bool setInt(const std::string& key, int value);
    std::string getString(const std::string& key) const;
    bool setString(const std::string& key, const std::string& value);
    bool hasKey(const std::string& key) const;
    // Why a write of this key and value would be refused, or "" (--set asks first).
    std::string refusal(const std::string& key, const std::string* text, int number) const;
    // Every value, by key (recordings, --print-state).
    const std::map<std::string, int>& intValues() const { return ints_; }
    const std::map<std::string, std::string>& textValues() const { return texts_; }
    // Survives the process being killed from the moment it returns (a new
    // file renamed over the old one); false (and a log line) when the disk
    // refused. The file and folder syncs that make it survive a power cut as
    // well are coalesced to one a second (tick) and done at once by saveDurable.
    bool save();
    // save() and the syncs at once: on quit, on going to the background, on pause.
    bool saveDurable();
    // Syncs what save() wrote, if it has not been synced yet.
    void sync();
    // Called every frame: does a pending sync once a second has passed since the last.
    void tick();
    static constexpr double kSyncInterval = 1.0;
    // Syncs done so far (tests and benchmarks).
    int syncCount() const { return syncs_; }
    // Each save that reached the disk writes these keys' values to the log
    // ("Settings saved: coins=12"), so a killed run shows what it had made safe.
    void logSavesOf(std::vector<std::string> keys) { logged_ = std::move(keys); }
    // Keys that stay out of every recording (a secret of the player's, such as
    // the id that proves a scoreboard entry is theirs): a recording is shared
    // with strangers, and nothing these keys hold may change how a run plays.
    void keepOutOfRecordings(std::vector<std::string> keys) { unrecorded_ = std::move(keys); }
    bool recorded(const std::string& key) const;

    static constexpr const char* kFileName = "settings.txt";
    static constexpr const char* kBackupName = "settings.bak";
    static constexpr const char* kLockName = "rundown.lock";
    // The largest store file: the reader takes no larger one, so a write that
    // would make the file larger is refused.
    static constexpr size_t kMaxFileBytes = size_t(4) << 20;

    // The file's format, both ways (the store's own reading and writing, tests
    // and fuzzing). parse() fills the maps only when the whole text is good: a
    // key twice, or a number that is not a plain whole number in range, is damage.
    // A key under a number and a text too (older games wrote that) keeps the number.
    static bool parse(const std::string& text, std::map<std::string, int>& ints,
                      std::map<std::string, std::string>& texts, std::string& why);
    static std::string serialise(const std::map<std::string, int>& ints,
                                 const std::map<std::string, std::string>& texts);
    // A whole number as the file writes it: digits, with a minus sign before
    // them below 0, and nothing else (no plus sign, no spaces, nothing after).
    static bool readNumber(const std::string& text, int& out);

private:
    bool refused(const std::string& key, const std::string& why);
    void saveFailed(const std::string& what);
    void saveSucceeded();

    double secondsSinceSync() const;

    std::string folder_;
    int lockFd_ = -1;
    int folderFd_ = -1;  // the folder itself, locked too
    bool unsynced_ = false;
    int syncs_ = 0;
    std::chrono::steady_clock::time_point lastSync_{};
    std::map<std::string, int> ints_;
    std::map<std::string, std::string> texts_;
    // The size of the file serialise() would write now.
    size_t bytes_ = 0;
    std::vector<std::string> refusedKeys_;  // said in the log already
    std::vector<std::string> logged_;
    std::vector<std::string> unrecorded_;
    void logSaved() const;
    // A folder that refuses every save says so once, not once a frame.
    int failedSaves_ = 0;
    std::string lastFailure_;
};

// The store of the live engine, for game code.
namespace Settings {
int getInt(const std::string& key);
// Whether the key was ever written (every key reads 0 until it is).
bool hasKey(const std::string& key);
void setInt(const std::string& key, int value);
std::string getString(const std::string& key);
void setString(const std::string& key, const std::string& value);
void save();
// Saved and synced to the disk at once (pause, going to the background).
void saveDurable();
}  // namespace Settings

}  // namespace rd
