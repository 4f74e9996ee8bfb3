// Time, timed routines and repeating timers, stepped at a fixed 1/60 s.
#include <gtest/gtest.h>

#include "platform/log.h"
#include "support/mini_world.h"

using rdtest::MiniWorld;

namespace {

// Counts in routines and timers, as the run's distance counter does.
class Ticker : public rd::Behaviour {
public:
    int ticks = 0, realTicks = 0, timerCalls = 0, childDone = 0, added = 0;
    static inline int calls = 0;  // outlives the ticker
    void Tick() {
        ++timerCalls;
        ++calls;
    }
    void Add(int n) { added += n; }
    // Counts in two places: `ticks` as soon as it starts and `childDone` half a second later, so a
    // test can tell started from finished.
    rd::Routine Blink() {
        ++ticks;
        co_await rd::wait(0.5);
        ++childDone;
    }
    static void describe(rd::Describe<Ticker>& d) {
        d.op("Tick", &Ticker::Tick).op("Add", &Ticker::Add).op("Blink", &Ticker::Blink);
    }

    // Each wait is counted from the frame that resumed the routine, and time left over isn't
    // carried on. A period that isn't a whole number of frames is thus rounded up on every turn.
    rd::Routine countScaled(double period) {
        for (;;) {
            co_await rd::wait(period);
            ++ticks;
        }
    }
    rd::Routine countReal(double period) {
        for (;;) {
            co_await rd::waitReal(period);
            ++realTicks;
        }
    }
    rd::Routine child() {
        co_await rd::wait(0.5);
        ++childDone;
    }
    // Needs both halves of a second, one after the other, before it counts its own tick.
    rd::Routine parent() {
        co_await child();
        co_await child();
        ++ticks;
    }
};

struct TimeTest : ::testing::Test {
    MiniWorld w{{{"Main", R"({ "objects": [ { "name": "T", "components": [ { "type": "Ticker" } ] } ] })"}}};
    Ticker* t = nullptr;
    void SetUp() override {
        w.engine().registry().add<Ticker>("Ticker");
        ASSERT_TRUE(w.engine().loadSceneNow("Main"));
        t = w.engine().findObjectOfType<Ticker>();
        ASSERT_NE(t, nullptr);
    }
};

}  // namespace

TEST_F(TimeTest, ScaledWaitLoopCounts300In10SecondsAndNothingWhileFrozen) {
    t->startRoutine(t->countScaled(0.025));
    w.step(600);
    // 0.025 s is one and a half frames, so each wait takes two: 600 / 2 = 300, not the 400 that 10
    // / 0.025 would give.
    EXPECT_EQ(t->ticks, 300);
    EXPECT_NEAR(rd::Time::time(), 10.0, 0.001);

    w.engine().setTimeScale(0);
    w.step(600);
    EXPECT_EQ(t->ticks, 300);
    EXPECT_FLOAT_EQ(rd::Time::deltaTime(), 0.0f);
    EXPECT_GT(rd::Time::unscaledDeltaTime(), 0.0f);
}

TEST_F(TimeTest, RealTimeWaitRunsWhileFrozen) {
    w.engine().setTimeScale(0);
    t->startRoutine(t->countReal(1.5));
    w.step(90);
    // 90 frames are exactly 1.5 s, so the wait ends on the last of them.
    EXPECT_EQ(t->realTicks, 1);
}

TEST_F(TimeTest, DeactivatingTheOwnerStopsItsRoutines) {
    t->startRoutine(t->countScaled(0.1));
    w.step(30);
    int before = t->ticks;
    EXPECT_GT(before, 0);
    t->object()->setActive(false);
    // Switched off and on again within one frame, yet the routine is ended, not paused: activating
    // doesn't resume it.
    t->object()->setActive(true);
    w.step(60);
    EXPECT_EQ(t->ticks, before);
}

TEST_F(TimeTest, AwaitedRoutineRunsToTheEndBeforeItsCaller) {
    t->startRoutine(t->parent());
    // Half a second is 30 frames; the extra one leaves room for rounding. The parent has only
    // begun its second child by now.
    w.step(31);
    EXPECT_EQ(t->childDone, 1);
    EXPECT_EQ(t->ticks, 0);
    w.step(32);
    EXPECT_EQ(t->childDone, 2);
    EXPECT_EQ(t->ticks, 1);
}

TEST_F(TimeTest, RepeatingTimerFires120TimesIn10MinutesAndNeverWhileFrozen) {
    // First the delay, then the period, both in seconds. Five seconds are 300 frames, so nothing
    // is due after 299.
    t->repeat("Tick", 5, 5);
    w.step(299);
    EXPECT_EQ(t->timerCalls, 0);
    w.step(1);
    EXPECT_EQ(t->timerCalls, 1);
    w.step(36000 - 300);
    // 36000 frames are 600 s, and 600 / 5 = 120. Unlike the wait loop above, the timer must not
    // drift: a frame lost on each turn would leave it short.
    EXPECT_EQ(t->timerCalls, 120);

    w.engine().setTimeScale(0);
    w.step(3600);
    EXPECT_EQ(t->timerCalls, 120);
}

TEST_F(TimeTest, TimerKeepsRunningWhileInactiveAndStopsWithItsOwner) {
    // The static count carries over between tests, so it starts from zero here. It is used because
    // `t` can't be read once its object is destroyed.
    Ticker::calls = 0;
    t->repeat("Tick", 1, 1);
    t->object()->setActive(false);
    w.step(120);
    EXPECT_EQ(Ticker::calls, 2);
    w.engine().destroy(t->object());
    w.step(120);
    EXPECT_FALSE(w.engine().findObjectOfType<Ticker>());
    EXPECT_EQ(Ticker::calls, 2);  // the timer went with its owner
}

TEST_F(TimeTest, TypedTimersNeedNoNameAndCanBeCancelled) {
    t->repeat(&Ticker::Tick, 1, 1);
    t->invoke(&Ticker::Blink, 0.5);  // a routine: started when it is due
    EXPECT_TRUE(t->isRepeating(&Ticker::Tick));
    w.step(60);
    EXPECT_EQ(t->timerCalls, 1);
    // Blink started at half a second and is now inside its own wait.
    EXPECT_EQ(t->ticks, 1);
    t->cancelRepeat(&Ticker::Tick);
    EXPECT_FALSE(t->isRepeating(&Ticker::Tick));
    w.step(120);
    EXPECT_EQ(t->timerCalls, 1);
    // Cancelling Tick leaves the Blink routine alone, and it runs to its end.
    EXPECT_EQ(t->childDone, 1);
}

TEST_F(TimeTest, OperationsThatReturnARoutineStartItWhenCalledByName) {
    EXPECT_TRUE(rd::Registry::call(t, "Blink"));
    EXPECT_EQ(t->ticks, 1);  // ran up to its first wait at once
    EXPECT_EQ(t->childDone, 0);
    w.step(31);
    EXPECT_EQ(t->childDone, 1);
    t->repeat("Blink", 1, 1);
    w.step(60);
    // One second brings one more start, which adds its tick at once.
    EXPECT_EQ(t->ticks, 2);
}

TEST_F(TimeTest, UnknownTimerOperationsAndOnesThatNeedAnArgumentAreRefusedWhenSet) {
    rd::LogCapture log;
    rd::Log::setEcho(false);
    t->repeat("NoSuchThing", 0, 1);
    t->invoke("Add", 0.5);
    rd::Log::setEcho(true);
    EXPECT_TRUE(log.contains("NoSuchThing"));
    EXPECT_TRUE(log.contains("Ticker.Add needs an int"));
    // Both are turned away when set, so no timer is left waiting to fail later.
    EXPECT_FALSE(t->isRepeating("NoSuchThing"));
    EXPECT_FALSE(t->isRepeating("Add"));
    // Twice the half second asked for, so Add would have run by now had it been accepted.
    w.step(60);
    EXPECT_EQ(t->added, 0);
}

TEST(Time, FrameTimeIsClampedAfterAStall) {
    MiniWorld w({{"Main", R"({ "objects": [] })"}});
    ASSERT_TRUE(w.engine().loadSceneNow("Main"));
    // Calls frame directly to hand it three seconds at once; the game is given no more than 0.1 s
    // of them.
    w.engine().frame(3.0);
    EXPECT_NEAR(rd::Time::deltaTime(), 0.1f, 1e-6);
}
