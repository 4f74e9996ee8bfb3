// The enemy spawner: every enemy of a run is cloned once, at its start, into a
// pool; repeating schedules then bring idle ones in at points derived from the
// screen (air drops, the ground probe's landing point, bird waves, boss birds),
// faster from 30 s on. In boss mode it also shows the boss at the right edge and
// again 20 s after each defeat.
#pragma once

#include <vector>

#include "platform/assets.h"
#include "platform/behaviour.h"

namespace rundown {

class EnemyGenerate : public rd::Behaviour {
public:
    int size = 2;
    std::vector<const rd::Template*> enemy;
    std::vector<rd::Ref<rd::SceneObject>> listObjPools;
    static inline rd::Ref<EnemyGenerate> genzb;  // set on its first frame
    const rd::Template* bossCharacte = nullptr;
    int numOfEiA = 1;
    int numOfEoG = 0;
    rd::Ref<rd::SceneObject> obj;
    rd::Ref<rd::SceneObject> obj1;  // the boss instance
    bool check2GenOnAir = false;
    const rd::Template* getGenPos = nullptr;
    rd::Ref<rd::SceneObject> obj2;  // the ground probe
    static inline bool checkDam = false;
    float _timer = 0;
    // The opening, the first `openingTime` seconds of a run (none at 0): air
    // drops come only from `openingDropFrom` of the screen's width to its
    // right edge, far enough ahead to be seen coming; the first ground probe
    // waits until `firstGroundProbe` seconds and the first birds until
    // `firstBirds` seconds.
    float openingTime = 0;
    float openingDropFrom = 2.0f / 3.0f;
    float firstGroundProbe = 3;
    float firstBirds = 10;
    // The faster schedules that come on top from 30 s: with `rampUntil` above
    // 30, each first waits the period of `rampFirstPeriods` (air waves, bird
    // waves), and its periods shorten evenly to its own 3 s and 1 s at
    // `rampUntil` seconds, so that a run grows harder over a minute instead of
    // at once; at 0 they start at 30 s at their own periods.
    float rampUntil = 0;
    std::vector<float> rampFirstPeriods;

    rd::Routine GenEnemy();
    void GenOnAir();
    rd::Routine TimeBetweenEnemy1();
    void GenOnGround();
    void GenBird();
    void GenBoss();
    void Bird4Boss();

    static void describe(rd::Describe<EnemyGenerate>& d) {
        d.field("size", &EnemyGenerate::size)
            .field("enemy", &EnemyGenerate::enemy)
            .field("listObjPools", &EnemyGenerate::listObjPools)
            .field("bossCharacte", &EnemyGenerate::bossCharacte)
            .field("numOfEiA", &EnemyGenerate::numOfEiA)
            .field("numOfEoG", &EnemyGenerate::numOfEoG)
            .field("check2GenOnAir", &EnemyGenerate::check2GenOnAir)
            .field("getGenPos", &EnemyGenerate::getGenPos)
            .field("_timer", &EnemyGenerate::_timer)
            .field("openingTime", &EnemyGenerate::openingTime)
            .field("openingDropFrom", &EnemyGenerate::openingDropFrom)
            .field("firstGroundProbe", &EnemyGenerate::firstGroundProbe)
            .field("firstBirds", &EnemyGenerate::firstBirds)
            .field("rampUntil", &EnemyGenerate::rampUntil)
            .field("rampFirstPeriods", &EnemyGenerate::rampFirstPeriods)
            .op("GenEnemy", &EnemyGenerate::GenEnemy)
            .op("GenOnAir", &EnemyGenerate::GenOnAir)
            .op("TimeBetweenEnemy1", &EnemyGenerate::TimeBetweenEnemy1)
            .op("GenOnGround", &EnemyGenerate::GenOnGround)
            .op("GenBird", &EnemyGenerate::GenBird)
            .op("GenBoss", &EnemyGenerate::GenBoss)
            .op("Bird4Boss", &EnemyGenerate::Bird4Boss);
    }

protected:
    void onFirstFrame() override;
    void update() override;

private:
    void addToPool(const rd::Template* t);
    bool inOpening() const;
    // One of the faster schedules from 30 s: `wave` after each period, the
    // periods ramped in as `rampUntil` says.
    rd::Routine FasterFrom30(void (EnemyGenerate::*wave)(), float period, size_t rampSlot);
    float seconds() const;  // of play since its first frame
    double startedAt_ = 0;  // seconds of play at its first frame
};

// The ground probe: falls from the top of the screen; where it lands on
// something solid, its zombie comes out; through a pit, nothing comes.
class GetGenPos : public rd::Behaviour {
public:
    const rd::Template* Zombie = nullptr;
    rd::Ref<rd::SceneObject> obj;
    static void describe(rd::Describe<GetGenPos>& d) { d.field("Zombie", &GetGenPos::Zombie).field("obj", &GetGenPos::obj); }

protected:
    void onCreate() override;
    void update() override;
    void onCollisionEnter(rd::Collider* other) override;
};

}  // namespace rundown
