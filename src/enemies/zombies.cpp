#include "enemies/zombies.h"

#include "run/common.h"
#include "world/map.h"

namespace rundown {

namespace {
constexpr float kZombieScale = 2.7f;
const char* const kThemeLooks[] = {"zbMapCity", "zbDersert", "zbForest", "zbSnow", "zbWater"};
}  // namespace

// ---- Zombie ----

void zombieMove::onFirstFrame() {
    zbMove = this;
    _rigidbody = object()->get<rd::RigidBody>();
    anim = object()->get<rd::Animator>();
    GroundMask = rd::LayerMask::of({"Ground"}).value();
}

void zombieMove::onActivate() {
    zombieSpeed = -2;
    object()->setLocalScale({kZombieScale, kZombieScale, 0});
}

bool zombieMove::ObjInScreen() { return inCameraView(col.get()); }

void zombieMove::update() {
    // 1. The current theme's look; a state already playing carries on.
    if (rd::Animator* a = anim.get(); a && Demo::indexMap1 >= 0 && Demo::indexMap1 < 5)
        a->play(kThemeLooks[Demo::indexMap1]);
    // 2. Walk, by moving the transform.
    object()->translate({zombieSpeed * rd::Time::deltaTime(), 0, 0});
    // 3. Turn where the point ahead touches ground: the scale is set, not
    // toggled, while the direction reverses at every hit.
    if (rd::SceneObject* p = checkFlip.get()) {
        flip = rd::Physics::checkCircle(p->position().xy(), 0.1f, rd::LayerMask{GroundMask});
        if (flip) {
            object()->setLocalScale({-kZombieScale, kZombieScale, 0});
            zombieSpeed = -zombieSpeed;
        }
    }
    // 4. Out of view: back to the pool.
    if (!ObjInScreen()) object()->setActive(false);
}

// ---- Release point ----

void InstantiateZombie::onFirstFrame() {
    undoParentStretch(object());  // its zombie stands upright on any piece
    if (rd::SceneObject* z = zbToInstantiate.get()) {
        z->setActive(false);
        z->setLocalPosition({0, 0, 0});
    }
}

void InstantiateZombie::InstantiateZb() {
    rd::SceneObject* z = zbToInstantiate.get();
    if (!z) return;
    z->setActive(true);
    z->setPosition(object()->position());
    check = true;
}

bool InstantiateZombie::I_Can_See() { return inCameraView(col.get()); }

void InstantiateZombie::update() {
    rd::SceneObject* z = zbToInstantiate.get();
    auto* picture = object()->get<rd::SpriteRenderer>();
    if (check && z && !z->activeInHierarchy()) {
        check = false;
        if (picture) picture->setEnabled(false);
        z->setLocalPosition({0, 0, 0});
    }
    bool inView = I_Can_See();
    // Its map piece has come into view: the zombie climbs out once it would be
    // in view itself where it waits, at the point (one out of view would
    // hide on its first step and never be seen).
    if (inView && !seen_) {
        zombieMove* walker = z ? z->get<zombieMove>() : nullptr;
        if (!walker || walker->ObjInScreen()) {
            seen_ = true;
            InstantiateZb();
        }
    }
    // Only a point that has been in view and left it hides itself; one on a
    // piece laid ahead waits for its piece to come.
    if (!inView && seen_) {
        if (picture) picture->setEnabled(true);
        object()->setActive(false);
    }
}

}  // namespace rundown
