// Zombies, the ground enemies: they walk left at the runner, turn back where
// the point ahead of their feet meets ground, wear the current theme's look and
// are hidden as soon as they leave the view. Also the release points that map
// pieces carry, and the enemy kind every object tagged "enemy" declares.
#pragma once

#include "platform/animation.h"
#include "platform/behaviour.h"
#include "platform/physics.h"

namespace rundown {

class zombieMove : public rd::Behaviour {
public:
    rd::Ref<rd::RigidBody> _rigidbody;
    rd::Ref<rd::Animator> anim;
    rd::Ref<rd::SceneObject> checkFlip;
    float zombieSpeed = -2;
    rd::Ref<rd::Collider> col;
    static inline rd::Ref<zombieMove> zbMove;  // the zombie that had its first frame last

    bool ObjInScreen();

    static void describe(rd::Describe<zombieMove>& d) {
        d.field("_rigidbody", &zombieMove::_rigidbody)
            .field("anim", &zombieMove::anim)
            .field("checkFlip", &zombieMove::checkFlip)
            .field("zombieSpeed", &zombieMove::zombieSpeed)
            .field("col", &zombieMove::col);
    }

protected:
    void onFirstFrame() override;
    void onActivate() override;
    void update() override;

private:
    int GroundMask = 0;
    bool flip = false;
};

// A release point in a map piece: lets its own zombie out when the piece comes into view.
class InstantiateZombie : public rd::Behaviour {
public:
    rd::Ref<rd::SceneObject> zbToInstantiate;
    bool check = false;
    rd::Ref<rd::Collider> col;

    void InstantiateZb();
    bool I_Can_See();

    static void describe(rd::Describe<InstantiateZombie>& d) {
        d.field("zbToInstantiate", &InstantiateZombie::zbToInstantiate)
            .field("check", &InstantiateZombie::check)
            .field("col", &InstantiateZombie::col)
            .op("InstantiateZb", &InstantiateZombie::InstantiateZb);
    }

protected:
    void onFirstFrame() override;
    void update() override;

private:
    bool seen_ = false;  // the point has been in view since it was last shown
};

// The enemy kind: 1 zombie, 2 bird, 4 spike, 3 and 5 others.
class ZombieIndex : public rd::Behaviour {
public:
    int zombieIndex = 1;
    static inline rd::Ref<ZombieIndex> zbIndex;  // the one that had its first frame last
    static void describe(rd::Describe<ZombieIndex>& d) { d.field("zombieIndex", &ZombieIndex::zombieIndex); }

protected:
    void onFirstFrame() override { zbIndex = this; }
};

}  // namespace rundown
