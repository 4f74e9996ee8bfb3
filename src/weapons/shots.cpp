#include "weapons/shots.h"

#include "platform/engine.h"
#include "player/player_mover.h"
#include "run/common.h"
#include "run/game_manager.h"
#include "weapons/gun_holders.h"

namespace rundown {

namespace {
const char* const kFlashStates[] = {"default", "light", "laser"};
const char* const kFlyingStates[] = {"demo", "demo1", "freezer", "ms07a"};
const char* const kBouncingStates[] = {"fireBound", "flame"};

template <size_t N>
void playVariantOf(rd::Animator* a, const char* const (&states)[N], int variant) {
    if (a && variant >= 0 && variant < static_cast<int>(N)) a->play(states[variant]);
}

// The holders shown now, in gun index order.
template <class F>
void forEachShownHolder(F&& f) {
    GameManager* gm = GameManager::_GameManager.get();
    if (!gm) return;
    for (const auto& ref : gm->gunObj)
        if (rd::SceneObject* h = ref.get(); h && h->activeInHierarchy()) f(h);
}
}  // namespace

// ---- The flash ----

rd::SceneObject* shotOf(rd::SceneObject* touched) {
    for (rd::SceneObject* o = touched; o; o = o->parent())
        if (o->get<fireShowEff>() || o->get<FireFly>() || o->get<FireBound>()) return o;
    return touched;
}

void fireShowEff::update() {
    StartShot();
    StopShot();
}

void fireShowEff::StartShot() {
    rd::Animator* a = anim.get();
    if (!a) return;
    a->setEnabled(true);
    playVariantOf(a, kFlashStates, currentIndex);
}

void fireShowEff::StopShot() {
    if (!check) return;
    check = false;
    object()->setActive(false);
}

// ---- The flying shot ----

void FireFly::update() {
    StartShoot();
    StopShot();
}

void FireFly::StartShoot() {
    object()->translate({rd::Time::deltaTime() * static_cast<float>(speed), 0, 0});
    rd::Animator* a = anim.get();
    if (!a) return;
    a->setEnabled(true);
    playVariantOf(a, kFlyingStates, fireFlyIndex);
    if (check) {
        check = false;
        a->setEnabled(false);  // for the rest of this frame; the next one turns it on again
    }
}

bool FireFly::I_Can_See() { return inCameraView(col.get()); }

void FireFly::StopShot() {
    if (I_Can_See()) return;
    // Out of view: back to the muzzle of the gun shown, hidden.
    forEachShownHolder([&](rd::SceneObject* holder) {
        object()->setActive(false);
        rd::SceneObject* muzzle = muzzleOf(holder);
        gunPos = muzzle;
        if (muzzle) object()->setPosition(muzzle->position());
    });
}

// ---- The bouncing shot ----

void FireBound::onActivate() {
    if (rd::Collider* c = col.get()) c->setTrigger(false);
    rb = object()->get<rd::RigidBody>();
    StartShoot();
}

void FireBound::StartShoot() {
    check1 = false;
    // Thrown by a runner on the move, it leaves `speed` ahead of the run's own
    // pace, so it lands as far ahead at any pace: thrown at a speed of the
    // world's, it was outrun within the first minute and fell behind the
    // runner, out of reach of anything ahead (the boss, which keeps to the
    // view, above all).
    PlayerMover* pm = PlayerMover::playerMove.get();
    if (rd::RigidBody* body = rb.get()) body->setVelocity({speed + (pm ? pm->playerSpeed : 0.0f), 8});
}

void FireBound::onFirstFrame() {
    _firebound = this;
    if (rd::Animator* a = anim.get()) a->setEnabled(true);
    playVariant();
}

void FireBound::playVariant() { playVariantOf(anim.get(), kBouncingStates, fireBoundIndex); }

void FireBound::update() {
    if (rd::Animator* a = anim.get()) a->setEnabled(true);
    if (!check1) {
        check1 = true;
        playVariant();
    }
    StopShot();
    if (rd::Time::timeScale() == 0) object()->setActive(false);
}

bool FireBound::I_Can_See() { return inCameraView(col.get()); }

void FireBound::StopShot() {
    if (!I_Can_See()) object()->setActive(false);
}

// ---- The cartridge case ----

void Daudan::update() {
    if (!check && object()->activeInHierarchy()) {
        check = true;
        if (rd::RigidBody* body = rb.get()) body->setVelocity({-1, 5});
    }
    rd::SpriteRenderer* r = daudanSpr.get();
    if (!r) return;
    // Not drawn yet on the frame it was thrown: it goes only once it has been
    // seen and then is seen no more.
    if (r->isVisible()) {
        seen_ = true;
        return;
    }
    if (!seen_) return;
    check = false;
    object()->setActive(false);
}

}  // namespace rundown
