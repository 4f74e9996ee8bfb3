// The scheduler: the frame loop's phases in their fixed order, the clocks
// they count, the lists of behaviours that take per-frame and physics steps,
// the first-frame queue, and the timed routines and repeating timers
// behaviours own. The engine owns one, forwards its frame(), routine and timer
// calls here and reads its clocks from it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/behaviour.h"
#include "platform/engine.h"
#include "platform/ref.h"

namespace rd {

class Engine;

namespace internal {

class Scheduler {
public:
    // The frame's clocks in microseconds, and the frame count.
    struct Clocks {
        int64_t time = 0, unscaledTime = 0, delta = 0, unscaledDelta = 0;
        int64_t frames = 0;
    };

    // switchAndSweep is the engine's turn after the end-of-frame step: the
    // booked scene switch, then freeing what died.
    Scheduler(Engine& engine, std::function<void()> switchAndSweep);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // One frame: input and UI events; fixed physics steps; first frames;
    // per-frame steps; routines; timers; animation; end of frame; scene switch
    // and sweep; drawing.
    void frame(double unscaledDt);
    const Clocks& clocks() const { return clocks_; }
    const FrameCost& cost() const { return cost_; }
    void resetCost() { cost_ = {}; }

    // Books the behaviour's first frame for the frame after this one.
    void queueFirstFrame(Behaviour* b);

    RoutineId startRoutine(Behaviour* owner, Routine::Handle h);
    void startChildRoutine(ObjectId owner, Routine::Handle h, std::shared_ptr<bool> done);
    void stopRoutine(RoutineId id);
    bool routineRunning(RoutineId id) const;
    void stopRoutinesOf(const Behaviour* owner);

    void addTimer(Behaviour* owner, const std::string& op, double first, double period, bool once);
    void addTimer(Behaviour* owner, const std::string& key, std::function<void(Behaviour*)> call, double first,
                  double period, bool once);
    void cancelTimers(const Behaviour* owner, const std::string& op);
    bool hasTimer(const Behaviour* owner, const std::string& op) const;

    // The scheduler's part of the sweep after a frame: behaviours that need no
    // step leave the lists; when objects died, so do theirs, and their routines' frames go.
    void sweep(bool anyDead);
    // Destroys every routine frame and empties the lists, before the objects go.
    void shutdown();

    // Both clocks moved by these amounts: pending waits and timers move with them.
    void rebaseClocks(int64_t scaledBy, int64_t unscaledBy);
    // Where each frame's real time comes from (Engine::setFrameTimeSource).
    void setFrameTimeSource(std::function<double(double)> source) { frameTimeSource_ = std::move(source); }
    int64_t fixedAccumulator() const { return fixedAccumulator_; }
    void setFixedAccumulator(int64_t us) { fixedAccumulator_ = us; }

private:
    struct RoutineEntry {
        RoutineId id;
        ObjectId owner;
        Routine::Handle handle;
        std::shared_ptr<bool> done;
        bool stopped = false;
    };
    struct TimerEntry {
        ObjectId owner;
        std::string op;  // the operation's name, or the key of a typed timer
        std::function<void(Behaviour*)> call;  // typed timers only
        int64_t next;
        int64_t period;
        bool once;
        bool cancelled = false;
    };

    void runFixedSteps();
    void runFirstFrames();
    void runUpdates();
    void runRoutines();
    void runTimers();
    void registerBehaviour(Behaviour* b);
    // Frames of stopped routines are destroyed here, outside any resume.
    void dropStoppedRoutines();

    Engine& engine_;
    std::function<void()> switchAndSweep_;
    Clocks clocks_;
    FrameCost cost_;
    std::vector<Behaviour*> updateList_;
    std::vector<Behaviour*> fixedList_;
    std::vector<std::pair<Ref<Behaviour>, int64_t>> firstFrameQueue_;
    std::vector<RoutineEntry> routines_;
    std::vector<TimerEntry> timers_;
    RoutineId nextRoutineId_ = 1;
    int64_t fixedAccumulator_ = 0;
    std::function<double(double)> frameTimeSource_;
};

}  // namespace internal
}  // namespace rd
