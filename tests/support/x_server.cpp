/*
 * Runs a private Xvfb and points this process at it through DISPLAY and SDL_VIDEODRIVER. The
 * constructor waits until the server has written its display number, then saves and replaces the
 * two variables; the destructor puts them back and ends the server. SDL reads them when its video
 * starts, so the XServer has to exist before that.
 */
#include "support/x_server.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace rdtest {

namespace {
// Tells an unset variable from one set to empty, so that restoreEnv can bring back either state.
bool readEnv(const char* name, std::string& out) {
    const char* v = std::getenv(name);
    if (v) out = v;
    return v != nullptr;
}

void restoreEnv(const char* name, bool had, const std::string& value) {
    if (had) setenv(name, value.c_str(), 1);
    else unsetenv(name);
}
}  // namespace

XServer::XServer(int width, int height) {
    const std::string xvfb = RUNDOWN_XVFB;
    if (access(xvfb.c_str(), X_OK) != 0) {
        why_ = "no Xvfb was found when the build was configured (scripts/install-deps installs it)";
        return;
    }
    // -displayfd: the server takes the first free display number and writes it
    // to that descriptor once it accepts connections.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Descriptor 1 is the server's stdout, which Background sends to the file "display"; that is
    // where the number turns up.
    server_ = std::make_unique<Background>(
        xvfb, std::vector<std::string>{"-screen", "0", screen, "-nolisten", "tcp", "-displayfd", "1"},
        dir_.file("display"), dir_.file("log"));
    if (!server_->started()) {
        why_ = "cannot start " + xvfb;
        return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string number;
    while (std::chrono::steady_clock::now() < until) {
        number = dir_.read("display");
        // The line end marks a complete number: "1" alone could still become "12".
        if (number.find('\n') != std::string::npos) break;
        // A server that has already ended is reported at once with its log, rather than after the
        // full 20 s.
        if (int code = server_->waitFor(0); code >= 0) {
            why_ = xvfb + " ended (" + std::to_string(code) + "): " + dir_.read("log");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (number.find('\n') == std::string::npos) {
        why_ = xvfb + " gave no display number within 20 s: " + dir_.read("log");
        return;
    }
    // Filling display_ makes running() true. The early returns above leave it empty and the
    // environment untouched, so the destructor then has nothing to restore.
    display_ = ":" + number.substr(0, number.find('\n'));
    hadDisplay_ = readEnv("DISPLAY", oldDisplay_);
    hadDriver_ = readEnv("SDL_VIDEODRIVER", oldDriver_);
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
}

XServer::~XServer() {
    if (running()) {
        restoreEnv("DISPLAY", hadDisplay_, oldDisplay_);
        restoreEnv("SDL_VIDEODRIVER", hadDriver_, oldDriver_);
    }
    // Null when no Xvfb was found to start.
    if (!server_) return;
    // Asked to end, it removes its socket and lock file; killed, it would leave them.
    server_->signal(SIGTERM);
    if (server_->waitFor(10) < 0) server_->kill();
}

}  // namespace rdtest
