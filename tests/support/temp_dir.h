// A fresh temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <string>
#include <vector>

namespace rdtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& relative) const { return path_ + "/" + relative; }
    // Writes a file below the folder, creating its folders.
    void write(const std::string& relative, const std::string& text) const;
    std::string read(const std::string& relative) const;

private:
    std::string path_;
};

// Runs a program with arguments (no shell); returns its exit code and output.
struct RunResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};
RunResult runProgram(const std::string& program, const std::vector<std::string>& args);
// The same with stdout into a file of its own (output then holds stderr only),
// so that what a program prints for scripts is not mixed with its log.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& stdoutPath);
// The same, killed when it has not ended after `seconds`: exitCode is then kTimedOut.
constexpr int kTimedOut = -2;
RunResult runProgramWithin(double seconds, const std::string& program, const std::vector<std::string>& args);

// A program running in the background, stdout and stderr into files; the
// destructor kills it (SIGKILL) if it still runs.
class Background {
public:
    Background(const std::string& program, const std::vector<std::string>& args, const std::string& stdoutPath,
               const std::string& stderrPath);
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    bool started() const { return pid_ > 0; }
    // SIGKILL, then waits for it to be gone.
    void kill();
    // Sends it a signal (SIGTERM, SIGINT) and returns at once.
    void signal(int sig);
    // Waits up to `seconds` for it to end: its exit code (128 + the signal
    // when one ended it), or -1 while it still runs.
    int waitFor(double seconds);

private:
    int pid_ = -1;
};

// Whether one of the data errors mentions both texts (a file and JSON path, and what is wrong there).
bool anyErrorWith(const std::vector<std::string>& errors, const std::string& a, const std::string& b);

}  // namespace rdtest
