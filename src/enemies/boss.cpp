#include "enemies/boss.h"

#include <algorithm>
#include <cmath>

#include "enemies/hits.h"
#include "platform/settings.h"
#include "player/player_mover.h"
#include "run/common.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "run/tags.h"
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

namespace {
void grow(rd::Rect& box, const rd::Rect& r, bool& any) {
    if (r.w <= 0 && r.h <= 0) return;
    if (!any) {
        box = r;
        any = true;
        return;
    }
    float x0 = std::min(box.x, r.x), y0 = std::min(box.y, r.y);
    float x1 = std::max(box.right(), r.right()), y1 = std::max(box.top(), r.top());
    box = {x0, y0, x1 - x0, y1 - y0};
}

// Every picture and world canvas under `o` that is shown, in the world.
void drawnUnder(const rd::SceneObject* o, rd::Rect& box, bool& any) {
    if (!o->activeInHierarchy()) return;
    if (const rd::SpriteRenderer* r = o->get<rd::SpriteRenderer>(); r && r->enabled()) grow(box, r->bounds(), any);
    if (const rd::Canvas* c = o->get<rd::Canvas>(); c && c->enabled() && c->mode == rd::CanvasMode::World)
        if (const rd::LayoutRect* lr = o->get<rd::LayoutRect>()) {
            rd::Vec3 at = o->position(), s = o->lossyScale();
            float w = lr->size.x * std::fabs(s.x), h = lr->size.y * std::fabs(s.y);
            grow(box, {at.x - lr->pivot.x * w, at.y - lr->pivot.y * h, w, h}, any);
        }
    for (const rd::SceneObject* c : o->children()) drawnUnder(c, box, any);
}
}  // namespace

rd::Rect Boss::drawnBox() const {
    rd::Rect box;
    bool any = false;
    drawnUnder(object(), box, any);
    rd::Vec3 p = object()->position();
    return {box.x - p.x, box.y - p.y, box.w, box.h};
}

float Boss::buttonsBottom() {
    const Shape now{rd::Screen::width(), rd::Screen::height(), rd::Screen::safeArea(), rd::Screen::pixelsPerInch()};
    if (now == measuredFor_) return buttonsBottom_;
    measuredFor_ = now;
    const float h = static_cast<float>(now.height);
    buttonsBottom_ = h;
    for (rd::Button* b : rd::findObjectsOfType<rd::Button>())
        if (rd::LayoutRect* lr = b->object()->get<rd::LayoutRect>()) {
            rd::Rect r = lr->currentScreenRect();
            if (r.w > 0 && r.h > 0 && r.y >= h / 2) buttonsBottom_ = std::min(buttonsBottom_, r.y);
        }
    return buttonsBottom_;
}

rd::Rect Boss::hoverArea() {
    const int w = rd::Screen::width(), h = rd::Screen::height();
    const rd::Rect safe = rd::Screen::safeArea();
    const rd::Rect drawn = drawnBox();
    // A hair between the bar and the buttons above it.
    const float gap = 0.1f;
    float left = screenToWorld(safe.x, 0).x - drawn.x;
    float right = std::min(screenToWorld(static_cast<float>(w), 0).x, screenToWorld(safe.right(), 0).x - drawn.right());
    float bottom = std::max(screenToWorld(0, static_cast<float>(h / 3)).y, screenToWorld(0, safe.y).y - drawn.y);
    float top = std::min({screenToWorld(0, static_cast<float>(3 * h / 4)).y, screenToWorld(0, safe.top()).y - drawn.top(),
                          screenToWorld(0, buttonsBottom()).y - drawn.top() - gap});
    return {left, bottom, right - left, top - bottom};
}

namespace {
// A bounce off an edge of the hover area turns the boss back inside; one that
// is already heading back in goes on (a screen made smaller can leave it
// outside by more than a frame's step). True when it turned.
bool turnBackInside(float& speed, bool pastHigh, bool pastLow) {
    if ((pastHigh && speed > 0) || (pastLow && speed < 0)) {
        speed = -speed;
        return true;
    }
    return false;
}
}  // namespace

void Boss::update() {
    // A frozen world (a pause, a reveal, a map change, the results) holds the
    // boss where it is and heading where it was.
    if (rd::Time::deltaTime() <= 0) return;
    step();
    // A bounce on one axis steps on both, so each edge is met a step early.
    const float dt = rd::Time::deltaTime(), sx = std::fabs(bossSpeed) * dt, sy = std::fabs(virtcalSpeed) * dt;
    const rd::Rect area = hoverArea();
    rd::Vec3 p = object()->position();
    if (turnBackInside(virtcalSpeed, p.y >= area.top() - sy, p.y <= area.y + sy)) step();
    p = object()->position();
    float d = 1e9f;
    if (GameManager* gm = GameManager::_GameManager.get())
        if (rd::SceneObject* runner = gm->obj.get()) d = (p - runner->position()).length();
    // Seven units, unless the gun in hand is a short flash that could never reach that far.
    const GunInfo* gun = gunInfo(rd::Settings::getInt(keys::kGunIndex));
    const float near = gun ? gun->bossNear : kKeepsAway;
    const bool pastRight = p.x >= area.right() - sx, pastLeft = p.x <= area.x + sx;
    bool turned = turnBackInside(bossSpeed, pastRight, pastLeft);
    // Off an edge, coming back in comes first.
    if (!pastRight && !pastLeft && d <= near) {
        bossSpeed = -bossSpeed;
        turned = true;
    }
    if (turned) step();
}

bool Boss::holdsBirds() const {
    if (!object()->activeInHierarchy()) return false;
    const GameManager* gm = GameManager::_GameManager.get();
    const rd::SceneObject* runner = gm ? gm->obj.get() : nullptr;
    return runner && (object()->position() - runner->position()).length() < kKeepsAway;
}

// ---- Health ----

void BossHealth::showPart(int part, const std::vector<const rd::Sprite*>& pictures) {
    if (part < 0 || static_cast<size_t>(part) >= spr.size() || static_cast<size_t>(part) >= pictures.size()) return;
    if (rd::SpriteRenderer* r = spr[static_cast<size_t>(part)].get()) r->setSprite(pictures[static_cast<size_t>(part)]);
}

void BossHealth::onTriggerEnter(rd::Collider* other) {
    if (other && other->object() && other->object()->compareTag(tags::kBullet)) {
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
    const rd::SceneObject* boss = object()->parent();
    const Boss* hover = boss ? boss->get<Boss>() : nullptr;
    if (!b->activeInHierarchy() && !(hover && hover->holdsBirds())) {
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
