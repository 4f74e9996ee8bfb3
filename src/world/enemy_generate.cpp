#include "world/enemy_generate.h"

#include <algorithm>

#include "audio/audio_players.h"
#include "enemies/birds.h"
#include "enemies/boss.h"
#include "platform/camera.h"
#include "platform/random.h"
#include "platform/settings.h"
#include "run/common.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "world/clearance.h"

namespace rundown {

namespace {
bool bossMode() { return rd::Settings::getInt(keys::kModeSelected) == 1; }
int screenW() { return rd::Screen::width(); }
int screenH() { return rd::Screen::height(); }
}  // namespace

void EnemyGenerate::addToPool(const rd::Template* t) {
    rd::SceneObject* o = rd::clone(t, {0, 0, 0}, {0, 0, 0});
    obj = o;
    if (!o) return;
    o->setActive(false);
    listObjPools.emplace_back(o);
    o->setParent(object(), false);
    o->setLocalPosition({0, 0, 0});
}

bool EnemyGenerate::inOpening() const { return seconds() < openingTime; }

float EnemyGenerate::seconds() const { return static_cast<float>(rd::Time::time() - startedAt_); }

void EnemyGenerate::onFirstFrame() {
    startedAt_ = rd::Time::time();
    _timer = 0;
    checkDam = false;
    genzb = this;
    // The boss travels with the view, hidden until boss mode shows it.
    obj1 = rd::clone(bossCharacte, object()->position(), object()->rotation());
    if (rd::SceneObject* boss = obj1.get()) {
        if (rd::Camera* cam = rd::Camera::main()) boss->setParent(cam->object(), true);
        boss->setActive(false);
        boss->setPosition({0, 0, 0});
    }
    if (enemy.size() >= 3) {
        for (int i = 0; i < size; ++i) addToPool(enemy[0]);
        addToPool(enemy[1]);
        addToPool(enemy[1]);
        addToPool(enemy[2]);
    }
    obj2 = rd::clone(getGenPos, object()->position(), object()->rotation());
    if (rd::SceneObject* probe = obj2.get()) {
        probe->setActive(false);
        probe->setParent(object(), true);
    }
    startRoutine(GenEnemy());
    repeat(&EnemyGenerate::GenOnGround, firstGroundProbe, 3);
    if (bossMode() && enemy.size() >= 4) {
        addToPool(enemy[3]);
        GenBoss();
        repeat(&EnemyGenerate::Bird4Boss, 2, 3);
    }
}

void EnemyGenerate::update() {
    GameManager* gm = GameManager::_GameManager.get();
    if (!gm || !gm->isBossDie) return;
    _timer += rd::Time::deltaTime();
    if (_timer >= 20) {
        gm->isBossDie = false;
        GenBoss();
        _timer = 0;
    }
}

rd::Routine EnemyGenerate::GenEnemy() {
    repeat(&EnemyGenerate::GenOnAir, 5, 5);
    repeat(&EnemyGenerate::GenBird, firstBirds, 5);
    co_await rd::wait(30);
    // Faster from 30 s on: these come on top of the first schedules.
    if (rampUntil <= 30) {
        repeat(&EnemyGenerate::GenOnAir, 0, 3);
        repeat(&EnemyGenerate::GenBird, 0, 1);
        co_return;
    }
    startRoutine(FasterFrom30(&EnemyGenerate::GenOnAir, 3, 0));
    startRoutine(FasterFrom30(&EnemyGenerate::GenBird, 1, 1));
}

rd::Routine EnemyGenerate::FasterFrom30(void (EnemyGenerate::*wave)(), float period, size_t rampSlot) {
    const float from = seconds();
    const float first = rampSlot < rampFirstPeriods.size() ? std::max(rampFirstPeriods[rampSlot], period) : period;
    for (;;) {
        const float done = std::clamp((seconds() - from) / (rampUntil - from), 0.0f, 1.0f);
        co_await rd::wait(first + (period - first) * done);
        (this->*wave)();
    }
}

void EnemyGenerate::GenOnAir() { startRoutine(TimeBetweenEnemy1()); }

rd::Routine EnemyGenerate::TimeBetweenEnemy1() {
    numOfEiA = rd::Random::range(1, 3);
    // The bound is read afresh every step: a later wave's draw changes it.
    for (int i = 0; i < numOfEiA; ++i) {
        if (static_cast<size_t>(i) < listObjPools.size())
            if (rd::SceneObject* e = listObjPools[static_cast<size_t>(i)].get(); e && !e->activeInHierarchy()) {
                e->setActive(true);
                int w = screenW(), h = screenH();
                const int left = inOpening() ? static_cast<int>(openingDropFrom * static_cast<float>(w)) : 2 * w / 3;
                float px = static_cast<float>(rd::Random::range(left, w));
                float py = static_cast<float>(rd::Random::range(8 * h / 10, h));
                e->setPosition(screenPlace(px, py));
                // Never onto the runner's head as it comes down.
                rd::Vec3 at = e->position();
                at.x = clearance::placeForDrop(*e, screenPlace(static_cast<float>(w), 0).x);
                e->setPosition(at);
            }
        co_await rd::wait(rd::Random::range(2, 4));
    }
}

void EnemyGenerate::GenOnGround() {
    rd::SceneObject* probe = obj2.get();
    if (!probe) return;
    probe->setActive(true);
    probe->setPosition(screenPlace(static_cast<float>(9 * screenW() / 10), static_cast<float>(screenH())));
    // Launched afresh: whatever it was falling at when it was last hidden is gone.
    if (auto* body = probe->get<rd::RigidBody>()) body->setVelocity({0, 0});
    // Further ahead where its zombie would come out too near the runner.
    const GetGenPos* gen = probe->get<GetGenPos>();
    if (const rd::SceneObject* zombie = gen ? gen->obj.get() : nullptr) {
        rd::Vec3 at = probe->position();
        at.x = clearance::placeForProbe(*probe, *zombie, screenPlace(static_cast<float>(screenW()), 0).x);
        probe->setPosition(at);
    }
}

void EnemyGenerate::GenBird() {
    for (const auto& ref : listObjPools) {
        rd::SceneObject* e = ref.get();
        if (!e || e->activeInHierarchy() || !e->get<Bird>()) continue;
        e->setActive(true);
        e->setPosition(screenPlace(static_cast<float>(screenW()), static_cast<float>(screenH() / 2)));
        // From a little further out where it would meet the runner over a
        // pit or an obstacle to be jumped.
        const rd::Vec2 at = clearance::placeForBird(*e, e->get<Bird>()->birdSpeed, screenPlace(1.75f * screenW(), 0).x);
        e->setPosition({at.x, at.y, e->position().z});
        Sfx::play(sound::kBirdArrives);
    }
}

void EnemyGenerate::GenBoss() {
    rd::SceneObject* boss = obj1.get();
    if (!boss) return;
    boss->setActive(true);
    rd::Vec3 at = screenPlace(static_cast<float>(screenW()), static_cast<float>(screenH() / 2));
    // At the right edge, half-way up, but with all of it and its bar in view.
    if (Boss* hover = boss->get<Boss>()) {
        rd::Rect area = hover->hoverArea();
        at.x = std::min(at.x, area.right());
        at.y = std::min(std::max(at.y, area.y), area.top());
    }
    boss->setPosition(at);
}

void EnemyGenerate::Bird4Boss() {
    EnemyGenerate* live = genzb.get();
    rd::SceneObject* boss = live ? live->obj1.get() : nullptr;
    rd::SceneObject* from = boss ? boss->find("birdPos") : nullptr;
    if (!from) return;
    if (const Boss* hover = boss->get<Boss>(); hover && hover->holdsBirds()) return;
    for (const auto& ref : listObjPools) {
        rd::SceneObject* e = ref.get();
        if (!e || e->activeInHierarchy() || !e->get<BossBird>()) continue;
        e->setActive(true);
        e->setPosition(from->position());
    }
}

// ---- The ground probe ----

void GetGenPos::onCreate() {
    obj = rd::clone(Zombie, object()->position(), object()->rotation());
    setActive(obj, false);
}

void GetGenPos::update() {
    if (object()->position().y < screenBottom()) object()->setActive(false);
}

void GetGenPos::onCollisionEnter(rd::Collider* other) {
    // A landing has the probe's centre over what it hit. One that only
    // catches the corner of a piece beside a pit rolls off into the pit: a
    // zombie brought in there would stand over the gap.
    if (other) {
        rd::Rect below = other->bounds();
        float x = object()->position().x;
        if (x < below.x || x > below.right()) return;
    }
    rd::SceneObject* zombie = obj.get();
    if (zombie) {
        zombie->setActive(true);
        zombie->setPosition(object()->position());
    }
    object()->setActive(false);
}

}  // namespace rundown
