// An X server of a test's own (Xvfb), so that tests of the desktop window need
// no desktop and disturb none: it takes a display number no other server
// holds, SDL opens its windows there while it lives, and it is stopped by its
// process id when the test ends.
#pragma once

#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace rdtest {

class XServer {
public:
    // One screen of that size in pixels.
    XServer(int width, int height);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool running() const { return !display_.empty(); }
    // ":N" while it runs.
    const std::string& display() const { return display_; }
    // Why there is none, for the test's skip message.
    const std::string& why() const { return why_; }

private:
    TempDir dir_;
    std::unique_ptr<Background> server_;
    std::string display_, why_;
    // What DISPLAY and SDL_VIDEODRIVER were before, put back at the end.
    bool hadDisplay_ = false, hadDriver_ = false;
    std::string oldDisplay_, oldDriver_;
};

}  // namespace rdtest
