#include "pickups/coins.h"

#include "audio/audio_players.h"
#include "enemies/hits.h"
#include "platform/random.h"
#include "run/common.h"
#include "run/tags.h"

namespace rundown {

namespace {
bool taggedAny(const rd::Collider* c, std::initializer_list<const char*> tags) {
    if (!c || !c->object()) return false;
    for (const char* t : tags)
        if (c->object()->compareTag(t)) return true;
    return false;
}
}  // namespace

// ---- Coin groups ----

void CoinBlock::update() {
    if (object()->position().x < screenLeft() - 30) object()->setActive(false);
}

void CoinBlock::onTriggerEnter(rd::Collider* other) {
    if (taggedAny(other, {tags::kPlayer, tags::kProtect})) Sfx::play(sound::kCoinBlock);
}

void CoinType::onCreate() { cointype = rd::Random::range(0, 3); }

void CoinType::onFirstFrame() {
    for (size_t i = 0; i < coin.size(); ++i) setActive(coin[i], static_cast<int>(i) == cointype);
}

// ---- Coins ----

void Coin::onCreate() {
    if (rd::Animator* a = object()->get<rd::Animator>()) {
        anim = a;
        a->setEnabled(false);
    }
    coinSpr = object()->get<rd::SpriteRenderer>();
    if (rd::SpriteRenderer* r = coinSpr.get()) {
        r->setSprite(originalCoin);
        r->object()->setLocalScale({1, 1, 1});
    }
}

void Coin::onTriggerEnter(rd::Collider* other) {
    if (!taggedAny(other, {tags::kPlayer, tags::kPlayerProtect})) return;
    // A collected coin is still there, invisible, until it comes back: it
    // pays once per showing, whoever touches it and however often.
    if (paid_) return;
    paid_ = true;
    if (rd::Animator* a = anim.get()) a->setEnabled(true);
    addCoins(1);
}

void Coin::CoiLoss() {
    if (rd::SpriteRenderer* r = coinSpr.get()) r->setEnabled(false);
    if (rd::Animator* a = anim.get()) a->setEnabled(false);
    startRoutine(HienLai());
}

rd::Routine Coin::HienLai() {
    co_await rd::wait(1.5);
    showAgain();
}

void Coin::showAgain() {
    if (!coinSpr) coinSpr = object()->get<rd::SpriteRenderer>();
    if (rd::SpriteRenderer* r = coinSpr.get()) {
        r->setEnabled(true);
        r->setSprite(originalCoin);
        r->object()->setLocalScale({1, 1, 1});
    }
    paid_ = false;  // back in its place, ready to be collected again
}

void Coin::onActivate() {
    // A group hidden while one of its coins waited to come back (which stops
    // the wait) brings that coin back whole when it is spawned anew.
    if (rd::Animator* a = anim.get()) a->setEnabled(false);
    showAgain();
}

// ---- Bonus coins ----

void CoinBN::update() {
    if (object()->position().x < screenLeft() - 15) object()->setActive(false);
}

void Coin1::onActivate() {
    paid_ = false;
    if (rd::SpriteRenderer* r = spr.get()) {
        r->setEnabled(true);
        r->setSprite(coinOrigin);
    }
    if (rd::Animator* a = anim.get()) a->setEnabled(false);
    object()->setLocalPosition({0, 0, 0});
    if (rd::RigidBody* body = rb.get()) {
        body->setKinematic(false);
        body->setVelocity({static_cast<float>(rd::Random::range(-8, 8)), static_cast<float>(rd::Random::range(8, 10))});
    }
    object()->setLocalScale({2, 2, 0});
}

void Coin1::onTriggerEnter(rd::Collider* other) {
    if (!taggedAny(other, {tags::kPlayer, tags::kPlayerProtect}) || paid_) return;
    paid_ = true;
    if (rd::Animator* a = anim.get()) a->setEnabled(true);
    addCoins(1);
    Sfx::play(sound::kCoin);
}

void Coin1::CoinLost() {
    if (rd::SpriteRenderer* r = spr.get()) r->setEnabled(false);
}

// ---- Question blocks ----

void questionBlock::onActivate() {
    // Tested where the block was last hidden: the spawner moves it after this.
    if (rd::Physics::checkCircle(object()->position().xy(), 3, rd::LayerMask::of({"Mep"}))) object()->setActive(false);
}

void questionBlock::onFirstFrame() {
    tagValue = rd::Random::range(0, 4);
    object()->setTag(tagValue == 3 ? tags::kShieldBlock : tags::kGunBlock);
    if (rd::SpriteRenderer* r = spr.get()) {
        size_t look = tagValue == 3 ? 1 : 0;
        if (look < looks.size() && looks[look]) r->setSprite(looks[look]);
    }
}

bool questionBlock::ObjInScreen() { return inCameraView(col.get()); }

void questionBlock::update() {
    if (!ObjInScreen()) object()->setActive(false);
}

void questionBlock::onTriggerEnter(rd::Collider* other) {
    if (other && other->object() && other->object()->compareTag(tags::kMep)) other->object()->setActive(false);
}

}  // namespace rundown
