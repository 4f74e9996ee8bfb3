/*
 * Switches off the enemies and fire hazards that touch gun 6's area or the shield, and runs both
 * pieces of gear. Their trigger callbacks lead to one shared function, which picks the effect to
 * leave behind from the enemy's kind. Gun 6's holder follows the runner's ground state in every
 * update, while the shield ends itself through a routine started on activation.
 */
#include "weapons/clear_by_touch.h"

#include "enemies/zombies.h"
#include "player/player_mover.h"
#include "run/common.h"
#include "run/game_manager.h"
#include "run/tags.h"
#include "world/item_generate.h"

namespace rundown {

void removeByTouch(rd::Collider* other) {
    rd::SceneObject* o = other ? other->object() : nullptr;
    if (!o) return;
    if (o->compareTag(tags::kEnemy)) {
        // An enemy without a kind, or with one outside 1 to 5, stays active.
        ZombieIndex* kind = o->get<ZombieIndex>();
        if (!kind) return;
        ItemGenerate* items = ItemGenerate::item.get();
        rd::Vec3 at = o->position();
        switch (kind->zombieIndex) {
            case 1:
                o->setActive(false);
                if (items) items->GenBlood(at);
                break;
            case 2:
                o->setActive(false);
                if (items) items->GenBirdBlood(at);
                break;
            case 3:
            case 5: o->setActive(false); break;
            case 4:
                o->setActive(false);
                // The effect goes 2 units below the enemy: at y = 3 it appears at y = 1.
                if (items) items->SkipeBroken({at.x, at.y - 2, at.z});
                break;
            default: break;
        }
    } else if (o->compareTag(tags::kFire)) {
        o->setActive(false);
    }
}

void ms07a::onFirstFrame() {
    // Fire control reaches the holder's collider through this reference, so it cannot switch that
    // collider on before this has run.
    thisMs07 = this;
    if (rd::Animator* a = anim.get()) a->setEnabled(true);
    if (GameManager* gm = GameManager::_GameManager.get()) setActive(gm->objCountDown, true);
}

void ms07a::update() {
    PlayerMover* pm = PlayerMover::playerMove.get();
    // With no runner this counts as off the ground: animation and effect go off and the still
    // picture shows.
    bool ground = pm && pm->isGround;
    if (rd::Animator* a = anim.get()) a->setEnabled(ground);
    if (!ground)
        if (rd::SpriteRenderer* r = spr.get()) r->setSprite(img);
    setActive(eff, ground);
}

rd::Routine ProtectCercle::Wait() {
    for (int i = 30; i > 0;) {
        co_await rd::wait(0.5);
        if (--i == 0) object()->setActive(false);
    }
}

}  // namespace rundown
