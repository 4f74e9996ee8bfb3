// Starting the engine for a run: the one way the program, the tests, the
// benchmarks, the fuzzers and a server that replays runs bring up the engine,
// its component types, the project, the engine parts, the settings store and
// the first scene. A Boot owns what it started and takes it down again in
// its destructor, on every way out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_options.h"
#include "engine.h"
#include "settings.h"

namespace rd {

class Recorder;
struct Recording;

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
    // The store's keys whose values the program's log shows at each save, so
    // that a killed run shows what it had made safe.
    std::vector<std::string> loggedKeys;
    // The store's keys no recording carries (SettingsStore::keepOutOfRecordings).
    std::vector<std::string> unrecordedKeys;
    // The tags the game's code asks for and the scenes it loads by name: the
    // data check refuses data that tags an object otherwise, and a project
    // that lists one of these scenes no more.
    std::vector<std::string> tags;
    std::vector<std::string> scenes;
};

// How far a start goes.
struct BootPlan {
    AppOptions options;
    // The program's own start: the data is checked first and refuses the start
    // when it has errors (with options.checkData the check is all there is);
    // the data folder is locked and the log opened in it; --set values are
    // stored and saved.
    bool program = false;
    // A window of options' size even though options.headless keeps the sound
    // device closed (tests of the window, with their sound recorded).
    bool window = false;
    // A project given as it is instead of the assets' project.json (fuzzers).
    std::optional<ProjectConfig> project;
    // false: the engine is ready but no scene is loaded (fuzzers).
    bool loadScene = true;
    // Numbers written into the store before the first scene, as a returning
    // player has them; unlike --set they are not saved.
    std::vector<std::pair<std::string, int>> values;
    // A recording's own text to replay, in place of options.replay's file (a
    // server that checks the runs players send it).
    std::string replayText;
};

// The build's version, as its recordings name it: only the same build replays a run.
const char* buildVersion();

class Boot {
public:
    Boot(const GameSetup& game, BootPlan plan);
    // The game's own systems go, then the engine parts; the store is let go
    // (and the log closed, when the start opened it).
    ~Boot();
    Boot(const Boot&) = delete;
    Boot& operator=(const Boot&) = delete;

    // Whether the engine runs, with its first scene unless the plan said otherwise.
    bool running() const { return running_; }
    // When it does not: the program's exit code (0 a data check that found
    // nothing, 1 data or a start step that failed, 2 a mistake in the options
    // or the recording, 3 a data folder another game holds) and what to tell
    // the user, a line each.
    int exitCode() const { return exitCode_; }
    const std::vector<std::string>& messages() const { return messages_; }
    // Whether the data check ran (the program's start), and the errors it found.
    bool dataChecked() const { return dataChecked_; }
    size_t dataErrors() const { return dataErrors_; }

    Engine& engine() { return *engine_; }
    SettingsStore& store() { return store_; }
    const GameSetup& game() const { return game_; }
    const AppOptions& options() const { return plan_.options; }
    // The scene the run started in.
    const std::string& startScene() const { return startScene_; }
    // The recording a replay plays, or nullptr.
    const Recording* replay() const { return replay_.get(); }
    // The recording being written, or nullptr.
    Recorder* recorder() { return recorder_.get(); }

private:
    bool start();
    bool readReplay();
    bool checkData();
    bool openStore();
    bool storeValues();
    bool openWindow();
    bool startRecording();
    bool fail(int code, std::string message);

    GameSetup game_;
    BootPlan plan_;
    SettingsStore store_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Recording> replay_;
    std::unique_ptr<Recorder> recorder_;
    std::string startScene_;
    std::vector<std::string> messages_;
    size_t dataErrors_ = 0;
    bool dataChecked_ = false;
    int exitCode_ = 0;
    bool running_ = false;
    bool partsInstalled_ = false;
    bool gameInstalled_ = false;
    bool logOpened_ = false;
};

}  // namespace rd
