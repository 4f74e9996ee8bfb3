/*
 * Writes each log line to stderr, to an optional file and to every live capture, all steered by
 * globals without locking. Captures form a linked list through the one opened before, with
 * gCapture as the newest.
 */
#include "log.h"

#include <cstdio>

namespace rd {
namespace {
FILE* gFile = nullptr;
bool gEcho = true;
LogCapture* gCapture = nullptr;
}  // namespace

void Log::line(std::string_view text) {
    if (gEcho) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (gFile) {
        std::fwrite(text.data(), 1, text.size(), gFile);
        std::fputc('\n', gFile);
        // Flushing after each line keeps the file current even if the program then crashes.
        std::fflush(gFile);
    }
    for (LogCapture* c = gCapture; c; c = c->previous_) c->lines_.emplace_back(text);
}

void Log::openFile(const std::string& path) {
    if (gFile) std::fclose(gFile);
    gFile = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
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
