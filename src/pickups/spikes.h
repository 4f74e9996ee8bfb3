// What hurts the runner by touch besides the enemies: the spikes on the map
// pieces (they hurt the feet; some guns break them; they give way to fire
// hazards nearby), the contact damage of the pooled hazards (once per
// appearance), and the death effect that removes itself.
#pragma once

#include <vector>

#include "platform/behaviour.h"
#include "platform/physics.h"
#include "platform/sprite.h"

namespace rundown {

// The fields and steps both spike kinds share; they differ only in the range
// of their sideways shift.
class SpikeBase : public rd::Behaviour {
public:
    int index = 0;
    int indexRandom = 0;
    std::vector<rd::Ref<rd::SpriteRenderer>> spr;
    std::vector<const rd::Sprite*> skipeSpr;
    rd::Ref<rd::RigidBody> rig;
    float randomPos = 0;

    void CheckFireBall();

protected:
    explicit SpikeBase(float shiftMin) : shiftMin_(shiftMin) {}
    void onCreate() override;
    void onFirstFrame() override;
    void update() override;
    void onTriggerEnter(rd::Collider* other) override;

    template <class T>
    static void describeSpike(rd::Describe<T>& d) {
        d.field("index", &T::index)
            .field("indexRandom", &T::indexRandom)
            .field("spr", &T::spr)
            .field("skipeSpr", &T::skipeSpr)
            .field("rig", &T::rig)
            .field("randomPos", &T::randomPos)
            .op("CheckFireBall", &T::CheckFireBall);
    }

private:
    float shiftMin_;
};

class Skipe : public SpikeBase {
public:
    static inline rd::Ref<Skipe> thisSkipe;
    Skipe() : SpikeBase(-4) {}
    static void describe(rd::Describe<Skipe>& d) { describeSpike(d); }
};

class SkipeDoc1 : public SpikeBase {
public:
    static inline rd::Ref<Skipe> thisSkipe;
    SkipeDoc1() : SpikeBase(-1) {}
    static void describe(rd::Describe<SkipeDoc1>& d) { describeSpike(d); }
};

class SkipeGiveDamage : public rd::Behaviour {
public:
    static void describe(rd::Describe<SkipeGiveDamage>&) {}

protected:
    void onTriggerEnter(rd::Collider* other) override;
};

class ItemGiveDam : public rd::Behaviour {
public:
    rd::Ref<rd::Collider> coll;
    static void describe(rd::Describe<ItemGiveDam>& d) { d.field("coll", &ItemGiveDam::coll); }

protected:
    void onActivate() override;
    void onTriggerEnter(rd::Collider* other) override;
};

class DieEffect : public rd::Behaviour {
public:
    void DestroyEffect();
    static void describe(rd::Describe<DieEffect>& d) { d.op("DestroyEffect", &DieEffect::DestroyEffect); }
};

}  // namespace rundown
