#include "enemies/boss.h"

#include <cmath>

#include "enemies/hits.h"
#include "platform/settings.h"
#include "player/player_mover.h"
#include "run/common.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "weapons/gun_table.h"
#include "weapons/shots.h"
#include "world/item_generate.h"

namespace rundown {

// ---- Hovering ----

void Boss::onFirstFrame() {
    bossCharater = this;
    anim = object()->get<rd::Animator>();
    if (rd::Animator* a = anim.get()) a->play("bossappear");
}

void Boss::step() {
    float dt = rd::Time::deltaTime();
    object()->translate({bossSpeed * dt, virtcalSpeed * dt, 0});
}

void Boss::update() {
    step();
    const int w = rd::Screen::width(), h = rd::Screen::height();
    rd::Vec3 p = object()->position();
    float top = screenToWorld(0, static_cast<float>(3 * h / 4)).y;
    float bottom = screenToWorld(0, static_cast<float>(h / 3)).y;
    if (p.y >= top || p.y <= bottom) {
        virtcalSpeed = -virtcalSpeed;
        step();
    }
    p = object()->position();
    float right = screenToWorld(static_cast<float>(w), 0).x;
    float d = 1e9f;
    if (GameManager* gm = GameManager::_GameManager.get())
        if (rd::SceneObject* runner = gm->obj.get()) d = (p - runner->position()).length();
    if (p.x >= right || d <= 7) {
        bossSpeed = -bossSpeed;
        step();
    }
}

// ---- Health ----

void BossHealth::showPart(int part, const std::vector<const rd::Sprite*>& pictures) {
    if (part < 0 || static_cast<size_t>(part) >= spr.size() || static_cast<size_t>(part) >= pictures.size()) return;
    if (rd::SpriteRenderer* r = spr[static_cast<size_t>(part)].get()) r->setSprite(pictures[static_cast<size_t>(part)]);
}

void BossHealth::onTriggerEnter(rd::Collider* other) {
    if (other && other->object() && other->object()->compareTag("Bullet")) {
        if (const GunInfo* gun = gunInfo(rd::Settings::getInt(keys::kGunIndex))) {
            if (gun->bossIceBroken)
                if (ItemGenerate* it = ItemGenerate::item.get()) setActive(it->GenIceBroken(other->object()->position()), true);
            bossHealth -= gun->bossDamage;
            // One thousandth of the bar per health point.
            if (rd::Image* bar = healthImg.get()) bar->setFillAmount(bar->fillAmount - 0.001f * gun->bossDamage);
        }
        const GunInfo* now = gunInfo(rd::Settings::getInt(keys::kGunIndex));
        if (!now || !now->bossKeepsShot) shotOf(other->object())->setActive(false);
    }
    if (bossHealth > 40) return;
    showPart(0, bossSpr);
    showPart(3, bossSpr);
    if (bossHealth > 30) return;
    showPart(1, bossSpr);
    if (bossHealth > 20) return;
    if (rd::Animator* a = handAnim.get()) a->setEnabled(false);
    showPart(2, bossSpr);
    if (bossHealth > 0) return;
    if (GameManager* gm = GameManager::_GameManager.get()) gm->isBossDie = true;
    addCoins(200);
    Reset();
}

void BossHealth::Reset() {
    for (int i = 0; i < 4; ++i) showPart(i, reset);
    if (rd::Animator* a = handAnim.get()) a->setEnabled(true);
    bossHealth = 1000;
    if (rd::Image* bar = healthImg.get()) bar->setFillAmount(1);
    object()->setActive(false);
}

// ---- The hand ----

void BossHand::onFirstFrame() {
    rd::Vec3 at = object()->position();
    obj = rd::clone(bird, at, object()->rotation());
    if (rd::SceneObject* b = obj.get()) {
        b->setPosition(at);
        b->setActive(false);
        listBird.push_back(obj);
    }
    repeat(&BossHand::Hand, 2, 3);
}

void BossHand::Hand() {
    if (rd::Animator* a = anim.get()) a->play("bosshand");
}

rd::SceneObject* BossHand::GenBirdAtBoss() {
    if (listBird.empty()) return nullptr;
    rd::SceneObject* b = listBird.front().get();
    if (!b) return nullptr;
    if (!b->activeInHierarchy()) {
        b->setPosition(object()->position());
        b->setActive(true);
    }
    return b;
}

void HandEff::onFirstFrame() {
    if (hand.size() >= 2) {
        setActive(hand[0], true);
        setActive(hand[1], false);
    }
}

void HandEff::update() {
    if (!check) return;
    check = false;
    if (hand.size() >= 2) {
        setActive(hand[0], false);
        setActive(hand[1], true);
    }
}

// ---- The chaser ----

void BossMove::onFirstFrame() {
    _rigidbody = object()->get<rd::RigidBody>();
    if (rd::RigidBody* rb = _rigidbody.get()) {
        rb->setKinematic(true);
        rb->setVelocity({BossSpeed, rb->velocity().y});
    }
}

void BossMove::setSpeed(float speed) {
    BossSpeed = speed;
    if (rd::RigidBody* rb = _rigidbody.get()) rb->setVelocity({BossSpeed, rb->velocity().y});
}

void BossMove::update() {
    rd::SceneObject* target = playerPos.get();
    if (!target) return;
    // Both tests hold for many frames in a row; a routine already running is
    // not started again (they end with the chaser). The distance is the one on
    // screen: what it follows may stand off the plane (the camera does).
    if ((object()->position().xy() - target->position().xy()).length() <= 4 && !routineRunning(speedRoutine_))
        speedRoutine_ = startRoutine(Speed());
    GameManager* gm = GameManager::_GameManager.get();
    if (gm && gm->distanceAchived >= 500 && !routineRunning(exitRoutine_)) exitRoutine_ = startRoutine(BossExit());
}

rd::Routine BossMove::Speed() {
    auto runner = [] {
        PlayerMover* pm = PlayerMover::playerMove.get();
        return pm ? pm->playerSpeed : 0.0f;
    };
    setSpeed(runner() + 2);
    co_await rd::wait(2);
    setSpeed(runner() - 1);
    co_await rd::nextFrame();
}

rd::Routine BossMove::BossExit() {
    PlayerMover* pm = PlayerMover::playerMove.get();
    setSpeed((pm ? pm->playerSpeed : 0.0f) + 5);
    co_await rd::wait(2);
    rd::destroy(object());
}

}  // namespace rundown
