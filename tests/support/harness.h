// Runs the real game headless for tests: the real assets, a fixed frame time
// of 1/60 s, a seeded random source and a fresh data folder per harness.
#pragma once

#include <memory>
#include <string>

#include "platform/app.h"
#include "platform/engine.h"
#include "platform/settings.h"
#include "support/temp_dir.h"

namespace rdtest {

class GameHarness {
public:
    struct Options {
        std::string scene;  // empty: the first scene of the list
        uint64_t seed = 1;
        std::string assets = RUNDOWN_ASSETS_OUT;
        // Settings written before the scene loads, as a returning player has them.
        std::vector<std::pair<std::string, int>> settings;
        // The screen: its size, insets (left, top, right, bottom; -1 for none) and density (0 for 96).
        int width = 1280, height = 720;
        int safeArea[4] = {-1, -1, -1, -1};
        float dpi = 0;
    };
    GameHarness() : GameHarness(Options{}) {}
    explicit GameHarness(Options options);
    ~GameHarness();

    rd::Engine& engine() { return *engine_; }
    rd::SettingsStore& settings() { return store_; }
    const std::string& dataDir() const { return data_.path(); }
    bool loaded() const { return loaded_; }

    void step(int frames = 1);
    void seconds(double s);
    // Calls an operation by "Type.operation" on the first live component of that type.
    bool press(const std::string& typeDotOp, const rd::OpArg& arg = {});
    rd::SceneObject* find(const std::string& path) { return engine_->findPath(path); }
    // Puts away everything of the scene but its camera (and the camera's own
    // children), with the camera back at the origin: a bare stage for tests that draw.
    void keepOnlyCamera();
    // A run without its dangers, for tests of the run's clock, pace and ground:
    // the spawners are gone, the ground has no pits or spikes, and the runner
    // has lives enough for whatever else it meets. Call it after the first frame.
    void calm(bool keepSpikes = false);
    template <class T>
    T* behaviour() {
        for (rd::SceneObject* o : engine_->objects())
            if (T* t = o->get<T>()) return t;
        return nullptr;
    }

private:
    TempDir data_;
    rd::SettingsStore store_;
    std::unique_ptr<rd::Engine> engine_;
    rd::AppOptions options_;
    bool loaded_ = false;
};

}  // namespace rdtest
