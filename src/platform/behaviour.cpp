/*
 * Turns co_await into wait records kept in the suspended routine's promise, and passes a
 * behaviour's routines and timers on to the current engine. A coroutine frame has one owner at a
 * time: a Routine destroys the frame it holds unless release() has handed it on. Timers are found
 * again by the behaviour and the string key they were added under. With no current engine, timer
 * calls do nothing and the queries answer false.
 */
#include "behaviour.h"

#include <cmath>
#include <cstdio>
#include <exception>

#include "engine.h"
#include "log.h"

namespace rd {

// The compiler calls these two for a routine and an awaited one.
// cppcheck-suppress unusedFunction
void Routine::promise_type::unhandled_exception() {
    Log::line("a timed routine threw; stopping the game");
    std::terminate();
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        // Emptying the source keeps two Routines from destroying the same frame.
        handle_ = std::exchange(o.handle_, {});
    }
    return *this;
}

Routine::~Routine() {
    // A routine never handed to the engine is simply dropped.
    if (handle_) handle_.destroy();
}

// cppcheck-suppress unusedFunction
bool Routine::await_suspend(Handle waiting) {
    Handle child = release();
    if (!child) return false;
    // Set before the first resume, since a routine awaited inside the child takes its owner from
    // here.
    child.promise().owner = waiting.promise().owner;
    child.resume();
    if (child.done()) {
        child.destroy();
        return false;  // finished without waiting: carry straight on
    }
    // Shared by the engine and the waiting routine's condition, so the flag lives as long as
    // either holds it.
    auto done = std::make_shared<bool>(false);
    if (Engine* e = Engine::current()) e->startChildRoutine(waiting.promise().owner, child, done);
    else child.destroy();
    // Clears the deadline and frame left by an earlier wait.
    waiting.promise().wait = {};
    waiting.promise().wait.kind = RoutineWait::Kind::Until;
    waiting.promise().wait.ready = [done] { return *done; };
    return true;
}

namespace {
int64_t toUs(double seconds) { return static_cast<int64_t>(std::llround(seconds * 1e6)); }

RoutineWait timed(RoutineWait::Kind kind, double seconds) {
    RoutineWait w;
    w.kind = kind;
    if (Engine* e = Engine::current()) {
        // The deadline is absolute: wait(0.5) made at 2000000 us on the scaled clock gives
        // 2500000.
        w.until = (kind == RoutineWait::Kind::Scaled ? e->timeUs() : e->unscaledTimeUs()) + toUs(seconds);
        w.beganFrame = e->frameCount();
    }
    return w;
}
}  // namespace

WaitAwaiter wait(double seconds) { return {timed(RoutineWait::Kind::Scaled, seconds)}; }
WaitAwaiter waitReal(double seconds) { return {timed(RoutineWait::Kind::Real, seconds)}; }

WaitAwaiter nextFrame() {
    RoutineWait w;
    w.kind = RoutineWait::Kind::NextFrame;
    if (Engine* e = Engine::current()) w.until = e->frameCount() + 1;
    return {std::move(w)};
}

// Returns 0 when nothing was started; routineRunning() answers false for that id.
RoutineId Behaviour::startRoutine(Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return 0;
    Engine* e = object() ? object()->engine() : nullptr;
    // Like the engine's own rule: routines run only on active objects.
    if (!e || !isActiveAndEnabled()) {
        // release() took the frame from the Routine, so its destructor no longer frees it.
        h.destroy();
        return 0;
    }
    return e->startRoutine(this, h);
}

void Behaviour::stopRoutine(RoutineId id) {
    if (Engine* e = Engine::current()) e->stopRoutine(id);
}

bool Behaviour::routineRunning(RoutineId id) const {
    Engine* e = Engine::current();
    return id != 0 && e && e->routineRunning(id);
}

void Behaviour::repeat(const std::string& op, double first, double period) {
    if (Engine* e = Engine::current()) e->addTimer(this, op, first, period, false);
}

void Behaviour::invoke(const std::string& op, double delay) {
    if (Engine* e = Engine::current()) e->addTimer(this, op, delay, 0, true);
}

void Behaviour::addTypedTimer(const std::string& key, TimerCall call, double first, double period, bool once) {
    if (Engine* e = Engine::current()) e->addTimer(this, key, std::move(call), first, period, once);
}

void Behaviour::cancelRepeat(const std::string& op) {
    if (Engine* e = Engine::current()) e->cancelTimers(this, op);
}

bool Behaviour::isRepeating(const std::string& op) const {
    Engine* e = Engine::current();
    return e && e->hasTimer(this, op);
}

}  // namespace rd
