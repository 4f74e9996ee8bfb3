// Runs the real game headless for tests: the real assets, a fixed frame time
// of 1/60 s, a seeded random source and a fresh data folder per harness.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/boot.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "platform/ui.h"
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
        // A real window of that size on the display SDL finds (a test's own X
        // server), drawn with this renderer ("auto", "software", "accelerated");
        // sound stays recorded as without one.
        bool window = false;
        std::string renderer = "auto";
    };
    GameHarness() : GameHarness(Options{}) {}
    explicit GameHarness(Options options);
    ~GameHarness();

    rd::Engine& engine() { return boot_->engine(); }
    rd::SettingsStore& settings() { return boot_->store(); }
    const std::string& dataDir() const { return data_.path(); }
    bool loaded() const { return boot_->running(); }
    // Why the window asked for did not open (then nothing is loaded).
    const std::string& windowError() const { return windowError_; }

    void step(int frames = 1);
    void seconds(double s);
    // Steps until `done` holds (checked before each frame); the frames it took,
    // or -1 when it still does not hold after maxFrames.
    int stepUntil(const std::function<bool()>& done, int maxFrames);
    // A key or a gamepad button pressed for one frame and let go in the next.
    void tap(rd::Key key);
    void tapPad(int button);
    // A finger put down on the middle of the object's layout rectangle and lifted
    // in the next frame, as a player taps a button; false when there is no such rectangle.
    bool tapOn(const std::string& path);
    // Keys and the gamepad on the menus: the button whose focus mark is shown
    // (nullptr when none is), and the arrows (or the d-pad) pressed, each the
    // way the wanted button lies from the focused one, until it has the focus;
    // false when it never gets there.
    rd::Button* focusedButton();
    bool focusWithArrows(const std::string& buttonPath, bool gamepad = false);
    // Calls an operation by "Type.operation" on the first live component of that type.
    bool press(const std::string& typeDotOp, const rd::OpArg& arg = {});
    rd::SceneObject* find(const std::string& path) { return engine().findPath(path); }
    // Puts away everything of the scene but its camera (and the camera's own
    // children), with the camera back at the origin: a bare stage for tests that draw.
    void keepOnlyCamera();
    // A run without its dangers, for tests of the run's clock, pace and ground:
    // the spawners are gone, the ground has no pits or spikes, and the runner
    // has lives enough for whatever else it meets. Call it after the first frame.
    void calm(bool keepSpikes = false);
    // The ground laid end to end from now on, without pits (the pieces laid so
    // far are moved together); spikes and release points stay only if asked.
    void layGroundEndToEnd(bool keepSpikes, bool keepReleasePoints);
    // Fires the gun in hand and shows `target` where the shot is about to be,
    // clear of the gun itself (the runner stands still); `box` is where the
    // target's trigger box stands from its origin. The shot, or null.
    rd::SceneObject* shootAt(rd::SceneObject* target, rd::Vec3 box);
    template <class T>
    T* behaviour() {
        for (rd::SceneObject* o : engine().objects())
            if (T* t = o->get<T>()) return t;
        return nullptr;
    }

private:
    TempDir data_;
    std::unique_ptr<rd::Boot> boot_;
    std::string windowError_;
};

// The store as the next launch would find it if the process were killed now:
// a copy of the file on disk, opened on its own (a save renames a whole file
// into place, so the file there is always complete).
std::map<std::string, int> storeAfterAKill(const GameHarness& h);

}  // namespace rdtest
