// Fire control: the run controller's two operations bound to the fire button.
// Every press is one shot of the gun in hand, with its sound, its holder
// animation and, for three guns, a cartridge case; there is no rate or
// cooldown. With the hold-to-fire option a held control fires again every
// quarter second, each shot a press of its own.
#include "audio/audio_players.h"
#include "options/options.h"
#include "platform/settings.h"
#include "player/player_mover.h"
#include "run/common.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "weapons/gun_holders.h"
#include "weapons/gun_table.h"
#include "weapons/gun_time.h"
#include "weapons/shot_pool.h"
#include "weapons/shots.h"
#include "weapons/clear_by_touch.h"
#include "world/item_generate.h"

namespace rundown {

void GameManager::StartShoot() {
    const int g = rd::Settings::getInt(keys::kGunIndex);
    rd::SceneObject* runner = player.get();

    // 1. The gun's prelude: holder animation, shot set-up, case, sound.
    if (const GunInfo* gun = gunInfo(g)) {
        if (GunHolderParts* holder = gun->holder()) holder->firing();
        shotSetUp(g);
        if (gun->throwsCase && runner)
            if (ItemGenerate* items = ItemGenerate::item.get()) {
                rd::Vec3 p = runner->position();
                items->DauDan({p.x - 0.2f, p.y + 0.47f, 0});
            }
        Sfx::play(gun->fireSound);
    }

    // 2. The shot, hidden, from the pool.
    ObjectPoolingTest* pool = ObjectPoolingTest::instance.get();
    rd::SceneObject* shot = pool ? pool->GenBullet(object()->position()) : nullptr;
    obj2 = shot;
    if (shot) {
        // 3. Flying and bouncing shots move on their own in the world; a flash rides with the runner.
        if (shot->get<FireFly>() || shot->get<FireBound>()) {
            shot->setParent(object(), true);
        } else {
            if (!playerMove) playerMove = rd::findObjectOfType<PlayerMover>();
            if (PlayerMover* pm = playerMove.get()) shot->setParent(pm->object(), true);
        }
        // 4. At the muzzle of the gun shown, and shown.
        for (const auto& ref : gunObj) {
            rd::SceneObject* holder = ref.get();
            if (!holder || !holder->activeInHierarchy()) continue;
            if (rd::SceneObject* muzzle = muzzleOf(holder)) {
                rd::Vec3 m = muzzle->position();
                shot->setPosition({m.x, m.y, 0});
            }
            shot->setActive(true);
        }
    }

    // 5. A won gun counts its shots while the counter itself is shown.
    if (activeSelf(obj1))
        if (GunTime* counter = GunTime::thisGuntime.get()) {
            --counter->ShotTime;
            counter->SetGunValue(counter->ShotTime);
            if (counter->ShotTime == 0) {
                counter->ShotTime = 35;
                rd::Settings::setInt(keys::kGunIndex, equipGun);
                if (gunFlies(equipGun)) {
                    setActive(objCountDown, true);
                    check = false;
                    rd::Settings::setInt(keys::kCanFly, 0);
                } else if (gunClearsByTouch(equipGun)) {
                    setActive(objCountDown, true);
                    if (ms07a* gear = ms07a::thisMs07.get())
                        if (rd::Collider* c = gear->col.get()) c->setEnabled(true);
                }
                if (GameManager* live = _GameManager.get()) holderSwitch(live->gunObj);
                counter->object()->setActive(false);
            }
        }

    // 6. The fire hint goes with the first press.
    if (activeInHierarchy(firetut)) {
        rd::Settings::setInt(keys::kFireTut, 1);
        setActive(firetut, false);
    }
}

void GameManager::holdFire() {
    rd::SceneObject* control = fireBtn.get();
    const rd::Button* button = control ? control->get<rd::Button>() : nullptr;
    rd::Engine* engine = rd::Engine::current();
    if (!engine || !button || !button->isHeld() || options::get(options::kHoldFire) != 1) {
        fireHeldUs = 0;
        return;
    }
    // The press itself fired the first shot; the world's time counts to the next.
    fireHeldUs += engine->deltaUs();
    while (fireHeldUs >= kHoldFireEveryUs) {
        fireHeldUs -= kHoldFireEveryUs;
        StartShoot();
    }
}

void GameManager::FinishShoot() {
    // Before the first press, or after the scene was loaded again, there is no
    // last shot: the release only puts the gun back to idle.
    if (rd::SceneObject* shot = obj2.get()) {
        if (FireFly* fly = shot->get<FireFly>()) fly->StopShot();
        else if (FireBound* bound = shot->get<FireBound>()) bound->StopShot();
        else if (fireShowEff* flash = shot->get<fireShowEff>()) flash->StopShot();
    }
    if (GunHolderParts* holder = holderOf(rd::Settings::getInt(keys::kGunIndex))) holder->idle();
}

}  // namespace rundown
