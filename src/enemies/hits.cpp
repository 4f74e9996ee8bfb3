/*
 * Turns contacts between shots, the runner, zombies and birds into effects, score, coins and lost
 * lives. Each handler sorts the other collider by its tag; kills go through scoreKill, which pays
 * through addCoins, while bird and hazard touches go through hurtRunner, which takes a life and
 * hands the last one to lastLife. LegZombie takes its life by a path of its own but shares
 * markLostLife. The purse and the kill totals live in the settings store, and the run's lives and
 * counters in GameManager.
 */
#include "enemies/hits.h"

#include "audio/audio_players.h"
#include "platform/animation.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "player/player_die.h"
#include "player/player_mover.h"
#include "run/common.h"
#include "run/game_manager.h"
#include "run/hud.h"
#include "run/keys.h"
#include "run/scene_names.h"
#include "run/tags.h"
#include "weapons/gun_table.h"
#include "weapons/shot_pool.h"
#include "world/item_generate.h"

namespace rundown {

namespace {
constexpr rd::Color kSpent{85, 255, 255, 85};

bool tagged(const rd::Collider* c, const char* tag) { return c && c->object() && c->object()->compareTag(tag); }

void paint(const rd::Ref<rd::SceneObject>& heart, rd::Color colour) {
    if (rd::SceneObject* h = heart.get())
        if (rd::Image* img = h->get<rd::Image>()) img->setColor(colour);
}

// A blood splash (or another effect) at a place: shown if one was free.
void show(rd::SceneObject* effect) { setActive(effect, true); }

ItemGenerate* items() { return ItemGenerate::item.get(); }

// After a life was taken: the icon of the one just lost takes the spent
// colour. True when it was the last.
bool markLostLife(GameManager& gm) {
    // The life is already subtracted here: going from 3 to 2 greys liveHeart3, and from 2 to 1
    // greys liveHeart2. At 0 nothing is painted, so the caller must grey liveHeart1 itself.
    if (gm.life == 2) paint(gm.liveHeart3, kSpent);
    if (gm.life == 1) {
        paint(gm.liveHeart2, kSpent);
        return false;
    }
    return gm.life == 0;
}

// The last life is gone (touch damage, a bird, a hazard, spikes).
void lastLife(GameManager& gm, const Hurt& hurt) {
    rd::Settings::setInt(keys::kDieTime, keys::addTo(rd::Settings::getInt(keys::kDieTime), 1));
    if (hurt.clearCheckOnLastLife)
        if (PlayerMover* pm = PlayerMover::playerMove.get()) pm->check = false;
    // Shots still in flight are hidden, so none goes on hitting things after the run has ended.
    if (ObjectPoolingTest* pool = ObjectPoolingTest::instance.get())
        for (const auto& shot : pool->listObjPools)
            if (rd::SceneObject* s = shot.get(); s && s->activeInHierarchy()) s->setActive(false);
    if (PlayerDie* die = PlayerDie::die.get()) die->DieNm();
    if (activeInHierarchy(gm.obj1)) setActive(gm.obj1, false);
    if (activeInHierarchy(gm.objCountDown)) setActive(gm.objCountDown, false);
    rd::clone(gm.dieeff, hurt.deathEffectAt, {0, 0, 0});
    paint(gm.liveHeart1, kSpent);
    // Takes off the flash that hurtRunner switched on before it subtracted the life.
    setActive(gm.bgInjury, false);
}
}  // namespace

void addCoins(int coins) {
    int total = keys::addTo(rd::Settings::getInt(keys::kCoinAchived), coins);
    rd::Settings::setInt(keys::kCoinAchived, total);
    rd::Settings::save();
    GameManager* gm = GameManager::_GameManager.get();
    if (gm) {
        // coinAchived mirrors the whole purse, while coinsEarned grows only by the payment: with
        // 120 stored and 10 earned, a payment of 5 gives 125 and 15.
        gm->coinAchived = total;
        gm->coinsEarned = keys::addTo(gm->coinsEarned, coins);
    }
    if (UIManager* ui = UIManager::_UIManager.get()) {
        ui->SetConAchived(total);
        if (gm) ui->SetRunCoins(gm->coinsEarned);
    }
}

void scoreKill(int coins, bool lifetimeKill) {
    GameManager* gm = GameManager::_GameManager.get();
    // Without a GameManager there is no run to score, so the coins are not paid either.
    if (!gm) return;
    ++gm->killNumber;
    if (UIManager* ui = UIManager::_UIManager.get()) ui->SetYouKill(gm->killNumber);
    // Set before addCoins, whose save then comes after both the kill count and the coins are in
    // the store.
    if (lifetimeKill) rd::Settings::setInt(keys::kTotalKill, keys::addTo(rd::Settings::getInt(keys::kTotalKill), 1));
    addCoins(coins);
}

// The sound does not depend on the animator, so a runner without one is still heard. A whichPlayer
// other than 0 or 1 gets neither clip nor sound.
void hurtLook(PlayerMover* pm) {
    if (!pm) return;
    rd::Animator* a = pm->animator.get();
    if (pm->whichPlayer == 0) {
        if (a) a->play("boyHurt");
        Sfx::play(sound::kHurtBoy);
    } else if (pm->whichPlayer == 1) {
        if (a) a->play("girlHurt");
        Sfx::play(sound::kHurtGirl);
    }
}

void hurtRunner(const Hurt& hurt) {
    GameManager* gm = GameManager::_GameManager.get();
    PlayerMover* pm = PlayerMover::playerMove.get();
    if (hurt.birdCoins > 0) {
        // A bird: the flash first, then the look.
        if (gm) setActive(gm->bgInjury, true);
        GameManager::fly = 2;
        hurtLook(pm);
    } else {
        hurtLook(pm);
        if (gm) setActive(gm->bgInjury, true);
        GameManager::fly = 2;
    }
    // With no lives left the look and the flash have already played, but nothing more is taken or
    // paid. This keeps life from going below 0 and lastLife from running twice for one death.
    if (!gm || gm->life <= 0) return;
    --gm->life;
    // Paid before the last-life check, so a bird that ends the run still counts in its kills and
    // coins.
    if (hurt.birdCoins > 0) scoreKill(hurt.birdCoins, false);
    if (markLostLife(*gm)) lastLife(*gm, hurt);
}

// ---- Zombies ----

void ZombieDie::Die() { object()->setActive(false); }

void ZombieDie::onTriggerEnter(rd::Collider* other) {
    rd::Vec3 at = object()->position();
    if (tagged(other, tags::kBullet)) {
        const GunInfo* gun = gunInfo(rd::Settings::getInt(keys::kGunIndex));
        ItemGenerate* it = items();
        // A gun with killState set shatters the zombie with a blast; any other gun, or an index
        // without a table entry, gives blood.
        if (gun && gun->killState) {
            Sfx::play(sound::kBlast);
            if (it) show(it->GenIceBroken(at));
        } else if (it) {
            show(it->GenBlood(at));
        }
        if (it) it->CoinBonus({at.x, at.y + 3, at.z});
        scoreKill(1, true);
        Die();
    } else if (tagged(other, tags::kPlayer)) {
        // The runner's touch kills the zombie and scores like a shot, but without CoinBonus, and
        // this branch takes no life.
        if (ItemGenerate* it = items()) show(it->GenBlood(at));
        scoreKill(1, true);
        Die();
    }
}

// The position is relative to the parent zombie, so a head moved during one showing starts the
// next one back in place.
void HeadZombie::onActivate() { object()->setLocalPosition({0, 0, 0}); }

void HeadZombie::onTriggerEnter(rd::Collider* other) {
    if (tagged(other, tags::kLeg)) {
        Sfx::play(sound::kStomp);
        // The head is a child object, so the whole zombie is hidden through its parent; hiding
        // only the head would leave the body walking.
        rd::SceneObject* zombie = object()->parent();
        if (ItemGenerate* it = items(); it && zombie) show(it->GenBlood(zombie->position()));
        scoreKill(1, false);
        setActive(zombie, false);
    } else if (tagged(other, tags::kGround)) {
        if (rd::Collider* c = coll.get()) c->setTrigger(true);
    }
}

// Solid contact with the runner's body. It does not use hurtRunner: the animator is switched off
// rather than given a hurt clip, and the stored player sprite becomes "hurt". On the last life it
// stops time before calling DieNm.
void LegZombie::onCollisionEnter(rd::Collider* other) {
    if (!tagged(other, tags::kPlayer)) return;
    GameManager* gm = GameManager::_GameManager.get();
    PlayerMover* pm = PlayerMover::playerMove.get();
    if (pm)
        if (rd::Animator* a = pm->animator.get()) a->setEnabled(false);
    if (pm && pm->whichPlayer == 0) Sfx::play(sound::kHurtBoy);
    else if (pm && pm->whichPlayer == 1) Sfx::play(sound::kHurtGirl);
    if (!gm) return;
    setActive(gm->bgInjury, true);
    rd::Settings::setString(keys::kPlayerSprite, "hurt");
    // Lives stop at 0, as with every other hurt: a life bought later must
    // bring the run back to one.
    if (gm->life <= 0) return;
    --gm->life;
    if (!markLostLife(*gm)) return;
    paint(gm->liveHeart1, kSpent);
    setActive(gm->bgInjury, false);
    GameManager::setPlayTimeScale(0);
    if (PlayerDie* die = PlayerDie::die.get()) die->DieNm();
}

void GiveDamPlayer::onTriggerEnter(rd::Collider* other) {
    if (!tagged(other, tags::kPlayer) || rd::Scenes::activeName() != scenes::kGamePlay) return;
    PlayerMover* pm = PlayerMover::playerMove.get();
    // A runner in the air is not hurt, and nothing is changed for it.
    if (!pm || !pm->isGround) return;
    pm->check = false;
    hurtRunner({object()->position()});
}

// ---- Birds ----

void BirdDie::Die() { object()->setActive(false); }

void BirdDie::onTriggerEnter(rd::Collider* other) {
    if (tagged(other, tags::kBullet)) {
        if (ItemGenerate* it = items()) show(it->GenBirdBlood(object()->position()));
        scoreKill(5, false);
        Die();
    } else if (tagged(other, tags::kPlayer)) {
        // Only the first touch per showing counts; onActivate clears the flag when the bird is
        // used again. The bird is not hidden here, so it flies on.
        if (metRunner_) return;
        metRunner_ = true;
        Hurt h{object()->position()};
        h.clearCheckOnLastLife = true;
        h.birdCoins = 5;
        hurtRunner(h);
    }
}

}  // namespace rundown
