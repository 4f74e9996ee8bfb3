// The item spawner: every short-lived thing of a run that is neither an enemy
// nor a shot (question blocks, coin groups, hazards, the effects kills and
// breakages leave, cartridge cases) is cloned once into a pool at the start;
// five schedules place blocks, coins and hazards ahead of the runner, and seven
// positional spawns show an effect where something happened. A take finds the
// first idle object carrying the wanted behaviour, activates it, then moves it.
#pragma once

#include <vector>

#include "platform/assets.h"
#include "platform/behaviour.h"
#include "platform/math.h"

namespace rundown {

class ItemGenerate : public rd::Behaviour {
public:
    std::vector<const rd::Template*> Item;  // twelve templates
    std::vector<rd::Ref<rd::SceneObject>> listObjPools;
    int size = 3;
    int numOfI = 0;
    rd::Ref<rd::SceneObject> obj;
    static inline rd::Ref<ItemGenerate> item;  // set on creation
    int questionBlockRandomTime = 20;
    // The opening, the first `openingTime` seconds of a run (none at 0): the
    // first roadside obstacle comes at a moment drawn from the seed between
    // the two times of `firstTree` (3 s without them), and during the
    // opening only one turn in `openingTreeEvery` brings one.
    float openingTime = 0;
    std::vector<float> firstTree;
    int openingTreeEvery = 1;

    // Scheduled spawns.
    void GenQuestionBlock();
    void GenCoin();
    void GenCayThong();
    void GenCauLua();
    void CauXoay();
    // Positional spawns: the object taken (active, at posSpawn) or nullptr when all are busy.
    rd::SceneObject* GenBlood(rd::Vec3 posSpawn);
    rd::SceneObject* GenIceBroken(rd::Vec3 posSpawn);
    rd::SceneObject* CoinBonus(rd::Vec3 posSpawn);
    rd::SceneObject* GenBirdBlood(rd::Vec3 posSpawn);
    rd::SceneObject* SkipeBroken(rd::Vec3 posSpawn);
    rd::SceneObject* DauDan(rd::Vec3 posSpawn);
    rd::SceneObject* Flash(rd::Vec3 posSpawn);

    // The pooled take of the first idle object carrying T.
    template <class T>
    rd::SceneObject* take(rd::Vec3 posSpawn) {
        for (const auto& ref : listObjPools) {
            rd::SceneObject* o = ref.get();
            if (!o || o->activeInHierarchy() || !o->get<T>()) continue;
            o->setActive(true);  // first: its on-activation sees where it was last
            o->setPosition(posSpawn);
            return o;
        }
        return nullptr;
    }

    static void describe(rd::Describe<ItemGenerate>& d) {
        d.field("Item", &ItemGenerate::Item)
            .field("listObjPools", &ItemGenerate::listObjPools)
            .field("size", &ItemGenerate::size)
            .field("numOfI", &ItemGenerate::numOfI)
            .field("questionBlockRandomTime", &ItemGenerate::questionBlockRandomTime)
            .field("openingTime", &ItemGenerate::openingTime)
            .field("firstTree", &ItemGenerate::firstTree)
            .field("openingTreeEvery", &ItemGenerate::openingTreeEvery)
            .op("GenQuestionBlock", &ItemGenerate::GenQuestionBlock)
            .op("GenCoin", &ItemGenerate::GenCoin)
            .op("GenCayThong", &ItemGenerate::GenCayThong)
            .op("GenCauLua", &ItemGenerate::GenCauLua)
            .op("CauXoay", &ItemGenerate::CauXoay);
    }

protected:
    void onCreate() override;
    void onFirstFrame() override;

private:
    double startedAt_ = 0;  // seconds of play at its first frame
    int treeTurns_ = 0;
};

}  // namespace rundown
