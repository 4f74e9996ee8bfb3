// Game behaviours: the lifecycle steps the engine calls, timed routines
// (coroutines owned by a behaviour) and repeating timers called by operation name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "coro.h"
#include "object.h"

namespace rd {

class Collider;
class Behaviour;
namespace internal {
class Scheduler;
}  // namespace internal

// What a suspended routine waits for.
struct RoutineWait {
    enum class Kind { None, Scaled, Real, NextFrame, Until } kind = Kind::None;
    int64_t until = 0;            // microseconds on the scaled or real clock, or a frame number
    int64_t beganFrame = 0;       // a wait never ends in the frame it began
    std::function<bool()> ready;  // Kind::Until
};

// A timed routine: write a member function returning Routine and co_await
// wait(), waitReal(), nextFrame() or another Routine inside it.
class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        ObjectId owner;
        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept;
    ~Routine();

    Handle release() { return std::exchange(handle_, {}); }

    // Awaiting a routine from another one runs it under the same owner and
    // resumes the waiting one after it has finished.
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Handle waiting);
    void await_resume() const noexcept {}

private:
    Handle handle_;
};

struct WaitAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept { h.promise().wait = std::move(wait); }
    void await_resume() const noexcept {}
};

// Scaled time: stands still while the time scale is 0.
WaitAwaiter wait(double seconds);
// Unscaled time: runs on while the game is frozen.
WaitAwaiter waitReal(double seconds);
WaitAwaiter nextFrame();

using RoutineId = uint64_t;

class Behaviour : public Component {
public:
    // Starts a routine owned by this behaviour; it runs at once up to its first
    // wait. It stops when the behaviour's object is deactivated or destroyed.
    RoutineId startRoutine(Routine routine);
    void stopRoutine(RoutineId id);
    // Whether the routine started under this id is still running.
    bool routineRunning(RoutineId id) const;
    // Calls the registered operation `op` after `first` seconds, then every
    // `period` seconds of scaled time, until cancelled or this behaviour is
    // destroyed. The by-name form is for data; an operation that is unknown or
    // needs an argument is refused here, with a log line naming it.
    void repeat(const std::string& op, double first, double period);
    // Calls it once after `delay` seconds of scaled time.
    void invoke(const std::string& op, double delay);
    void cancelRepeat(const std::string& op = {});
    bool isRepeating(const std::string& op) const;
    // The typed forms, for code: repeat(&GameManager::SpeedUp, 5, 5). A member
    // returning a Routine starts it at each call.
    template <class B, class R>
    void repeat(R (B::*fn)(), double first, double period) {
        addTypedTimer(memberKey(fn), member(fn), first, period, false);
    }
    template <class B, class R>
    void invoke(R (B::*fn)(), double delay) {
        addTypedTimer(memberKey(fn), member(fn), delay, 0, true);
    }
    template <class B, class R>
    void cancelRepeat(R (B::*fn)()) {
        cancelRepeat(memberKey(fn));
    }
    template <class B, class R>
    bool isRepeating(R (B::*fn)()) const {
        return isRepeating(memberKey(fn));
    }

    bool started() const { return started_; }

    // The physics layer delivers contacts through these, after the world step.
    void receiveTriggerEnter(Collider* other) { onTriggerEnter(other); }
    void receiveTriggerExit(Collider* other) { onTriggerExit(other); }
    void receiveCollisionEnter(Collider* other) { onCollisionEnter(other); }
    void receiveCollisionExit(Collider* other) { onCollisionExit(other); }

protected:
    friend class Engine;
    friend class internal::Scheduler;
    virtual void onCreate() {}
    virtual void onActivate() {}
    virtual void onDeactivate() {}
    virtual void onFirstFrame() {}
    // The per-frame and physics steps cost nothing for behaviours that keep
    // these defaults: the engine drops them from its lists the first time.
    virtual void update() { skipsUpdate_ = true; }
    virtual void fixedUpdate() { skipsFixedUpdate_ = true; }
    virtual void onTriggerEnter(Collider* /*other*/) {}
    virtual void onTriggerExit(Collider* /*other*/) {}
    virtual void onCollisionEnter(Collider* /*other*/) {}
    // A solid contact ended (also when the other collider went out of the world).
    virtual void onCollisionExit(Collider* /*other*/) {}
    virtual void onQuit() {}

private:
    using TimerCall = std::function<void(Behaviour*)>;
    template <class B, class R>
    static TimerCall member(R (B::*fn)()) {
        static_assert(std::is_base_of_v<Behaviour, B>);
        return [fn](Behaviour* self) {
            auto* b = static_cast<B*>(self);
            if constexpr (std::is_same_v<R, Routine>) b->startRoutine((b->*fn)());
            else (void)(b->*fn)();
        };
    }
    // A key that names the member function exactly (two members never share one).
    template <class F>
    static std::string memberKey(F fn) {
        std::string key = "&";
        key.append(reinterpret_cast<const char*>(&fn), sizeof fn);
        return key;
    }
    void addTypedTimer(const std::string& key, TimerCall call, double first, double period, bool once);
    void onEnabledChanged() final;
    bool created_ = false;
    bool started_ = false;
    bool firstFrameQueued_ = false;
    bool skipsUpdate_ = false;
    bool skipsFixedUpdate_ = false;
    bool inUpdateList_ = false;
};

}  // namespace rd
