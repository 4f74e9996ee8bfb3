#include "log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace rd {
namespace {
FILE* gFile = nullptr;
std::string gPath;
long gBytes = 0;
bool gEcho = true;
LogCapture* gCapture = nullptr;

// Opens a file to append to, only when it is a regular file or not there yet:
// a pipe in its place would block the open (beyond a terminate signal), a
// device would swallow the log. Null, with the reason, otherwise.
FILE* openToAppend(const std::string& path, std::string& why) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = errno == ENXIO ? "it is a pipe" : std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = "it is not a regular file";
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, O_APPEND);  // writes may wait for the disk again
    FILE* f = ::fdopen(fd, "a");
    if (!f) {
        why = std::strerror(errno);
        ::close(fd);
    }
    return f;
}

// Opens the log for appending, moving a full one aside first.
void openForAppend() {
    std::string why;
    if (FILE* f = openToAppend(gPath, why)) {
        std::fseek(f, 0, SEEK_END);
        long size = std::ftell(f);
        if (size < Log::kMaxFileBytes) {
            gFile = f;
            gBytes = size < 0 ? 0 : size;
            return;
        }
        std::fclose(f);
        std::rename(gPath.c_str(), (gPath + ".1").c_str());
    } else {
        Log::line("The log " + gPath + " cannot be written (" + why + "); the game goes on without it");
        gPath.clear();
        return;
    }
    gFile = openToAppend(gPath, why);
    gBytes = 0;
}

void write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), gFile);
    std::fputc('\n', gFile);
    std::fflush(gFile);
    gBytes += long(text.size()) + 1;
    if (gBytes >= Log::kMaxFileBytes) {
        std::fclose(gFile);
        gFile = nullptr;
        openForAppend();
    }
}
}  // namespace

void Log::line(std::string_view text) {
    if (gEcho) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (gFile) write(text);
    for (LogCapture* c = gCapture; c; c = c->previous_) c->lines_.emplace_back(text);
}

void Log::openFile(const std::string& path, const std::string& banner) {
    if (gFile) std::fclose(gFile);
    gFile = nullptr;
    gPath = path;
    if (path.empty()) return;
    openForAppend();
    if (gFile && !banner.empty()) write(banner);
}

void Log::setEcho(bool echo) { gEcho = echo; }

LogCapture::LogCapture() : previous_(gCapture) { gCapture = this; }

LogCapture::~LogCapture() {
    // Captures nest; they are always closed in reverse order of opening.
    gCapture = previous_;
}

bool LogCapture::contains(std::string_view fragment) const {
    for (const auto& l : lines_)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace rd
