// What the command line chose for a run: window, folders, start scene, frame
// count, seed, screenshot. The engine parts read it when they are installed;
// the program layer (app.h) fills it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rd {

struct AppOptions {
    bool fullscreen = false;
    bool windowed = false;
    int width = 1280, height = 720;
    // A notch and system bars to keep clear of, as a phone has them: insets in
    // pixels (left, top, right, bottom); -1 keeps what the platform says.
    int safeArea[4] = {-1, -1, -1, -1};
    // The screen's pixels per inch; 0: the display's own, or 96.
    float dpi = 0;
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
    // A player without a person: "" off, "normal" or "boss" (which mode it chooses).
    std::string autoplay;
    std::string record;  // write the run's input to this file as it goes
    std::string replay;  // play a recorded run again, exactly
    // --daily [YYYY-MM-DD]: the run of that day (today when it is left out),
    // the same world for every player; -1 when not asked for.
    int dailyDay = -1;
    std::string daily;
    bool dailyAsked = false;
    // A kept run given as the first argument, watched once the menu shows.
    std::string openRun;
    int64_t printStateHash = 0;  // every this many frames, the state hash on stdout
    bool printState = false;     // at the end, the run's counters and the store as one JSON object
    // KEY=VALUE pairs stored before the first scene (trying things out, screenshots).
    std::vector<std::string> sets;
    // Scripted input, FRAME:ACTION[:WHAT]: "tap" a button by its path, "press" or
    // "release" a key by name (screenshots of given moments, bug reports).
    std::vector<std::string> steps;
    // Silent runs keep a list of the sounds asked for, for tests to read; the
    // program reads none, so its long headless runs keep none.
    bool keepSoundRequests = true;
};

// A --set value: a text for the keys the game keeps texts under, and for
// every other key a whole number in plain digits ("+5", " 5", "3abc" and
// "abc" are mistakes), so that a key holds one kind of value.
struct SetValue {
    std::string key, text;
    bool isNumber = false;
    int number = 0;
};
// Reads KEY=VALUE; false with the reason when it is not one.
bool parseSet(const std::string& kv, const std::vector<std::string>& textKeys, SetValue& out, std::string& why);

}  // namespace rd
