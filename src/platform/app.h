// The program around the engine: the command line, the data and assets
// folders, the settings store, start-up checks and the frame loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app_options.h"

namespace rd {

class Engine;
class Registry;

// What the game adds to the engine.
struct GameSetup {
    std::function<void(Registry&)> registerTypes;
};

// Parses the command line; returns an exit code >= 0 when the program should
// end right away (--help, --version, a bad option).
int parseOptions(int argc, char** argv, AppOptions& out);
// Where the assets are when --assets is not given: next to the executable,
// then in the install prefix.
std::string defaultAssetsDir();
std::string defaultDataDir();

// The engine layer's own component types (colliders, sprite renderers, ...).
void registerEngineTypes(Registry& registry);
// Hooks for the engine parts that need the engine before a scene loads
// (asset kinds, systems); each part adds its own.
void installEngineParts(Engine& engine, const AppOptions& options);
void removeEngineParts(Engine& engine);

int runApp(int argc, char** argv, const GameSetup& game);

}  // namespace rd
