/*
 * Hands out hidden shot objects for reuse and picks the sprite for a gun draw. GenBullet searches
 * the list through GetObjPool and falls back on RequestObjPool, which clones a template and
 * appends it. A drawn shot stays free until its user shows it.
 */
#include "weapons/shot_pool.h"

#include "platform/engine.h"
#include "platform/settings.h"
#include "run/keys.h"
#include "weapons/gun_pickup.h"
#include "weapons/shots.h"

namespace rundown {

void ObjectPoolingTest::onCreate() {
    instance = this;
    index = rd::Settings::getInt(keys::kBulletIndex);
}

bool ObjectPoolingTest::accepts(rd::SceneObject* o) const {
    switch (index) {
        case 0: return o->get<fireShowEff>() != nullptr;
        case 1: return o->get<FireFly>() != nullptr;
        case 2: return o->get<FireBound>() != nullptr;
        default: return false;
    }
}

rd::SceneObject* ObjectPoolingTest::GenBullet(rd::Vec3 posSpawn) {
    if (!GetObjPool(posSpawn)) return RequestObjPool(posSpawn, index);
    // The first search only moved the object and left it hidden, so this one finds it again.
    return GetObjPool(posSpawn);
}

rd::SceneObject* ObjectPoolingTest::GetObjPool(rd::Vec3 posSpawn) {
    for (const auto& ref : listObjPools) {
        rd::SceneObject* o = ref.get();
        if (!o || o->activeInHierarchy() || !accepts(o)) continue;
        o->setPosition(posSpawn);
        return o;
    }
    return nullptr;
}

rd::SceneObject* ObjectPoolingTest::RequestObjPool(rd::Vec3 posSpawn, int index1) {
    // An index past the templates or an empty entry yields nullptr, which GenBullet passes on.
    if (index1 < 0 || index1 >= static_cast<int>(bullet.size()) || !bullet[static_cast<size_t>(index1)]) return nullptr;
    ++size;
    rd::SceneObject* o = rd::clone(bullet[static_cast<size_t>(index1)], {0, 0, 0}, {0, 0, 0});
    if (!o) return nullptr;
    listObjPools.emplace_back(o);
    o->setActive(false);
    o->setPosition(posSpawn);
    o->setParent(object(), true);
    return o;
}

void GuneffSpr::update() {
    guntype = PlayerGetGun::randomGun;
    // Draws count from 1, so draw 3 shows gunSpr[2]; one without an entry leaves the sprite
    // unchanged.
    if (guntype < 1 || guntype > 9 || static_cast<size_t>(guntype - 1) >= gunSpr.size()) return;
    if (rd::SpriteRenderer* r = spr.get()) r->setSprite(gunSpr[static_cast<size_t>(guntype - 1)]);
}

}  // namespace rundown
