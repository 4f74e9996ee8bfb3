// What the command line chose for a run: window, folders, start scene, frame
// count, seed, screenshot. The engine parts read it when they are installed;
// the program layer (app.h) fills it.
#pragma once

#include <cstdint>
#include <string>

namespace rd {

struct AppOptions {
    bool fullscreen = false;
    bool windowed = false;
    int width = 1280, height = 720;
    std::string dataDir;
    std::string assetsDir;
    std::string scene;
    bool headless = false;
    int64_t frames = -1;  // run this many frames and quit; -1: until asked to quit
    bool seeded = false;
    uint64_t seed = 0;
    std::string screenshot;
    bool checkData = false;
    std::string renderer = "auto";
};

}  // namespace rd
