/*
 * Turns a touched question block into a gun, a life or the shield. Opening a gun block stops play
 * time, hides the enemies and hazards, draws the prize, hands it over and raises a static flag.
 * The reveal's starter sees that flag in its update, lowers it and shows the reveal, whose closing
 * call lets time run again. Play therefore stays stopped until CaiGi is called.
 */
#include "weapons/gun_pickup.h"

#include "enemies/birds.h"
#include "enemies/zombies.h"
#include "pickups/hazards.h"
#include "pickups/spikes.h"
#include "platform/random.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "player/player_mover.h"
#include "run/common.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "run/tags.h"
#include "weapons/gun_holders.h"
#include "weapons/gun_table.h"
#include "weapons/gun_time.h"

namespace rundown {

namespace {
constexpr rd::Color kWhole{255, 255, 255, 255};

void paint(const rd::Ref<rd::SceneObject>& heart, rd::Color colour) {
    if (rd::SceneObject* h = heart.get())
        if (rd::Image* img = h->get<rd::Image>()) img->setColor(colour);
}

// A random gun from 1 to `top` other than the one in hand.
int drawOtherThanInHand(int top) {
    // The upper bound is exclusive, so top 8 draws from range(1, 9), which is 1 to 8. Draws repeat
    // until one differs from the gun in hand, so `top` must be at least 2: with top 1 and gun 1 in
    // hand the loop would never end.
    int g = 0;
    do g = rd::Random::range(1, top + 1);
    while (g == rd::Settings::getInt(keys::kGunIndex));
    return g;
}
}  // namespace

void PlayerGetGun::onFirstFrame() {
    rd::SceneObject* runner = object();
    obj = rd::clone(protecCircle, runner->position(), runner->rotation());
    if (rd::SceneObject* circle = obj.get()) {
        // Parenting comes first, because the position and scale that follow are relative to the
        // runner; zero centres the circle on them.
        circle->setParent(runner, true);
        circle->setLocalPosition({0, 0, 0});
        circle->setLocalScale({6, 6, 0});
        circle->setActive(false);
    }
    // The flag is static and outlives this object, so one left raised earlier must not start a
    // reveal now.
    isGet = false;
}

void PlayerGetGun::onTriggerEnter(rd::Collider* other) {
    rd::SceneObject* block = other ? other->object() : nullptr;
    if (!block) return;
    if (block->compareTag(tags::kGunBlock)) openGunBlock(block);
    if (block->compareTag(tags::kShieldBlock)) {
        // Activating the circle also starts the routine that hides it again.
        setActive(obj, true);
        block->setActive(false);
    }
}

void PlayerGetGun::onTriggerExit(rd::Collider* other) {
    if (!other || !other->object() || !other->object()->compareTag(tags::kGunBlock)) return;
    if (PlayerMover* pm = PlayerMover::playerMove.get()) pm->playerSpeed = 7.5f;
}

void PlayerGetGun::openGunBlock(rd::SceneObject* block) {
    GameManager::setPlayTimeScale(0);
    hideAllCarrying<zombieMove>();
    hideAllCarrying<CauLua1>();
    hideAllCarrying<Skipe>();
    hideAllCarrying<Bird>();
    block->setActive(false);
    isGet = true;
    GameManager* gm = GameManager::_GameManager.get();
    // A draw of 9 means a life, not a gun. At life 2 it paints the third heart and life becomes 3;
    // at life 3 there is no heart left to fill, so a second draw from 1 to 8 gives a gun instead.
    // Without a run controller a 9 gives nothing.
    randomGun = drawOtherThanInHand(9);
    if (randomGun <= 8) {
        handOver(randomGun);
    } else if (gm) {
        if (gm->life == 1) {
            paint(gm->liveHeart2, kWhole);
            ++gm->life;
        } else if (gm->life == 2) {
            paint(gm->liveHeart3, kWhole);
            ++gm->life;
        } else if (gm->life == 3) {
            randomGun = drawOtherThanInHand(8);
            handOver(randomGun);
        }
    }
    if (gm) setActive(gm->transparentPanel, true);
}

void PlayerGetGun::handOver(int g) {
    GameManager* gm = GameManager::_GameManager.get();
    // Stored before the holder switch, which reads it back to choose the holder to show.
    rd::Settings::setInt(keys::kGunIndex, g);
    holderSwitch();
    if (!gm) return;
    // A gun that counts shots starts with 35, and fire control returns to the equipped gun when
    // they reach 0. The countdown of an earlier timed gun is hidden, as it no longer applies.
    if (gunCountsShots(g)) {
        setActive(gm->obj1, true);
        if (GunTime* counter = GunTime::thisGuntime.get()) {
            counter->ShotTime = 35;
            counter->SetGunValue(35);
        }
        shotSetUp(g);
        if (activeInHierarchy(gm->objCountDown)) setActive(gm->objCountDown, false);
        if (activeInHierarchy(gm->obj3)) setActive(gm->obj3, false);
    } else if (gunTimed(g)) {
        // A countdown already on screen has to go off and on again to start afresh, which takes a
        // routine; a hidden one is simply shown.
        if (activeInHierarchy(gm->objCountDown)) startRoutine(SetCountDown());
        else setActive(gm->objCountDown, true);
        shotSetUp(g);
        if (gunFlies(g)) rd::Settings::setInt(keys::kCanFly, 0);
        if (activeInHierarchy(gm->obj3)) {
            setActive(gm->obj3, false);
            setActive(gm->objCountDown, true);
        }
    }
}

rd::Routine PlayerGetGun::SetCountDown() {
    GameManager* gm = GameManager::_GameManager.get();
    if (gm) setActive(gm->objCountDown, false);
    co_await rd::wait(0.2);
    // Looked up again because the controller may have gone during the wait, which would leave the
    // earlier pointer dangling.
    gm = GameManager::_GameManager.get();
    if (gm && !activeSelf(gm->objCountDown)) setActive(gm->objCountDown, true);
}

// ---- The reveal ----

void GetGunEffect::onFirstFrame() { setActive(eff, false); }

void GetGunEffect::update() {
    if (!PlayerGetGun::isGet) return;
    // Lowered at once, so one opened block starts one reveal.
    PlayerGetGun::isGet = false;
    setActive(eff, true);
}

void TurnOffGetGuneff::onFirstFrame() {
    anim = object()->get<rd::Animator>();
    object()->setLocalPosition({0, 0, 10});
}

void TurnOffGetGuneff::CaiGi() {
    if (GameManager* gm = GameManager::_GameManager.get()) setActive(gm->transparentPanel, false);
    // Undoes the zero time scale set when the block was opened.
    GameManager::setPlayTimeScale(1);
    object()->setActive(false);
}

}  // namespace rundown
