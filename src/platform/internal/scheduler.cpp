/*
 * Moves the scaled and unscaled clocks on once a frame, in whole microseconds, and runs everything
 * timed by them: fixed steps, first frames, updates, routines, then timers. Behaviours join the
 * update lists after their first frame, while routines and timers wait in lists with the moment
 * they are due. Passes fix their length before they start, so entries added during one wait for a
 * later pass. Stopping or cancelling only marks an entry, and the erasing is done once the walk is
 * over. The Engine and Time functions pass on to this state or convert it to seconds.
 */
#include "platform/internal/scheduler.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/engine.h"
#include "platform/internal/scene_loader.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace rd {

namespace {
// Taken while the program's globals are set up. Time::realtime() counts from here, so holds, time
// scale and replayed frame times do not touch it.
const auto gProcessStart = std::chrono::steady_clock::now();
// Rounds to the nearest microsecond instead of cutting off: 1/60 s is 16666.67 and becomes 16667.
int64_t toUs(double seconds) { return static_cast<int64_t>(std::llround(seconds * 1e6)); }
}  // namespace

// ---- The engine's side ----

void Engine::frame(double unscaledDt) { scheduler_->frame(unscaledDt); }

// Moves the clocks by a difference so that pending waits move with them. Going from 5,000,000 to
// 2,000,000 shifts by -3,000,000, and a timer due at 5,500,000 is then due at 2,500,000, still
// half a second away.
void Engine::setClocks(int64_t scaledUs, int64_t unscaledUs) {
    const internal::Scheduler::Clocks& c = scheduler_->clocks();
    scheduler_->rebaseClocks(scaledUs - c.time, unscaledUs - c.unscaledTime);
}

void Engine::setFrameTimeSource(std::function<double(double measured)> source) {
    scheduler_->setFrameTimeSource(std::move(source));
}

int64_t Engine::physicsBacklogUs() const { return scheduler_->fixedAccumulator(); }
void Engine::setPhysicsBacklogUs(int64_t us) { scheduler_->setFixedAccumulator(us); }

int64_t Engine::timeUs() const { return scheduler_->clocks().time; }
int64_t Engine::unscaledTimeUs() const { return scheduler_->clocks().unscaledTime; }
int64_t Engine::deltaUs() const { return scheduler_->clocks().delta; }
int64_t Engine::unscaledDeltaUs() const { return scheduler_->clocks().unscaledDelta; }
int64_t Engine::frameCount() const { return scheduler_->clocks().frames; }
const FrameCost& Engine::frameCost() const { return scheduler_->cost(); }
void Engine::resetFrameCost() { scheduler_->resetCost(); }

// Keeps the share between 0.01 and 100. The test is written as a negation so that NaN, which fails
// every comparison, also ends up as 0.01.
void Engine::setWorldSpeed(float share) {
    // A share of 0 would be a pause, which the time scale is for.
    if (!(share >= 0.01f)) share = 0.01f;
    worldSpeed_ = share > 100.f ? 100.f : share;
}

RoutineId Engine::startRoutine(Behaviour* owner, Routine::Handle h) { return scheduler_->startRoutine(owner, h); }

void Engine::startChildRoutine(ObjectId owner, Routine::Handle h, std::shared_ptr<bool> done) {
    scheduler_->startChildRoutine(owner, h, std::move(done));
}

void Engine::stopRoutine(RoutineId id) { scheduler_->stopRoutine(id); }

void Engine::stopRoutinesOf(const Behaviour* owner) { scheduler_->stopRoutinesOf(owner); }
bool Engine::routineRunning(RoutineId id) const { return scheduler_->routineRunning(id); }

void Engine::addTimer(Behaviour* owner, const std::string& op, double first, double period, bool once) {
    scheduler_->addTimer(owner, op, first, period, once);
}

void Engine::addTimer(Behaviour* owner, const std::string& key, std::function<void(Behaviour*)> call, double first,
                      double period, bool once) {
    scheduler_->addTimer(owner, key, std::move(call), first, period, once);
}

void Engine::cancelTimers(const Behaviour* owner, const std::string& op) { scheduler_->cancelTimers(owner, op); }

bool Engine::hasTimer(const Behaviour* owner, const std::string& op) const { return scheduler_->hasTimer(owner, op); }

namespace internal {

Scheduler::Scheduler(Engine& engine, std::function<void()> switchAndSweep)
    : engine_(engine), switchAndSweep_(std::move(switchAndSweep)) {}

Scheduler::~Scheduler() { shutdown(); }

// The scheduler owns the coroutine frames of its routines and must destroy them itself, since a
// handle does not. The destructor calls this too, and a second call finds the lists empty.
void Scheduler::shutdown() {
    // Routines first: their frames may hold Refs and strings, never objects.
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    updateList_.clear();
    fixedList_.clear();
}

// The frame number stored with the entry keeps the first frame from running in the same frame it
// was queued. The flag prevents a second entry, and the Ref turns null if the behaviour is gone by
// then.
void Scheduler::queueFirstFrame(Behaviour* b) {
    if (b->started_ || b->firstFrameQueued_) return;
    b->firstFrameQueued_ = true;
    firstFrameQueue_.emplace_back(Ref<Behaviour>(b), clocks_.frames);
}

void Scheduler::registerBehaviour(Behaviour* b) {
    if (b->inUpdateList_) return;
    b->inUpdateList_ = true;
    updateList_.push_back(b);
    fixedList_.push_back(b);
}

// Timers and scaled waits follow the scaled clock, real waits the unscaled one. A next-frame wait
// holds a frame number, and frames are not rebased, so it is left alone.
void Scheduler::rebaseClocks(int64_t scaledBy, int64_t unscaledBy) {
    clocks_.time += scaledBy;
    clocks_.unscaledTime += unscaledBy;
    for (auto& t : timers_) t.next += scaledBy;
    for (auto& r : routines_) {
        if (!r.handle) continue;
        RoutineWait& w = r.handle.promise().wait;
        if (w.kind == RoutineWait::Kind::Scaled) w.until += scaledBy;
        else if (w.kind == RoutineWait::Kind::Real) w.until += unscaledBy;
    }
}

// ---- Frame loop ----

void Scheduler::frame(double unscaledDt) {
    Engine& e = engine_;
    // A source replaces the measured time before the limits below, so what it returns is clamped
    // in the same way.
    if (frameTimeSource_) unscaledDt = frameTimeSource_(unscaledDt);
    Clocks& c = clocks_;
    if (unscaledDt < 0) unscaledDt = 0;
    if (unscaledDt > e.maxDelta) unscaledDt = e.maxDelta;
    ++c.frames;
    c.unscaledDelta = toUs(unscaledDt);
    // Scales the already rounded unscaled delta: 16667 at a time scale of 0.5 and world speed 1 is
    // 8333.5, rounded to 8334.
    c.delta = static_cast<int64_t>(
        std::llround(static_cast<double>(c.unscaledDelta) * e.timeScale() * static_cast<double>(e.worldSpeed())));
    c.unscaledTime += c.unscaledDelta;
    c.time += c.delta;

    using Clock = std::chrono::steady_clock;
    auto mark = Clock::now();
    // Adds the time since the last mark to one cost and moves the mark, so the costs follow each
    // other without gaps or overlap.
    auto lap = [&mark](int64_t& into) {
        auto now = Clock::now();
        into += std::chrono::duration_cast<std::chrono::nanoseconds>(now - mark).count();
        mark = now;
    };
    // Every system finishes input() before the first afterInput(), so the second pass can rely on
    // all of the first.
    for (System* s : e.systems()) s->input();
    for (System* s : e.systems()) s->afterInput();
    lap(cost_.input);
    // Asked after input, so a hold that input starts or ends counts in this same frame. The clocks
    // have already moved, which is why they are taken back. The frame count still rises.
    if (e.timeHeld()) {
        // Held (a phone turned upright): the world and both its clocks stand
        // still, so nothing the game times, in scaled or in real time, moves on;
        // only input and drawing go on.
        c.time -= c.delta;
        c.unscaledTime -= c.unscaledDelta;
        c.delta = c.unscaledDelta = 0;
    } else {
        // The order matters: a behaviour's first frame comes before its first update, in the same
        // frame, but after this frame's fixed steps, so its fixed updates start in a later frame.
        runFixedSteps();
        lap(cost_.physics);
        runFirstFrames();
        runUpdates();
        runRoutines();
        runTimers();
        lap(cost_.logic);
        for (System* s : e.systems()) s->animate();
        lap(cost_.animation);
    }
    for (System* s : e.systems()) s->endOfFrame();
    // Runs when no list above is being walked, since it may destroy objects and build a whole
    // scene. Drawing comes after it, so the frame that switches already shows the new scene.
    switchAndSweep_();
    lap(cost_.sweep);
    for (System* s : e.systems()) s->draw();
    lap(cost_.draw);
    if (SettingsStore* store = e.settings()) store->tick();
    ++cost_.frames;
}

void Scheduler::runFixedSteps() {
    // A slowed world takes shorter steps as often, rather than full ones on
    // fewer frames: what moves stays smooth.
    const double dt = engine_.fixedStep * static_cast<double>(engine_.worldSpeed());
    // At half speed a 1/60 s step becomes 8333, and a 16667 frame gives a delta of 8334: one short
    // step every frame, with 1 left over. At least 1, because a step of 0 would never use up the
    // accumulator.
    const int64_t step = std::max<int64_t>(1, toUs(dt));
    fixedAccumulator_ += clocks_.delta;
    int steps = 0;
    // With a limit of 4, a backlog of 100,000 and a step of 16667, four steps leave 33,332, which
    // the cut after the loop lowers to 16,667.
    while (fixedAccumulator_ >= step && steps < engine_.maxFixedStepsPerFrame) {
        size_t n = fixedList_.size();
        for (size_t i = 0; i < n; ++i) {
            Behaviour* b = fixedList_[i];
            if (b->alive() && !b->skipsFixedUpdate_ && b->isActiveAndEnabled()) b->fixedUpdate();
        }
        // The systems step after all fixed updates, so what behaviours changed there is in place
        // for this same step.
        for (System* s : engine_.systems()) s->physicsStep(dt);
        fixedAccumulator_ -= step;
        ++steps;
    }
    // After a stall, drop the steps that did not fit rather than spiral.
    if (fixedAccumulator_ > step) fixedAccumulator_ = step;
}

// Runs the entries queued in earlier frames and keeps the others. Entries whose behaviour is gone
// are dropped.
void Scheduler::runFirstFrames() {
    size_t n = firstFrameQueue_.size();
    std::vector<std::pair<Ref<Behaviour>, int64_t>> keep;
    for (size_t i = 0; i < n; ++i) {
        auto [ref, frame] = firstFrameQueue_[i];
        Behaviour* b = ref.get();
        if (!b) continue;
        if (frame >= clocks_.frames) {
            keep.emplace_back(ref, frame);
            continue;
        }
        // Cleared before the checks below, so a behaviour passed over while inactive can be queued
        // again.
        b->firstFrameQueued_ = false;
        if (b->started_ || !b->isActiveAndEnabled()) continue;  // queued again when it is next activated
        // Set before the call: queueFirstFrame turns away a started behaviour, so onFirstFrame
        // cannot queue itself a second time.
        b->started_ = true;
        b->onFirstFrame();
        registerBehaviour(b);
    }
    // Entries added by the calls above wait for the next frame.
    for (size_t i = n; i < firstFrameQueue_.size(); ++i) keep.push_back(firstFrameQueue_[i]);
    firstFrameQueue_ = std::move(keep);
}

// The list holds raw pointers, and a behaviour destroyed during the pass stays in it until the
// sweep, so each one is asked whether it is alive before its update.
void Scheduler::runUpdates() {
    size_t n = updateList_.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = updateList_[i];
        if (b->alive() && !b->skipsUpdate_ && b->isActiveAndEnabled()) b->update();
    }
}

// A routine that ends before its first wait is destroyed here and never listed. The caller still
// gets an id, for which routineRunning answers false.
RoutineId Scheduler::startRoutine(Behaviour* owner, Routine::Handle h) {
    RoutineId id = nextRoutineId_++;
    h.promise().owner = owner->id();
    h.promise().wait = {};
    h.resume();  // up to its first wait, as the caller expects
    if (h.done()) {
        h.destroy();
        return id;
    }
    routines_.push_back({id, owner->id(), h, nullptr});
    return id;
}

// Unlike startRoutine, this does not resume the child; its turn comes in a later runRoutines pass.
// The done flag is set when the child finishes and also when it is stopped, so whoever watches the
// flag is not left waiting.
void Scheduler::startChildRoutine(ObjectId owner, Routine::Handle h, std::shared_ptr<bool> done) {
    routines_.push_back({nextRoutineId_++, owner, h, std::move(done)});
}

// Only marks the entry, because a routine may be stopping itself, and destroying a coroutine while
// it runs is undefined. dropStoppedRoutines frees the frame later.
void Scheduler::stopRoutine(RoutineId id) {
    for (auto& r : routines_)
        if (r.id == id) r.stopped = true;
}

bool Scheduler::routineRunning(RoutineId id) const {
    for (const auto& r : routines_)
        if (r.id == id) return !r.stopped && r.handle && !r.handle.done();
    return false;
}

void Scheduler::stopRoutinesOf(const Behaviour* owner) {
    for (auto& r : routines_)
        if (r.owner == owner->id()) r.stopped = true;
}

// Resumes each routine whose wait is over, at most once a frame. The handle is copied and the wait
// lives in the coroutine's own frame, so both stay valid if routines_ grows during the resume.
void Scheduler::runRoutines() {
    const int64_t now = clocks_.frames;
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        if (routines_[i].stopped) continue;
        // A routine does not outlive its owner: it is marked here without being resumed again.
        if (!handles::lookup(routines_[i].owner)) {
            routines_[i].stopped = true;
            continue;
        }
        Routine::Handle h = routines_[i].handle;
        RoutineWait& w = h.promise().wait;
        bool ready = false;
        switch (w.kind) {
            case RoutineWait::Kind::None: ready = true; break;
            // The frame test makes even a wait of 0 seconds last into a later frame: with
            // beganFrame 10, it resumes in frame 11 at the earliest.
            case RoutineWait::Kind::Scaled: ready = now > w.beganFrame && clocks_.time >= w.until; break;
            case RoutineWait::Kind::Real: ready = now > w.beganFrame && clocks_.unscaledTime >= w.until; break;
            case RoutineWait::Kind::NextFrame: ready = now >= w.until; break;
            // A wait without a condition counts as ready, otherwise the condition is called once
            // in each pass.
            case RoutineWait::Kind::Until: ready = !w.ready || w.ready(); break;
        }
        if (!ready) continue;
        // Cleared before resuming, since the routine writes its next wait while it runs. Clearing
        // afterwards would wipe that wait.
        h.promise().wait = {};
        h.resume();
        // The vector may have grown during resume: index again.
        if (h.done()) {
            routines_[i].stopped = true;
            if (routines_[i].done) *routines_[i].done = true;
        }
    }
    dropStoppedRoutines();
}

// The one place where stopped routines are freed. It must run outside the walk in runRoutines, as
// erasing shifts the entries that loop reaches by index.
void Scheduler::dropStoppedRoutines() {
    for (auto& r : routines_)
        if (r.stopped && r.handle) {
            if (r.done) *r.done = true;
            r.handle.destroy();
            r.handle = {};
        }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RoutineEntry& r) { return !r.handle; }),
                    routines_.end());
}

// The operation is checked when the timer is added, so a wrong name or an operation that needs an
// argument is logged once and no timer is kept.
void Scheduler::addTimer(Behaviour* owner, const std::string& op, double first, double period, bool once) {
    const std::string type = owner->type() ? owner->type()->name : std::string("?");
    const OpInfo* info = owner->type() ? owner->type()->op(op) : nullptr;
    if (!info) {
        Log::line("repeating timer: " + type + " has no operation '" + op + "'");
        return;
    }
    if (info->arg != ArgKind::None) {
        Log::line("repeating timer: " + type + "." + op + " needs " + argKindName(info->arg) +
                  ", which a timer cannot give it");
        return;
    }
    // Due times are on the scaled clock: at 2,000,000 with a first delay of 0.5 the timer is due
    // at 2,500,000. A period of 0 or less makes it fire once, because its due time would never
    // move on.
    timers_.push_back({owner->id(), op, nullptr, clocks_.time + toUs(first), toUs(period), once || period <= 0});
}

// Here the key only names the timer for cancelTimers and hasTimer; what runs is the function.
void Scheduler::addTimer(Behaviour* owner, const std::string& key, std::function<void(Behaviour*)> call,
                         double first, double period, bool once) {
    if (!call) return;
    timers_.push_back(
        {owner->id(), key, std::move(call), clocks_.time + toUs(first), toUs(period), once || period <= 0});
}

// An empty op cancels all of the owner's timers. They are only marked, so a timer's own call may
// cancel it while runTimers is still walking the list.
void Scheduler::cancelTimers(const Behaviour* owner, const std::string& op) {
    for (auto& t : timers_)
        if (t.owner == owner->id() && (op.empty() || t.op == op)) t.cancelled = true;
}

bool Scheduler::hasTimer(const Behaviour* owner, const std::string& op) const {
    for (const auto& t : timers_)
        if (!t.cancelled && t.owner == owner->id() && (op.empty() || t.op == op)) return true;
    return false;
}

// A timer catches up on the periods it missed: with a period of 10,000, due at 1,010,000, and the
// clock at 1,050,000, it fires 5 times and is next due at 1,060,000. After 1000 calls in one frame
// it stops, and the rest follow in later frames.
void Scheduler::runTimers() {
    size_t n = timers_.size();
    for (size_t i = 0; i < n; ++i) {
        // Copy what is needed: a call may add timers and move the vector.
        for (int guard = 0; guard < 1000; ++guard) {
            TimerEntry& t = timers_[i];
            if (t.cancelled || clocks_.time < t.next) break;
            // Looked up before every call, since an earlier call may have removed the owner.
            auto* owner = static_cast<Behaviour*>(handles::lookup(t.owner));
            if (!owner) {
                t.cancelled = true;
                break;
            }
            std::string op = t.op;
            auto call = t.call;
            // Settled before the call, because t may dangle once the call adds timers. Adding the
            // period to the due time, not to the current clock, keeps the rhythm from drifting
            // with the frame rate.
            if (t.once) t.cancelled = true;
            else t.next += t.period;
            if (call) call(owner);
            else Registry::call(owner, op);
        }
    }
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [](const TimerEntry& t) { return t.cancelled || !handles::lookup(t.owner); }),
                  timers_.end());
}

// Must run while dead behaviours are still in memory, because the filters read them through raw
// pointers. With nobody dead it only removes those that skip their step, and it looks for one
// before moving anything.
void Scheduler::sweep(bool anyDead) {
    if (!anyDead) {
        // Still drop behaviours that turned out to need no per-frame step.
        auto idle = [](Behaviour* b) { return b->skipsUpdate_; };
        if (std::any_of(updateList_.begin(), updateList_.end(), idle))
            updateList_.erase(std::remove_if(updateList_.begin(), updateList_.end(), idle), updateList_.end());
        auto idleFixed = [](Behaviour* b) { return b->skipsFixedUpdate_; };
        if (std::any_of(fixedList_.begin(), fixedList_.end(), idleFixed))
            fixedList_.erase(std::remove_if(fixedList_.begin(), fixedList_.end(), idleFixed), fixedList_.end());
        return;
    }
    updateList_.erase(std::remove_if(updateList_.begin(), updateList_.end(),
                                     [](Behaviour* b) { return !b->alive() || b->skipsUpdate_; }),
                      updateList_.end());
    fixedList_.erase(std::remove_if(fixedList_.begin(), fixedList_.end(),
                                    [](Behaviour* b) { return !b->alive() || b->skipsFixedUpdate_; }),
                     fixedList_.end());
    // Routines of vanished owners are marked first, so dropStoppedRoutines also sets their done
    // flags and frees their frames.
    for (auto& r : routines_)
        if (!r.stopped && !handles::lookup(r.owner)) r.stopped = true;
    dropStoppedRoutines();
}

}  // namespace internal

namespace Time {
// The clocks stay whole microseconds inside and become seconds only here: 8334 reads as 0.008334.
// Without an engine the answer is 0.
float deltaTime() { return Engine::current() ? float(Engine::current()->deltaUs()) * 1e-6f : 0.f; }
float unscaledDeltaTime() { return Engine::current() ? float(Engine::current()->unscaledDeltaUs()) * 1e-6f : 0.f; }
float timeScale() { return Engine::current() ? Engine::current()->timeScale() : 1.f; }
void setTimeScale(float scale) {
    if (Engine::current()) Engine::current()->setTimeScale(scale);
}
double time() { return Engine::current() ? double(Engine::current()->timeUs()) * 1e-6 : 0.0; }
double unscaledTime() { return Engine::current() ? double(Engine::current()->unscaledTimeUs()) * 1e-6 : 0.0; }
// Reads the steady clock directly, so it moves even within a frame and while the world is held.
double realtime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - gProcessStart).count();
}
int targetFrameRate() { return Engine::current() ? Engine::current()->targetFrameRate() : 60; }
void setTargetFrameRate(int fps) {
    if (Engine::current()) Engine::current()->setTargetFrameRate(fps);
}
// The same product runFixedSteps uses for dt, so a fixed update reads the length of its own step:
// 1/60 at half speed is 1/120.
float fixedDeltaTime() {
    Engine* e = Engine::current();
    return e ? float(e->fixedStep * double(e->worldSpeed())) : 1.f / 60.f;
}
float worldSpeed() { return Engine::current() ? Engine::current()->worldSpeed() : 1.f; }
void setWorldSpeed(float share) {
    if (Engine::current()) Engine::current()->setWorldSpeed(share);
}
int64_t frameCount() { return Engine::current() ? Engine::current()->frameCount() : 0; }
}  // namespace Time

}  // namespace rd
