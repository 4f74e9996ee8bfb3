// The gun holders in the runner's hands: one scene object per gun index, of
// which only the one for "GunIndex" is shown. Five of them carry a holder
// behaviour through which fire control switches the gun's firing animation on
// (fire pressed) and back to the idle picture (fire released). Also the two
// procedures every change of the gun index runs: the shot set-up (the shot
// pool's kind and the kind's variant) and the holder switch.
#pragma once

#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/behaviour.h"
#include "platform/sprite.h"

namespace rundown {

// What the five holder behaviours have in common.
class GunHolderParts : public rd::Behaviour {
public:
    rd::Ref<rd::Animator> anim;
    rd::Ref<rd::SpriteRenderer> spr;
    const rd::Sprite* img = nullptr;

    // Fire pressed: the firing animation runs.
    void firing();
    // Fire released: the animation stops and the idle picture is back.
    void idle();
};

// Each holder class keeps its live instance in its own static `gun`, set on creation.
template <class Self>
class GunHolder : public GunHolderParts {
public:
    static inline rd::Ref<Self> gun;

protected:
    void onCreate() override {
        if (rd::Animator* a = anim.get()) a->setEnabled(false);
        gun = static_cast<Self*>(this);
    }
};

template <class T>
void describeHolder(rd::Describe<T>& d) {
    d.field("anim", &T::anim).field("spr", &T::spr).field("img", &T::img);
}

class GunShort : public GunHolder<GunShort> {
public:
    static void describe(rd::Describe<GunShort>& d) { describeHolder(d); }
};
class m16Gun : public GunHolder<m16Gun> {
public:
    static void describe(rd::Describe<m16Gun>& d) { describeHolder(d); }
};
class freezer : public GunHolder<freezer> {
public:
    static void describe(rd::Describe<freezer>& d) { describeHolder(d); }
};
class FlameGun : public GunHolder<FlameGun> {
public:
    static void describe(rd::Describe<FlameGun>& d) { describeHolder(d); }
};
// The holder of gun 2, which scene data may also drive through Shot().
class Gun : public GunHolder<Gun> {
public:
    bool check = false;
    // Turns the animation on and plays the firing state of the gun in hand
    // (nothing for a gun without one).
    void Shot();
    static void describe(rd::Describe<Gun>& d) {
        d.field("anim", &Gun::anim)
            .field("check", &Gun::check)
            .field("spr", &Gun::spr)
            .field("img", &Gun::img)
            .op("Shot", &Gun::Shot);
    }
};

// The holder behaviour of a gun index (nullptr for guns without one, or when
// that holder has not been created).
GunHolderParts* holderOf(int gunIndex);

// Sets the shot pool's kind and the kind's variant for a gun index; an index
// outside 0 to 8 changes nothing.
void shotSetUp(int gunIndex);
// Shows the holder whose position is "GunIndex" (read again for each) and hides the others.
void holderSwitch(const std::vector<rd::Ref<rd::SceneObject>>& gunObj);
// The holder switch on the live run controller's holders.
void holderSwitch();
// The muzzle point of a holder: its child named "GameObject".
rd::SceneObject* muzzleOf(rd::SceneObject* holder);

}  // namespace rundown
