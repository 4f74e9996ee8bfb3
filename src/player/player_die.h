// The end of a run: the last life lost to a hurt (a dead body flies off and the
// results panel comes 1.5 s of real time later) or the runner leaving the view
// (the results panel at once). Both fill in the results, show the new-record
// banner when the distance reached the best, hand the gun back to the equipped
// one, hide the controls and park the runner out of sight, where continuing
// from the shop brings it back.
#pragma once

#include <vector>

#include "platform/animation.h"
#include "platform/behaviour.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/sprite.h"

namespace rundown {

class PlayerDie : public rd::Behaviour {
public:
    rd::Ref<rd::SceneObject> deadPanel;    // the results panel, handed over by the run controller
    static inline rd::Ref<PlayerDie> die;  // set on creation
    std::vector<const rd::Sprite*> dieSprite = std::vector<const rd::Sprite*>(2);
    rd::Ref<rd::SceneObject> dieObj;

    void DieNm();
    void OutScreenDie();
    rd::Routine Wait();

    static void describe(rd::Describe<PlayerDie>& d) {
        d.field("deadPanel", &PlayerDie::deadPanel)
            .field("dieSprite", &PlayerDie::dieSprite)
            .field("dieObj", &PlayerDie::dieObj)
            .op("DieNm", &PlayerDie::DieNm)
            .op("OutScreenDie", &PlayerDie::OutScreenDie)
            .op("Wait", &PlayerDie::Wait);
    }

protected:
    void onCreate() override { die = this; }
    void onFirstFrame() override;

private:
    rd::Ref<rd::Animator> animaor;
};

// On the runner: ends the run the first frame its collider is wholly out of view.
class CheckOutScreen : public rd::Behaviour {
public:
    rd::Ref<rd::Collider> col;
    bool I_Can_See();
    static void describe(rd::Describe<CheckOutScreen>& d) { d.field("col", &CheckOutScreen::col); }

protected:
    void update() override;
};

// The dead body: its picture, a push forward and two seconds of life.
class playerDead : public rd::Behaviour {
public:
    std::vector<const rd::Sprite*> dead = std::vector<const rd::Sprite*>(2);
    static void describe(rd::Describe<playerDead>& d) { d.field("dead", &playerDead::dead); }

protected:
    void onCreate() override;
    void onFirstFrame() override;

private:
    void destroySelf() { rd::destroy(object()); }
    rd::Ref<rd::RigidBody> deadBdy;
};

// A dead body that slides for a second and stops.
class DeadScipt : public rd::Behaviour {
public:
    float speed = 4;
    static void describe(rd::Describe<DeadScipt>& d) { d.field("speed", &DeadScipt::speed); }

protected:
    void onFirstFrame() override;
    void update() override;

private:
    float timer = 0;
};

// Shared steps of both deaths.
namespace death {
// Shows the new-record banner when the distance reached the stored best.
void newRecordTest();
// Writes the equipped gun back and sets its shots up.
void handGunBack();
// Moves the runner to the parking point (30% across, 70% up the screen).
void parkRunner();
}  // namespace death

}  // namespace rundown
