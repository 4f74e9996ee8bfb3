#include "weapons/gun_time.h"

#include <string>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/settings.h"
#include "player/player_mover.h"
#include "run/common.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "weapons/gun_holders.h"
#include "weapons/gun_table.h"
#include "weapons/clear_by_touch.h"

namespace rundown {

namespace {
// Gun 6 works through its holder's trigger area; it may not have had its first frame yet.
void setMs07aWorks(bool on) {
    if (ms07a* gear = ms07a::thisMs07.get())
        if (rd::Collider* c = gear->col.get()) c->setEnabled(on);
}

// Flight with guns 7 and 8: ended when the time is up, allowed again when recharged.
void setFlight(bool allowed) {
    GameManager* gm = GameManager::_GameManager.get();
    if (gm) gm->check = false;
    rd::Settings::setInt(keys::kCanFly, allowed ? 0 : 1);
    if (PlayerMover* pm = PlayerMover::playerMove.get())
        if (rd::RigidBody* body = pm->body()) body->setKinematic(false);
}
}  // namespace

// ---- Shot counter ----

void GunTime::onCreate() {
    if (rd::Animator* a = anim.get()) a->setEnabled(false);
    thisGuntime = this;
    ShotTime = 35;
    SetGunValue(35);
}

void GunTime::SetGunValue(int value) {
    if (rd::WorldText* t = txtMesh.get()) t->setText(std::to_string(value));
}

// ---- Countdown ----

void GunTimeSecond::onActivate() {
    counDownTime = kSteps;
    thisCounDown = this;
    show(kSteps);
    startRoutine(CountDown(kSteps));
}

void GunTimeSecond::show(int value) {
    if (rd::WorldText* t = txtMesh.get()) t->setText(std::to_string(value));
}

rd::Routine GunTimeSecond::CountDown(int countValue) {
    show(countValue);
    for (int i = countValue; i >= 0; --i) {
        co_await rd::wait(kStepSeconds);
        --countValue;
        show(countValue);
        if (countValue != 0) continue;
        // The timed gun is spent: the equipped gun is back in hand.
        GameManager* gm = GameManager::_GameManager.get();
        if (gm) rd::Settings::setInt(keys::kGunIndex, gm->equipGun);
        int g = rd::Settings::getInt(keys::kGunIndex);
        if (gunClearsByTouch(g)) setMs07aWorks(false);
        else if (gunFlies(g)) setFlight(false);
        holderSwitch();
        if (gm && gunTimed(g)) setActive(gm->obj3, true);
        object()->setActive(false);  // which also ends this routine
        co_return;
    }
}

// ---- Recharge gauge ----

void Restore::onActivate() {
    if (rd::Image* img = restore.get()) img->setFillAmount(0);
    startRoutine(RestoreTime());
}

rd::Routine Restore::RestoreTime() {
    rd::Image* img = restore.get();
    while (img && img->fillAmount < 1) {
        co_await rd::wait(0.05);
        img = restore.get();
        if (!img) co_return;
        // A fifth of the duration of the frame the wait ended on, per step.
        img->fillAmount += rd::Time::deltaTime() / 5;
    }
    if (GunTimeSecond* label = GunTimeSecond::thisCounDown.get()) label->object()->setActive(true);
    int g = rd::Settings::getInt(keys::kGunIndex);
    if (gunClearsByTouch(g)) setMs07aWorks(true);
    else if (gunFlies(g)) setFlight(true);
    object()->setActive(false);
}

}  // namespace rundown
