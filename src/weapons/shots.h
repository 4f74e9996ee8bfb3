// The three kinds of shot, each driven by its own behaviour once fire control
// has drawn, placed and shown it: the flash at the muzzle that rides with the
// runner, the flying shot that goes straight right, and the bouncing shot
// thrown forward and up. Each kind's look per gun is a static variant that
// picks its animation state. Also the cartridge case some guns throw out.
#pragma once

#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/behaviour.h"
#include "platform/physics.h"
#include "platform/sprite.h"

namespace rundown {

// The shot a touching collider belongs to: a flash touches with hit areas on
// child objects, and it is the flash that goes when a hit uses the shot up,
// not the area, which the flash's next use needs. The object itself when it
// is no shot's.
rd::SceneObject* shotOf(rd::SceneObject* touched);

// Shot kind 0: a flash drawn at the muzzle; its hit areas kill what they
// overlap; it ends when its animation raises `check`.
class fireShowEff : public rd::Behaviour {
public:
    rd::Ref<rd::SceneObject> gunPos;
    bool check = false;
    rd::Ref<rd::Animator> anim;
    std::string gun;
    std::vector<rd::Ref<rd::BoxCollider>> col;
    static inline int currentIndex = 0;  // 0 "default", 1 "light", 2 "laser"

    void StartShot();
    // Ends the flash if its animation has ended (fire control also calls it on release).
    void StopShot();

    static void describe(rd::Describe<fireShowEff>& d) {
        d.field("gunPos", &fireShowEff::gunPos)
            .field("check", &fireShowEff::check)
            .field("anim", &fireShowEff::anim)
            .field("gun", &fireShowEff::gun)
            .field("col", &fireShowEff::col)
            .op("StartShot", &fireShowEff::StartShot)
            .op("StopShot", &fireShowEff::StopShot);
    }

protected:
    void update() override;

private:
    [[maybe_unused]] bool checkBullet = false;
};

// Shot kind 1: flies right at `speed`; back to the muzzle, hidden, once out of view.
class FireFly : public rd::Behaviour {
public:
    int speed = 10;
    rd::Ref<rd::Collider> col;
    rd::Ref<rd::SceneObject> gunPos;
    bool check = false;
    rd::Ref<rd::Animator> anim;
    static inline int fireFlyIndex = 0;  // 0 "demo", 1 "demo1", 2 "freezer", 3 "ms07a"

    void StartShoot();
    void StopShot();
    bool I_Can_See();

    static void describe(rd::Describe<FireFly>& d) {
        d.field("speed", &FireFly::speed)
            .field("col", &FireFly::col)
            .field("gunPos", &FireFly::gunPos)
            .field("check", &FireFly::check)
            .field("anim", &FireFly::anim)
            .op("StartShoot", &FireFly::StartShoot)
            .op("StopShot", &FireFly::StopShot);
    }

protected:
    void update() override;
};

// Shot kind 2: thrown forward and up, `speed` ahead of the runner's pace and
// at 8, as a body that falls and bounces; hidden out of view, and whenever the
// game stands still.
class FireBound : public rd::Behaviour {
public:
    float speed = 6;
    rd::Ref<rd::Collider> col;
    rd::Ref<rd::SceneObject> gunPos;
    bool check = false;
    rd::Ref<rd::Animator> anim;
    static inline int fireBoundIndex = 0;         // 0 "fireBound", 1 "flame"
    static inline rd::Ref<FireBound> _firebound;  // the one that had its first frame last

    void StartShoot();
    void StopShot();
    bool I_Can_See();

    static void describe(rd::Describe<FireBound>& d) {
        d.field("speed", &FireBound::speed)
            .field("col", &FireBound::col)
            .field("gunPos", &FireBound::gunPos)
            .field("check", &FireBound::check)
            .field("anim", &FireBound::anim)
            .op("StartShoot", &FireBound::StartShoot)
            .op("StopShot", &FireBound::StopShot);
    }

protected:
    void onActivate() override;
    void onFirstFrame() override;
    void update() override;

private:
    void playVariant();
    rd::Ref<rd::RigidBody> rb;
    [[maybe_unused]] bool checkBullet = false;
    bool check1 = false;
    [[maybe_unused]] float x = 0, xMin = 0, xMax = 0;
};

// A cartridge case: hops back and up when thrown, and goes back to the item
// pool once it has been drawn and then is no longer seen.
class Daudan : public rd::Behaviour {
public:
    rd::Ref<rd::RigidBody> rb;
    rd::Ref<rd::SpriteRenderer> daudanSpr;
    static void describe(rd::Describe<Daudan>& d) { d.field("rb", &Daudan::rb).field("daudanSpr", &Daudan::daudanSpr); }

protected:
    void onActivate() override { seen_ = false; }
    void update() override;

private:
    bool check = false;
    bool seen_ = false;  // drawn at least once since it was thrown
};

}  // namespace rundown
