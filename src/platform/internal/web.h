// The browser side of the platform, for the web build only: the page's
// animation-frame loop, the page's safe area and the browser's storage that
// keeps the settings store across reloads.
#pragma once

#ifdef __EMSCRIPTEN__

#include <functional>
#include <string>
#include <vector>

namespace rd::web {

// Hands the frame loop to the browser: step() runs once per animation frame
// until it returns false; then finish() runs and the loop ends. Does not return.
void runLoop(std::function<bool()> step, std::function<void()> finish);

// Whether the browser asks for reduced motion (the player's system setting).
bool prefersReducedMotion();

// Copies a file of the in-memory file system into the browser's storage (or
// removes the stored copy when the file is gone); false when the browser refused.
// The copy is complete when this returns.
bool persistFile(const std::string& path);
// Writes the stored copy of a file back into the in-memory file system when
// the browser has one and the file is not there yet.
void restoreFile(const std::string& path);
// The names of the files the browser's storage keeps in a folder (ending in '/').
std::vector<std::string> storedFiles(const std::string& folder);

}  // namespace rd::web

#endif  // __EMSCRIPTEN__
