#include "settings.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "data.h"
#include "engine.h"
#include "internal/escape.h"
#include "log.h"

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include "internal/web.h"
#endif

namespace rd {

namespace {

constexpr const char* kHeader = "rundown-settings 1";
// The header line and the checksum line "end xxxxxxxx".
constexpr size_t kFrameBytes = std::char_traits<char>::length(kHeader) + 1 + 13;

// The length of a store line, "i KEY VALUE" or "s KEY TEXT".
size_t intLineBytes(const std::string& key, int value) {
    return 4 + internal::escapedSize(key) + std::to_string(value).size();
}
size_t textLineBytes(const std::string& key, const std::string& text) {
    return 4 + internal::escapedSize(key) + internal::escapedSize(text);
}

uint32_t crc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

#ifndef __EMSCRIPTEN__
bool syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
#endif

std::string stamp() {
    std::time_t t = std::time(nullptr);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", std::localtime(&t));
    return buf;
}

// A file that cannot be read is moved out of the way under a name of its own,
// so nothing it held is overwritten; says what really happened.
std::string setAside(const std::string& path) {
    std::error_code ec;
    std::string base = path + ".unreadable-" + stamp(), aside = base;
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, ec)); ++n)
        aside = base + "-" + std::to_string(n);
    std::filesystem::rename(path, aside, ec);
    if (ec) return "could not set it aside (" + ec.message() + ")";
#ifdef __EMSCRIPTEN__
    web::persistFile(path);
    web::persistFile(aside);
#endif
    return "set it aside as " + aside;
}

bool present(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

SettingsStore::SettingsStore() : bytes_(kFrameBytes) {}

// Unsaved changes are dropped, because close() writes nothing.
SettingsStore::~SettingsStore() { close(); }

SettingsStore::OpenResult SettingsStore::open(const std::string& folder, std::string& message) {
    OpenResult r = lock(folder, message);
    if (r == OpenResult::Ok) load();
    return r;
}

SettingsStore::OpenResult SettingsStore::lock(const std::string& folder, std::string& message) {
    close();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) {
        message = "cannot use the data folder " + folder;
        return OpenResult::Unusable;
    }
#ifndef __EMSCRIPTEN__
    std::string lockPath = folder + "/" + kLockName;
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        message = "cannot open " + lockPath + ": " + std::strerror(errno);
        return OpenResult::Unusable;
    }
    // The folder is locked as well as the lock file: a lock file deleted or
    // replaced while a game runs would let a second game lock a new one, but
    // not the folder. Where a file system cannot lock folders, the file's lock
    // is all there is.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!taken && dirFd >= 0 && ::flock(dirFd, LOCK_EX | LOCK_NB) != 0) taken = errno == EWOULDBLOCK;
    if (taken) {
        ::close(fd);
        if (dirFd >= 0) ::close(dirFd);
        message = "Rundown is already running with the data folder " + folder + "; close it first.";
        return OpenResult::Locked;
    }
    lockFd_ = fd;
    folderFd_ = dirFd;
#endif
    folder_ = folder;
    ints_.clear();
    texts_.clear();
    bytes_ = kFrameBytes;
    return OpenResult::Ok;
}

void SettingsStore::load() {
    if (folder_.empty()) return;
    ints_.clear();
    texts_.clear();
    const std::string main = folder_ + "/" + kFileName, backup = folder_ + "/" + kBackupName;
#ifdef __EMSCRIPTEN__
    web::restoreFile(main);
    web::restoreFile(backup);
#endif
    // Each file is missing, good or bad; the main file wins when it is good,
    // then the backup; a bad one is set aside, never left to be overwritten.
    enum class State { Missing, Good, Bad };
    struct Probe {
        State state = State::Missing;
        std::string why;
        std::map<std::string, int> ints;
        std::map<std::string, std::string> texts;
    };
    auto probe = [](const std::string& path) {
        Probe p;
        if (!present(path)) return p;
        std::string text;
        if (!data::readFile(path, text, &p.why, kMaxFileBytes))
            p.why = p.why == "no such file" ? "it is a broken link" : p.why;
        else if (parse(text, p.ints, p.texts, p.why)) p.state = State::Good;
        if (p.state != State::Good) p.state = State::Bad;
        return p;
    };
    Probe m = probe(main), b = probe(backup);
    bytes_ = kFrameBytes;
    std::vector<std::string> said;
    if (m.state == State::Bad)
        said.push_back("Settings file " + main + " could not be read (" + m.why + "); " + setAside(main));
    else if (m.state == State::Missing && b.state != State::Missing)
        said.push_back("Settings file " + main + " is missing");
    if (b.state == State::Bad)
        said.push_back(std::string(said.empty() ? "Settings backup " : "the backup ") + backup +
                       " could not be read (" + b.why + "); " + setAside(backup));
    bool rewrite = false;
    if (m.state == State::Good) {
        ints_ = std::move(m.ints);
        texts_ = std::move(m.texts);
        if (b.state == State::Bad) {
            said.push_back("started from " + main + ", which is good");
            rewrite = true;  // so that a good backup exists again at once
        }
    } else if (b.state == State::Good) {
        ints_ = std::move(b.ints);
        texts_ = std::move(b.texts);
        said.push_back("started from the backup " + backup);
        rewrite = true;
    } else if (!said.empty()) {
        said.push_back(b.state == State::Missing ? "no backup, so started from the defaults"
                                                 : "started from the defaults");
    }
    if (!said.empty()) {
        std::string line;
        for (const auto& part : said) line += (line.empty() ? "" : "; ") + part;
        Log::line(line + ".");
    }
    // The file read may have been longer than what it holds is written as
    // (leading zeros): the size counted is that of the next save.
    bytes_ = serialise(ints_, texts_).size();
    if (rewrite) save();
}

void SettingsStore::close() {
    if (failedSaves_ > 0)
        Log::line("Settings: the last " + std::to_string(failedSaves_) + " save" + (failedSaves_ == 1 ? "" : "s") +
                  " failed (" + lastFailure_ + ")");
    failedSaves_ = 0;
#ifndef __EMSCRIPTEN__
    if (lockFd_ >= 0) {
        ::flock(lockFd_, LOCK_UN);
        ::close(lockFd_);
        lockFd_ = -1;
    }
    if (folderFd_ >= 0) {
        ::flock(folderFd_, LOCK_UN);
        ::close(folderFd_);
        folderFd_ = -1;
    }
#endif
    folder_.clear();
}

bool SettingsStore::parse(const std::string& text, std::map<std::string, int>& intsOut,
                          std::map<std::string, std::string>& textsOut, std::string& why) {
    // The last line carries a checksum of everything before it, so a
    // truncated or overwritten file is noticed.
    if (text.rfind(std::string(kHeader) + "\n", 0) != 0) {
        why = "it is not a settings file";
        return false;
    }
    size_t endPos = text.rfind("\nend ");
    if (endPos == std::string::npos || endPos < std::strlen(kHeader)) {
        why = "it is cut short";
        return false;
    }
    std::string body = text.substr(0, endPos + 1), sumText = text.substr(endPos + 5);
    if (sumText.size() != 9 || sumText.back() != '\n' ||
        sumText.find_first_not_of("0123456789abcdef") != sumText.size() - 1) {
        why = "it is cut short";
        return false;
    }
    if (static_cast<uint32_t>(std::strtoul(sumText.c_str(), nullptr, 16)) != crc32(body)) {
        why = "its checksum does not match";
        return false;
    }
    std::map<std::string, int> ints;
    std::map<std::string, std::string> texts;
    size_t pos = std::strlen(kHeader) + 1;
    while (pos < body.size()) {
        size_t nl = body.find('\n', pos);
        std::string line = body.substr(pos, nl - pos);
        pos = nl + 1;
        char kind = line.empty() ? '?' : line[0];
        size_t s1 = line.find(' '), s2 = s1 == std::string::npos ? s1 : line.find(' ', s1 + 1);
        if ((kind != 'i' && kind != 's') || s1 != 1 || s2 == std::string::npos) {
            why = "a line is malformed";
            return false;
        }
        std::string key, value;
        if (!internal::unescapeWord(line.substr(s1 + 1, s2 - s1 - 1), key) ||
            !internal::unescapeWord(line.substr(s2 + 1), value)) {
            why = "a line is malformed";
            return false;
        }
        if (kind == 'i') {
            int v = 0;
            if (!readNumber(value, v)) {
                why = "a number is malformed";
                return false;
            }
            if (!ints.emplace(key, v).second) {
                why = "a key appears twice";
                return false;
            }
        } else if (!texts.emplace(key, value).second) {
            why = "a key appears twice";
            return false;
        }
    }
    // A key holds one value; a file of older games may hold a key's number and
    // a text beside it, and the number is what the game reads.
    for (const auto& [k, v] : ints) texts.erase(k);
    intsOut = std::move(ints);
    textsOut = std::move(texts);
    return true;
}

bool SettingsStore::readNumber(const std::string& text, int& out) {
    const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == digits || text.size() - digits > 10 ||
        text.find_first_not_of("0123456789", digits) != std::string::npos)
        return false;
    long long v = std::stoll(text);
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

std::string SettingsStore::serialise(const std::map<std::string, int>& ints,
                                     const std::map<std::string, std::string>& texts) {
    std::string body = std::string(kHeader) + "\n";
    for (const auto& [k, v] : ints) body += "i " + internal::escapeWord(k) + " " + std::to_string(v) + "\n";
    for (const auto& [k, v] : texts) body += "s " + internal::escapeWord(k) + " " + internal::escapeWord(v) + "\n";
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08x", crc32(body));
    return body + "end " + sum + "\n";
}

// A missing key reads as 0, so hasKey() is needed to tell it from a stored 0.
int SettingsStore::getInt(const std::string& key) const {
    auto it = ints_.find(key);
    return it == ints_.end() ? 0 : it->second;
}

std::string SettingsStore::refusal(const std::string& key, const std::string* text, int number) const {
    size_t bytes = bytes_ + (text ? textLineBytes(key, *text) : intLineBytes(key, number));
    if (auto it = ints_.find(key); it != ints_.end()) bytes -= intLineBytes(key, it->second);
    if (auto it = texts_.find(key); it != texts_.end()) bytes -= textLineBytes(key, it->second);
    if (bytes > kMaxFileBytes)
        return "the store would be larger than " + std::to_string(kMaxFileBytes >> 20) +
               " MB, more than the game reads back";
    return {};
}

bool SettingsStore::refused(const std::string& key, const std::string& why) {
    if (std::find(refusedKeys_.begin(), refusedKeys_.end(), key) == refusedKeys_.end()) {
        refusedKeys_.push_back(key);
        std::string shown = internal::escapeWord(key.substr(0, 40)) + (key.size() > 40 ? "..." : "");
        Log::line("Settings: " + shown + " was not stored: " + why + "; it keeps the value it had");
    }
    return false;
}

bool SettingsStore::setInt(const std::string& key, int value) {
    if (std::string why = refusal(key, nullptr, value); !why.empty()) return refused(key, why);
    bytes_ += intLineBytes(key, value);
    if (auto it = ints_.find(key); it != ints_.end()) bytes_ -= intLineBytes(key, it->second);
    if (auto it = texts_.find(key); it != texts_.end()) {
        bytes_ -= textLineBytes(key, it->second);
        texts_.erase(it);
    }
    ints_[key] = value;
    return true;
}

std::string SettingsStore::getString(const std::string& key) const {
    auto it = texts_.find(key);
    return it == texts_.end() ? std::string() : it->second;
}

bool SettingsStore::setString(const std::string& key, const std::string& value) {
    if (std::string why = refusal(key, &value, 0); !why.empty()) return refused(key, why);
    bytes_ += textLineBytes(key, value);
    if (auto it = texts_.find(key); it != texts_.end()) bytes_ -= textLineBytes(key, it->second);
    if (auto it = ints_.find(key); it != ints_.end()) {
        bytes_ -= intLineBytes(key, it->second);
        ints_.erase(it);
    }
    texts_[key] = value;
    return true;
}

bool SettingsStore::recorded(const std::string& key) const {
    return std::find(unrecorded_.begin(), unrecorded_.end(), key) == unrecorded_.end();
}

// Integers and texts live in separate maps, so one key may exist in both; either counts.
bool SettingsStore::hasKey(const std::string& key) const { return ints_.count(key) || texts_.count(key); }

bool SettingsStore::save() {
    if (folder_.empty()) return true;  // memory only
    const std::string main = folder_ + "/" + kFileName, backup = folder_ + "/" + kBackupName;
    const std::string tmp = main + ".tmp";
    const std::string text = serialise(ints_, texts_);
#ifndef __EMSCRIPTEN__
    // The new file is written and renamed over the old one at once, so the
    // values survive the process being killed; the sync that makes them
    // survive a power cut is coalesced (see sync()). The temporary file is
    // always made new: whatever had its name (a link planted to an outside
    // file, a pipe that would block the open) is removed, never opened.
    bool ok = data::writeNewFile(tmp, text, false);
    int err = errno;
    if (!ok) {
        ::unlink(tmp.c_str());
        saveFailed("cannot write " + tmp + ": " + std::strerror(err));
        return false;
    }
    // The current good file becomes the backup through a link under a
    // temporary name renamed over the old backup, so that a good backup and
    // a good main file exist at every instant; then the new file takes its place.
    struct stat st;
    if (::stat(main.c_str(), &st) == 0) {
        const std::string backupTmp = backup + ".tmp";
        ::unlink(backupTmp.c_str());
        bool linked = ::link(main.c_str(), backupTmp.c_str()) == 0;
        if (!linked) {
            std::error_code ec;
            linked = std::filesystem::copy_file(main, backupTmp, ec);
        }
        if (linked) ::rename(backupTmp.c_str(), backup.c_str());
    }
    if (::rename(tmp.c_str(), main.c_str()) != 0) {
        saveFailed("cannot replace " + main + ": " + std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    unsynced_ = true;
    saveSucceeded();
    logSaved();
    if (secondsSinceSync() >= kSyncInterval) sync();
    return true;
#else
    FILE* f = std::fopen(tmp.c_str(), "wb");
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f) ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok && std::filesystem::exists(main, ec))
        std::filesystem::copy_file(main, backup, std::filesystem::copy_options::overwrite_existing, ec);
    ok = ok && std::rename(tmp.c_str(), main.c_str()) == 0;
    // The page's files vanish with it: the browser's storage keeps the copy.
    ok = ok && web::persistFile(backup) && web::persistFile(main);
    if (!ok) {
        saveFailed("cannot write " + main);
        return false;
    }
    saveSucceeded();
    logSaved();
    return ok;
#endif
}

void SettingsStore::saveFailed(const std::string& what) {
    lastFailure_ = what;
    if (failedSaves_++ == 0)
        Log::line("Settings could not be saved (" + what + "); the game goes on, trying again at every save");
}

void SettingsStore::saveSucceeded() {
    if (failedSaves_ == 0) return;
    Log::line("Settings saved again, after " + std::to_string(failedSaves_) + " failed save" +
              (failedSaves_ == 1 ? "" : "s"));
    failedSaves_ = 0;
}

void SettingsStore::logSaved() const {
    if (logged_.empty()) return;
    std::string line = "Settings saved:";
    for (const auto& k : logged_) line += " " + k + "=" + std::to_string(getInt(k));
    Log::line(line);
}

double SettingsStore::secondsSinceSync() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - lastSync_).count();
}

void SettingsStore::sync() {
#ifndef __EMSCRIPTEN__
    if (!unsynced_ || folder_.empty()) return;
    unsynced_ = false;
    ++syncs_;
    lastSync_ = std::chrono::steady_clock::now();
    const std::string main = folder_ + "/" + kFileName;
    // Not blocking: something put in the file's place meanwhile may be a pipe.
    int fd = ::open(main.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    syncFolder(folder_);
#endif
}

void SettingsStore::tick() {
    if (unsynced_ && secondsSinceSync() >= kSyncInterval) sync();
}

bool SettingsStore::saveDurable() {
    bool ok = save();
    sync();
    return ok;
}

namespace Settings {
namespace {
SettingsStore* store() { return Engine::current() ? Engine::current()->settings() : nullptr; }
}  // namespace
int getInt(const std::string& key) { return store() ? store()->getInt(key) : 0; }
bool hasKey(const std::string& key) { return store() && store()->hasKey(key); }
void setInt(const std::string& key, int value) {
    if (store()) store()->setInt(key, value);
}
std::string getString(const std::string& key) { return store() ? store()->getString(key) : std::string(); }
void setString(const std::string& key, const std::string& value) {
    if (store()) store()->setString(key, value);
}
void save() {
    if (store()) store()->save();
}
void saveDurable() {
    if (store()) store()->saveDurable();
}
}  // namespace Settings

}  // namespace rd
