/*
 * Links the gun index kept in the settings to what the player sees and fires. The gun table
 * supplies each index's holder and shot kind; the shot set-up copies the kind and variant into the
 * pool and the shot classes, where they stay until the next set-up. The holder switch reads the
 * index from the settings, so a new index must be stored before it is called.
 */
#include "weapons/gun_holders.h"

#include "platform/settings.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "weapons/gun_table.h"
#include "weapons/shot_pool.h"
#include "weapons/shots.h"

namespace rundown {

void GunHolderParts::firing() {
    if (rd::Animator* a = anim.get()) a->setEnabled(true);
}

void GunHolderParts::idle() {
    // The animation stops before the picture is set, so the idle picture is the last one written.
    if (rd::Animator* a = anim.get()) a->setEnabled(false);
    if (rd::SpriteRenderer* r = spr.get()) r->setSprite(img);
}

void Gun::Shot() {
    rd::Animator* a = anim.get();
    if (!a) return;
    a->setEnabled(true);
    const GunInfo* g = gunInfo(rd::Settings::getInt(keys::kGunIndex));
    // A gun without a firing state still leaves the animator on.
    if (g && g->holderState) a->play(g->holderState);
}

GunHolderParts* holderOf(int gunIndex) {
    const GunInfo* g = gunInfo(gunIndex);
    return g ? g->holder() : nullptr;
}

void shotSetUp(int gunIndex) {
    const GunInfo* g = gunInfo(gunIndex);
    if (!g) return;
    // Without a pool only the variant is set.
    if (ObjectPoolingTest* pool = ObjectPoolingTest::instance.get()) pool->index = static_cast<int>(g->shotKind);
    switch (g->shotKind) {
        case ShotKind::Flash: fireShowEff::currentIndex = g->shotVariant; break;
        case ShotKind::Flying: FireFly::fireFlyIndex = g->shotVariant; break;
        case ShotKind::Bouncing: FireBound::fireBoundIndex = g->shotVariant; break;
    }
}

void holderSwitch(const std::vector<rd::Ref<rd::SceneObject>>& gunObj) {
    // An empty reference is skipped but keeps its position. With "GunIndex" 2, only position 2 is
    // shown; an index beyond the list hides every holder.
    for (size_t i = 0; i < gunObj.size(); ++i)
        if (rd::SceneObject* h = gunObj[i].get())
            h->setActive(static_cast<int>(i) == rd::Settings::getInt(keys::kGunIndex));
}

void holderSwitch() {
    if (GameManager* gm = GameManager::_GameManager.get()) holderSwitch(gm->gunObj);
}

rd::SceneObject* muzzleOf(rd::SceneObject* holder) { return holder ? holder->find("GameObject") : nullptr; }

}  // namespace rundown
