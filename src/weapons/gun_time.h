// The three labels that ride above the runner's head while a won or timed gun
// is in hand: the shot counter of a won gun (35 shots), the countdown of a
// timed gun (25 steps of half a second) and the recharge gauge that fills when
// an equipped timed gun has run out.
#pragma once

#include "platform/animation.h"
#include "platform/behaviour.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace rundown {

class GunTime : public rd::Behaviour {
public:
    rd::Ref<rd::WorldText> txtMesh;
    int ShotTime = 35;
    static inline rd::Ref<GunTime> thisGuntime;  // set on creation
    rd::Ref<rd::Animator> anim;

    void SetGunValue(int value);

    static void describe(rd::Describe<GunTime>& d) {
        d.field("txtMesh", &GunTime::txtMesh)
            .field("ShotTime", &GunTime::ShotTime)
            .field("anim", &GunTime::anim)
            .op("SetGunValue", &GunTime::SetGunValue);
    }

protected:
    void onCreate() override;
};

class GunTimeSecond : public rd::Behaviour {
public:
    // A timed gun works for this many steps of this many seconds of play.
    static constexpr int kSteps = 25;
    static constexpr double kStepSeconds = 0.5;
    static inline int counDownTime = kSteps;
    rd::Ref<rd::WorldText> txtMesh;
    static inline rd::Ref<GunTimeSecond> thisCounDown;  // set every time the label is shown

    rd::Routine CountDown(int countValue);

    static void describe(rd::Describe<GunTimeSecond>& d) {
        d.field("txtMesh", &GunTimeSecond::txtMesh).op("CountDown", &GunTimeSecond::CountDown);
    }

protected:
    void onActivate() override;

private:
    void show(int value);
};

class Restore : public rd::Behaviour {
public:
    rd::Ref<rd::Image> restore;  // the gauge: fill 0 empty, 1 full

    rd::Routine RestoreTime();

    static void describe(rd::Describe<Restore>& d) {
        d.field("restore", &Restore::restore).op("RestoreTime", &Restore::RestoreTime);
    }

protected:
    void onActivate() override;
};

}  // namespace rundown
