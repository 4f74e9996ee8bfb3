// An X server of the benchmark's own (Xvfb) at a given screen size, so that a
// window is never larger than the screen and no other program's windows share
// it; it falls back on $DISPLAY where Xvfb is not installed, and is stopped by
// its process id.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace bench {

struct XServer {
    pid_t pid = -1;
    std::string display;  // empty: no X server at all

    XServer(int w, int h) {
        const char* existing = std::getenv("DISPLAY");
        int fds[2];
        if (pipe(fds) != 0) return;
        std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-screen",    "0",        screen.c_str(), "-nolisten",
                              "tcp",  "-displayfd", fd.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid = -1;
            close(fds[0]);
            if (existing) display = existing;
            return;
        }
        char number[32] = {};
        struct pollfd p {
            fds[0], POLLIN, 0
        };
        if (poll(&p, 1, 10000) > 0) {
            ssize_t n = read(fds[0], number, sizeof number - 1);
            if (n > 0) display = ":" + std::string(number, size_t(n)).substr(0, std::strcspn(number, "\n"));
        }
        close(fds[0]);
    }
    ~XServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
};

}  // namespace bench
