/*
 * Hazards leave play by deactivating themselves, so the same object can be activated again. The
 * fireball and spinning ball test for neighbours on creation and activation, then watch for
 * certain touches and for falling behind the view; the roadside obstacle watches only the view.
 * Effects play until an update finds their check flag set.
 */
#include "pickups/hazards.h"

#include "platform/random.h"
#include "platform/settings.h"
#include "run/common.h"
#include "run/keys.h"
#include "run/tags.h"
#include "weapons/gun_table.h"

namespace rundown {

namespace {
bool crowdedBy(rd::SceneObject* o, const char* layer) {
    return rd::Physics::checkCircle(o->position().xy(), 5, rd::LayerMask::of({layer}));
}
bool taggedAny(const rd::Collider* c, std::initializer_list<const char*> tags) {
    if (!c || !c->object()) return false;
    for (const char* t : tags)
        if (c->object()->compareTag(t)) return true;
    return false;
}
// A larger `by` moves the limit further left: with the view's left edge at 50 and `by` 10, x must
// be below 40.
bool behindView(rd::SceneObject* o, float by) { return o->position().x < screenLeft() - by; }
}  // namespace

// ---- Fireball ----

void CauLua1::clearIfCrowded() {
    if (crowdedBy(object(), "Zombie")) object()->setActive(false);
    // The tag's text serves as a layer name here, so changing the tag also changes which layer is
    // searched.
    if (crowdedBy(object(), tags::kFire)) object()->setActive(false);
}

void CauLua1::onCreate() { clearIfCrowded(); }

void CauLua1::onActivate() {
    object()->setRotation({0, 0, -60});
    clearIfCrowded();
}

// Once behind the view it is done, so the pool's copies keep coming round.
void CauLua1::update() {
    if (behindView(object(), kHazardBehindView)) object()->setActive(false);
}

void CauLua1::onTriggerEnter(rd::Collider* other) {
    if (taggedAny(other, {tags::kFire, tags::kCoin, tags::kMep, tags::kGunBlock, tags::kShieldBlock}))
        object()->setActive(false);
}

// ---- Spinning ball ----

void FireBall::clearIfCrowded() {
    if (crowdedBy(object(), "Zombie")) object()->setActive(false);
}

void FireBall::onCreate() { clearIfCrowded(); }
void FireBall::onActivate() { clearIfCrowded(); }

void FireBall::update() {
    if (behindView(object(), kHazardBehindView)) object()->setActive(false);
}

void FireBall::onTriggerEnter(rd::Collider* other) {
    if (taggedAny(other, {tags::kCoin, tags::kMep, tags::kGunBlock, tags::kShieldBlock})) object()->setActive(false);
}

// ---- Roadside obstacle ----

void CayThong::onActivate() {
    if (rd::Animator* a = anim.get()) a->play(rd::Random::range(0, 2) == 1 ? "thong" : "cotdien");
}

void CayThong::update() {
    if (behindView(object(), 10)) object()->setActive(false);
}

// ---- Effects ----

void SignalledEffect::hideOnSignal() {
    if (!check) return;
    // Cleared before hiding, or the object would hide again on its first update after being
    // reactivated.
    check = false;
    object()->setActive(false);
}

void Destroy::update() {
    if (rd::Animator* a = anim.get()) a->play("skipeBroken");
    hideOnSignal();
}

void IceBroken::update() {
    const GunInfo* gun = gunInfo(rd::Settings::getInt(keys::kGunIndex));
    // With no such gun or no killState the animation is left alone, but the signal below still
    // hides the object.
    if (gun && gun->killState)
        if (rd::Animator* a = anim.get()) a->play(gun->killState);
    hideOnSignal();
}

void Blood::onActivate() {
    // Only the sideways speed is drawn anew; the body keeps its vertical speed.
    if (rd::RigidBody* body = rb.get())
        body->setVelocity({static_cast<float>(rd::Random::range(-4, 4)), body->velocity().y});
}

}  // namespace rundown
