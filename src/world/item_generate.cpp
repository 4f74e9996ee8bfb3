#include "world/item_generate.h"

#include "pickups/coins.h"
#include "pickups/hazards.h"
#include "platform/camera.h"
#include "platform/random.h"
#include "run/common.h"
#include "enemies/birds.h"
#include "weapons/shots.h"
#include "world/clearance.h"
#include "world/map.h"

namespace rundown {

namespace {
// Clones per slot of `Item`: the three large slots hold `size` + 5.
int clonesOf(size_t slot, int size) {
    switch (slot) {
        case 1:
        case 8:
        case 10: return size + 5;
        case 2:
        case 5: return 10;
        default: return 1;
    }
}
float W() { return static_cast<float>(rd::Screen::width()); }
float H() { return static_cast<float>(rd::Screen::height()); }
}  // namespace

void ItemGenerate::onCreate() {
    questionBlockRandomTime = 20;
    item = this;
}

void ItemGenerate::onFirstFrame() {
    startedAt_ = rd::Time::time();
    listObjPools.clear();
    for (size_t slot = 0; slot < Item.size() && slot < 12; ++slot)
        for (int n = clonesOf(slot, size); n > 0; --n) {
            rd::SceneObject* o = rd::clone(Item[slot], {0, 0, 0}, {0, 0, 0});
            obj = o;
            if (!o) continue;
            o->setActive(false);
            listObjPools.emplace_back(o);
            o->setParent(object(), false);
            o->setLocalPosition({0, 0, 0});
        }
    repeat(&ItemGenerate::GenQuestionBlock, 15, 25);
    repeat(&ItemGenerate::GenCoin, 10, 10);
    repeat(&ItemGenerate::GenCayThong, firstTree.size() >= 2 ? rd::Random::range(firstTree[0], firstTree[1]) : 3.0f, 3);
    repeat(&ItemGenerate::GenCauLua, 7, 13);
    repeat(&ItemGenerate::CauXoay, 4, 5);
}

void ItemGenerate::GenQuestionBlock() {
    int w = rd::Screen::width(), h = rd::Screen::height();
    float px = static_cast<float>(rd::Random::range(w / 3, w));
    float py = static_cast<float>(rd::Random::range(h / 3, h / 2));
    take<questionBlock>(screenPlace(px, py));
    questionBlockRandomTime = rd::Random::range(15, 26);
}

void ItemGenerate::GenCoin() { take<CoinBlock>(screenPlace(rd::Random::range(W(), 2.5f * W()), H() / 2)); }

void ItemGenerate::GenCayThong() {
    const bool opening = rd::Time::time() - startedAt_ < openingTime;
    if (opening && openingTreeEvery > 1 && treeTurns_++ % openingTreeEvery != 0) return;
    // Half a screen ahead, or a little further on where a jump over it would
    // meet a pit or a spinning ball.
    if (rd::SceneObject* o = take<CayThong>(screenPlace(1.5f * W(), 0))) {
        rd::Vec3 at = o->position();
        at.x = clearance::placeForObstacle(*o, screenPlace(2 * W(), 0).x);
        o->setPosition(at);
    }
}

void ItemGenerate::GenCauLua() { take<CauLua1>(screenPlace(rd::Random::range(W(), 2.5f * W()), 0.75f * H())); }

void ItemGenerate::CauXoay() {
    // Two draws, in an order written out: a call's arguments are evaluated in
    // the order each compiler likes (the desktop's the height first, the
    // browser's the distance), and a run must draw the same numbers on every
    // device. The height first, as the desktop always drew them.
    const float y = rd::Random::range(0.5f * H() + 2, 0.5f * H() + 3);
    const float x = rd::Random::range(W(), 2.5f * W());
    rd::SceneObject* o = take<FireBall>(screenPlace(x, y));
    if (!o) return;
    // It hovers at the height of a jump: moved off the pits and away from the
    // obstacles that have to be jumped, ahead of the screen still.
    const rd::Vec2 at = clearance::placeForBall(*o, screenPlace(W(), 0).x + 1, screenPlace(2.5f * W(), 0).x);
    o->setPosition({at.x, at.y, o->position().z});
}

rd::SceneObject* ItemGenerate::GenBlood(rd::Vec3 p) { return take<Blood>(p); }
rd::SceneObject* ItemGenerate::GenIceBroken(rd::Vec3 p) { return take<IceBroken>(p); }
rd::SceneObject* ItemGenerate::CoinBonus(rd::Vec3 p) { return take<CoinBN>(p); }
rd::SceneObject* ItemGenerate::GenBirdBlood(rd::Vec3 p) { return take<BirdBlood>(p); }
rd::SceneObject* ItemGenerate::SkipeBroken(rd::Vec3 p) { return take<Destroy>(p); }
rd::SceneObject* ItemGenerate::DauDan(rd::Vec3 p) { return take<Daudan>(p); }
rd::SceneObject* ItemGenerate::Flash(rd::Vec3 p) { return take<rundown::Flash>(p); }

}  // namespace rundown
