// The debug log: one line of text at a time, to stderr and to a log file in the
// data folder. Tests capture it to check what the game said.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rd {

namespace Log {
void line(std::string_view text);
// Sends every following line also to this file, after what earlier runs
// wrote there, beginning with `banner` when it is not empty. A file grown past
// kMaxFileBytes (at the start or while the game runs) is first moved to
// PATH.1, replacing the one before, so the log keeps one run's worth or more
// and never fills the disk. An empty path closes it.
void openFile(const std::string& path, const std::string& banner = {});
constexpr long kMaxFileBytes = 1L << 20;
// Whether lines also go to stderr (tests turn it off to keep their output clean).
void setEcho(bool echo);
}  // namespace Log

// While alive, records every logged line.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(std::string_view fragment) const;
    void clear() { lines_.clear(); }

private:
    friend void Log::line(std::string_view);
    std::vector<std::string> lines_;
    LogCapture* previous_;
};

}  // namespace rd
