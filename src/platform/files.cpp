// The one byte reader: SDL_RWops serves desktop files and the web build's
// preloaded files alike. Only regular files of a bounded size are read: a
// folder, a pipe or a device where a file should be is refused before it is
// opened, so it can neither hang the start nor eat the memory.
#include <SDL2/SDL_rwops.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "data.h"

#include <fcntl.h>
#include <unistd.h>

namespace rd::data {

namespace {

std::string megabytes(size_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

// Whether `path` names a regular file (links followed) no larger than maxBytes.
bool regularFile(const std::string& path, size_t maxBytes, std::string& why) {
    std::error_code ec;
    auto st = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(st)) {
        why = "no such file";
        return false;
    }
    if (std::filesystem::is_directory(st)) {
        why = "it is a folder, not a file";
        return false;
    }
    if (!std::filesystem::is_regular_file(st)) {
        why = "it is not a regular file";
        return false;
    }
    auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > maxBytes) {
        why = "it is larger than " + megabytes(maxBytes);
        return false;
    }
    return true;
}

// Reads at most `limit` bytes; false when the file turns out to hold more than
// `allowed` (it may have grown since it was looked at).
bool readUpTo(const std::string& path, size_t limit, size_t allowed, std::string& out, std::string& why) {
    out.clear();
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) {
        why = std::string("cannot open it (") + SDL_GetError() + ")";
        return false;
    }
    char buf[16384];
    while (out.size() < limit) {
        size_t want = std::min(sizeof buf, limit - out.size());
        size_t n = SDL_RWread(rw, buf, 1, want);
        if (n == 0) break;
        out.append(buf, n);
    }
    SDL_RWclose(rw);
    if (out.size() > allowed) {
        out.clear();
        why = "it is larger than " + megabytes(allowed);
        return false;
    }
    return true;
}

}  // namespace

bool readFile(const std::string& path, std::string& out, std::string* why, size_t maxBytes) {
    std::string reason;
    bool ok = regularFile(path, maxBytes, reason) && readUpTo(path, maxBytes + 1, maxBytes, out, reason);
    if (!ok) {
        out.clear();
        if (why) *why = reason;
    }
    return ok;
}

bool readFileHead(const std::string& path, size_t count, std::string& out, std::string* why) {
    std::string reason;
    bool ok = regularFile(path, SIZE_MAX, reason) && readUpTo(path, count, count, out, reason);
    if (!ok) {
        out.clear();
        if (why) *why = reason;
    }
    return ok;
}

std::vector<std::string> listFiles(const std::string& folder, const std::string& extension) {
    // Names relative to the folder, without the extension, sorted.
    std::vector<std::string> out;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return out;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().extension() != extension) continue;
        // A folder or a pipe under a data file's name is listed all the same,
        // so the data check reports it instead of passing over it.
        std::error_code fec;
        if (it->is_directory(fec)) {
            it.disable_recursion_pending();
        }
        // Named by where they are listed, not where a link leads (relative()
        // would follow a linked file into the folder it really lives in).
        auto rel = it->path().lexically_relative(folder).replace_extension().generic_string();
        out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool writeNewFile(const std::string& path, const std::string& text, bool sync) {
    ::unlink(path.c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    int err = errno;
    if (ok && sync && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    errno = err;
    return ok;
}

}  // namespace rd::data
