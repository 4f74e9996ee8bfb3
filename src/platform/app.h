// The program around the engine: the command line, the data and assets
// folders, the settings store, start-up checks and the frame loop.
#pragma once

#include <functional>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "app_options.h"

namespace rd {

class Engine;
class Registry;
class SettingsStore;

// What a state hash and --print-state take from the game: named numbers.
class StateWriter {
public:
    virtual ~StateWriter() = default;
    virtual void number(const std::string& name, int64_t value) = 0;
};

// What the game adds to the engine.
struct GameSetup {
    std::function<void(Registry&)> registerTypes;
    // After the engine parts, before the first scene: the game's own systems (the bot of --autoplay).
    std::function<void(Engine&, const AppOptions&)> install;
    // Before the engine parts go.
    std::function<void(Engine&)> uninstall;
    // The game's counters, for the state hash and --print-state.
    std::function<void(StateWriter&)> describeState;
    // More for --print-state only, kept out of the hash: what watches the run
    // (the bot's own counts) rather than the run itself.
    std::function<void(StateWriter&)> describeReport;
    // Once the store is read and --set applied, before a recording's header
    // is written: what the game stores from the platform (a default that
    // follows the player's system), so that the recording carries it. Not
    // called for a replay, which plays on the recorded store.
    std::function<void(SettingsStore&)> prepareStore;
    // Printed by --print-state as "options": the values play uses for the
    // player's options (a key never stored is its default).
    std::function<void(StateWriter&)> describeOptions;
    // The store's keys that hold a text; every other key holds a whole number
    // (what --set takes for each).
    std::vector<std::string> textKeys;
};

// Parses the command line; returns an exit code >= 0 when the program should
// end right away (--help, --version, a bad option).
int parseOptions(int argc, char** argv, AppOptions& out, const std::vector<std::string>& textKeys = {});
// Where the assets are when --assets is not given: next to the executable,
// then share/rundown/assets of the prefix the executable was installed into,
// then the prefix the build was configured for.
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
