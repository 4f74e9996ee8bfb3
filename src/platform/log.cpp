#include "log.h"

#include <cstdio>
#include <string>

namespace rd {
namespace {
FILE* gFile = nullptr;
std::string gPath;
long gBytes = 0;
bool gEcho = true;
LogCapture* gCapture = nullptr;

// Opens the log for appending, moving a full one aside first.
void openForAppend() {
    if (FILE* f = std::fopen(gPath.c_str(), "a")) {
        std::fseek(f, 0, SEEK_END);
        long size = std::ftell(f);
        if (size < Log::kMaxFileBytes) {
            gFile = f;
            gBytes = size < 0 ? 0 : size;
            return;
        }
        std::fclose(f);
        std::rename(gPath.c_str(), (gPath + ".1").c_str());
    }
    gFile = std::fopen(gPath.c_str(), "a");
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
