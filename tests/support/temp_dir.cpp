/*
 * Gives tests a scratch folder and ways to run other programs. TempDir owns its folder from
 * constructor to destructor. The foreground calls all end in runFor, which collects output through
 * a pipe until it closes or time runs out, then reaps the child. Background leaves the child
 * running with its output in files and keeps its pid until kill() or waitFor() has reaped it; a
 * pid_ of -1 means there is nothing to signal or wait for.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Handed to every child, so variables set by the test process, such as the DISPLAY set by XServer,
// reach the programs it starts.
extern char** environ;

namespace rdtest {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "rundown-test-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so tmpl holds the real path afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // The overload with an error code does not throw for a failed removal, as a destructor must
    // not.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& relative, const std::string& text) const {
    std::filesystem::path p = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete when
    // write() returns.
    std::ofstream(p, std::ios::binary) << text;
}

// A missing file reads as empty text, which lets callers poll for a file a child has yet to fill.
std::string TempDir::read(const std::string& relative) const {
    std::ifstream in(std::filesystem::path(path_) / relative, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

namespace {
// The pointers borrow from program and args, which must outlive the spawn call. The null at the
// end is required by posix_spawn.
std::vector<char*> argvOf(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}
}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args) {
    return runProgram(program, args, std::string());
}

namespace {
// Runs it with stdout (unless it goes to a file) and stderr into one pipe;
// killed after `seconds` when that is not negative.
RunResult runFor(const std::string& program, const std::vector<std::string>& args, const std::string& stdoutPath,
                 double seconds) {
    // Starts with exitCode -1, which is what the caller gets when the pipe or the spawn fails.
    RunResult result;
    int pipefd[2];
    if (pipe(pipefd) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutPath.empty()) posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    else posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    std::vector<char*> argv = argvOf(program, args);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so program must be a path. It returns an error number
    // instead of setting errno.
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end, or read() would never report the end of the
    // output.
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(seconds, 0.0));
    bool timedOut = false;
    for (;;) {
        int wait = -1;
        if (seconds >= 0) {
            // Whole milliseconds, rounded down: with 0.9 ms left the count is 0 and the run counts
            // as timed out.
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                timedOut = true;
                break;
            }
            wait = static_cast<int>(left.count());
        }
        pollfd p{pipefd[0], POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the time left is worked out
        // anew.
        if (poll(&p, 1, wait) <= 0) continue;
        char buf[4096];
        ssize_t n = read(pipefd[0], buf, sizeof buf);
        // The end comes when every holder of the write end has closed it, including processes the
        // program itself started.
        if (n <= 0) break;
        result.output.append(buf, static_cast<size_t>(n));
    }
    close(pipefd[0]);
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    // Reaps the child on both paths, so no zombie is left behind.
    waitpid(pid, &status, 0);
    // An end by signal maps to 128 plus its number, so SIGSEGV (11) gives 139. kTimedOut is
    // negative and cannot be mistaken for either kind of exit.
    result.exitCode = timedOut ? kTimedOut : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}
}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& stdoutPath) {
    return runFor(program, args, stdoutPath, -1);
}

RunResult runProgramWithin(double seconds, const std::string& program, const std::vector<std::string>& args) {
    return runFor(program, args, std::string(), seconds);
}

Background::Background(const std::string& program, const std::vector<std::string>& args, const std::string& stdoutPath,
                       const std::string& stderrPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv = argvOf(program, args);
    pid_t pid = 0;
    // pid_ stays -1 when the spawn fails, which is how started() tells.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

Background::~Background() { kill(); }

void Background::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Forgotten once reaped, because the system may give the same number to another process.
    pid_ = -1;
}

void Background::signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
}

// The exit code is handed out once: the call that reaps the child clears pid_, and later calls
// return -1. Callers that need the code must keep it.
int Background::waitFor(double seconds) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // Checked after waitpid, so waitFor(0) still looks once and returns without sleeping.
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Both texts must occur in the same entry; one in each of two entries does not count.
bool anyErrorWith(const std::vector<std::string>& errors, const std::string& a, const std::string& b) {
    for (const auto& e : errors)
        if (e.find(a) != std::string::npos && e.find(b) != std::string::npos) return true;
    return false;
}

}  // namespace rdtest
