/*
 * Spikes settle their presence, look and sideways shift once at the start, then leave play when a
 * fire hazard is near or a breaking shot hits. Harm goes through hurtRunner, from a touch on the
 * legs or, for pooled hazards, on the player, and only in the gameplay scene.
 */
#include "pickups/spikes.h"

#include "audio/audio_players.h"
#include "enemies/hits.h"
#include "platform/random.h"
#include "platform/settings.h"
#include "player/player_mover.h"
#include "run/common.h"
#include "run/keys.h"
#include "run/scene_names.h"
#include "run/tags.h"
#include "weapons/gun_table.h"
#include "weapons/shots.h"
#include "world/item_generate.h"

namespace rundown {

// ---- Spikes ----

void SpikeBase::onCreate() { randomPos = rd::Random::range(shiftMin_, 1.0f); }

void SpikeBase::onFirstFrame() {
    undoParentStretch(object());
    indexRandom = rd::Random::range(0, 2);
    // A draw of 0 hides this spike, but the setup below still runs.
    if (indexRandom == 0) object()->setActive(false);
    index = rd::Random::range(0, 2);
    if (rd::RigidBody* rb = rig.get()) rb->setKinematic(true);
    rd::Vec3 p = object()->position();
    // The shift adds to the placed x: a Skipe at 20 with randomPos -3 lands at 17.
    object()->setPosition({p.x + randomPos, p.y, 0});
    // Repeated because a fire hazard may come near after the spike is placed.
    repeat(&SpikeBase::CheckFireBall, 0, 2);
}

void SpikeBase::update() {
    for (size_t j = 0; j < skipeSpr.size() && j < spr.size(); ++j)
        if (rd::SpriteRenderer* r = spr[j].get(); r && static_cast<size_t>(index) < skipeSpr.size())
            r->setSprite(skipeSpr[static_cast<size_t>(index)]);
}

void SpikeBase::CheckFireBall() {
    rd::Vec2 at = object()->position().xy();
    if (rd::Physics::checkCircle(at, 3, rd::LayerMask::of({"cauluaok"}))) object()->setActive(false);
    if (rd::Physics::checkCircle(at, 3, rd::LayerMask::of({"caulua"}))) object()->setActive(false);
}

void SpikeBase::onTriggerEnter(rd::Collider* other) {
    if (!other || !other->object() || !other->object()->compareTag(tags::kBullet)) return;
    const GunInfo* gun = gunInfo(rd::Settings::getInt(keys::kGunIndex));
    // The stored gun decides, not the bullet; if it cannot break spikes, this leaves both
    // untouched.
    if (!gun || gun->spikeBreak == SpikeBreak::None) return;
    Sfx::play(sound::kBlast);
    rd::Vec3 p = object()->position();
    // Below puts the broken effect 1.7 under the spike's position, so y 1 gives -0.7; otherwise it
    // appears where the bullet is.
    rd::Vec3 at = gun->spikeBreak == SpikeBreak::Below ? rd::Vec3{p.x, p.y - 1.7f, 0} : other->object()->position();
    if (ItemGenerate* it = ItemGenerate::item.get()) it->SkipeBroken(at);
    object()->setActive(false);
    shotOf(other->object())->setActive(false);
}

// ---- Contact damage ----

void SkipeGiveDamage::onTriggerEnter(rd::Collider* other) {
    if (!other || !other->object() || !other->object()->compareTag(tags::kLeg)) return;
    if (rd::Scenes::activeName() != scenes::kGamePlay) return;
    if (PlayerMover* pm = PlayerMover::playerMove.get()) pm->check = false;
    rd::Vec3 p = object()->position();
    hurtRunner({{p.x, p.y - 2, 0}});
}

void ItemGiveDam::onActivate() {
    // Undoes the switch-off made by a hit; without it a reused hazard could not hurt again.
    if (rd::Collider* c = coll.get()) c->setEnabled(true);
}

void ItemGiveDam::onTriggerEnter(rd::Collider* other) {
    if (!other || !other->object() || !other->object()->compareTag(tags::kPlayer)) return;
    if (rd::Scenes::activeName() != scenes::kGamePlay) return;
    if (rd::Collider* c = coll.get()) c->setEnabled(false);  // once per appearance
    Hurt h{object()->position()};
    h.clearCheckOnLastLife = true;
    hurtRunner(h);
}

// Destroyed rather than deactivated, so this object cannot be activated again.
void DieEffect::DestroyEffect() { rd::destroy(object()); }

}  // namespace rundown
