// The shot pool: a grow-only list of shot objects of the three kinds, from
// which fire control draws one per press. The earliest hidden object of the
// current kind is reused; a new one is made only when none is free, so the
// list never grows beyond the most shots ever in flight at once. Also the
// marker behaviours of the shots and holders, and the sprite chooser of the
// gun pick-up reveal.
#pragma once

#include <vector>

#include "platform/assets.h"
#include "platform/behaviour.h"
#include "platform/sprite.h"

namespace rundown {

class ObjectPoolingTest : public rd::Behaviour {
public:
    std::vector<const rd::Template*> bullet;  // by shot kind: flash, flying, bouncing
    rd::Ref<rd::SceneObject> objPool;
    int size = 1;
    rd::Ref<rd::SceneObject> gunPos;
    int index = 0;  // the current shot kind
    std::vector<rd::Ref<rd::SceneObject>> listObjPools;
    // The live pool; set on creation (the play scene lists it before the run
    // controller, whose own on-creation sets the shot kind through it).
    static inline rd::Ref<ObjectPoolingTest> instance;
    rd::Ref<rd::SceneObject> obj, obj1;

    // A hidden shot object of the current kind at posSpawn: a free one, or a new one.
    rd::SceneObject* GenBullet(rd::Vec3 posSpawn);
    // The earliest hidden object of the current kind, moved to posSpawn; nullptr when none.
    rd::SceneObject* GetObjPool(rd::Vec3 posSpawn);
    // A new hidden object of kind index1 at posSpawn, a child of the pool, appended to the list.
    rd::SceneObject* RequestObjPool(rd::Vec3 posSpawn, int index1);

    static void describe(rd::Describe<ObjectPoolingTest>& d) {
        d.field("bullet", &ObjectPoolingTest::bullet)
            .field("objPool", &ObjectPoolingTest::objPool)
            .field("size", &ObjectPoolingTest::size)
            .field("gunPos", &ObjectPoolingTest::gunPos)
            .field("index", &ObjectPoolingTest::index)
            .field("listObjPools", &ObjectPoolingTest::listObjPools)
            .field("obj", &ObjectPoolingTest::obj)
            .field("obj1", &ObjectPoolingTest::obj1);
    }

protected:
    void onCreate() override;

private:
    bool accepts(rd::SceneObject* o) const;
    rd::Ref<rd::SceneObject> objGet;
};

// Markers set in the scene; nothing reads them.
class Bullet : public rd::Behaviour {
public:
    int index = 0;
    static void describe(rd::Describe<Bullet>& d) { d.field("index", &Bullet::index); }
};
class GunIndex : public rd::Behaviour {
public:
    int index = 0;
    static void describe(rd::Describe<GunIndex>& d) { d.field("index", &GunIndex::index); }
};

// On the pick-up reveal: shows the picture of the last draw (1 to 9; 9 is the extra life).
class GuneffSpr : public rd::Behaviour {
public:
    rd::Ref<rd::SpriteRenderer> spr;
    std::vector<const rd::Sprite*> gunSpr = std::vector<const rd::Sprite*>(8);
    static void describe(rd::Describe<GuneffSpr>& d) {
        d.field("spr", &GuneffSpr::spr).field("gunSpr", &GuneffSpr::gunSpr);
    }

protected:
    void update() override;

private:
    int guntype = 0;
};

}  // namespace rundown
