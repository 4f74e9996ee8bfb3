// What the runner collects by touch: coin groups (one of three layouts each),
// the bonus coins that burst out of a zombie shot dead, and question blocks
// (a gun block or a shield block). Every coin goes into the purse in the store
// at once. All of them are pooled by the item spawner and hide themselves.
#pragma once

#include <vector>

#include "platform/animation.h"
#include "platform/behaviour.h"
#include "platform/physics.h"
#include "platform/sprite.h"

namespace rundown {

class GameManager;

class CoinBlock : public rd::Behaviour {
public:
    static void describe(rd::Describe<CoinBlock>&) {}

protected:
    void update() override;
    void onTriggerEnter(rd::Collider* other) override;
};

class CoinType : public rd::Behaviour {
public:
    std::vector<rd::Ref<rd::SceneObject>> coin;
    int cointype = 0;
    static void describe(rd::Describe<CoinType>& d) {
        d.field("coin", &CoinType::coin).field("cointype", &CoinType::cointype);
    }

protected:
    void onCreate() override;
    void onFirstFrame() override;
};

class Coin : public rd::Behaviour {
public:
    float speed = 0;
    rd::Ref<rd::SpriteRenderer> coinSpr;
    rd::Ref<rd::Animator> anim;
    const rd::Sprite* originalCoin = nullptr;

    // The end of the collect animation.
    void CoiLoss();
    rd::Routine HienLai();

    static void describe(rd::Describe<Coin>& d) {
        d.field("speed", &Coin::speed)
            .field("originalCoin", &Coin::originalCoin)
            .op("CoiLoss", &Coin::CoiLoss)
            .op("HienLai", &Coin::HienLai);
    }

protected:
    void onCreate() override;
    void onActivate() override;
    void onTriggerEnter(rd::Collider* other) override;

private:
    void showAgain();
    bool paid_ = false;  // a coin pays once per showing
};

class CoinBN : public rd::Behaviour {
public:
    static void describe(rd::Describe<CoinBN>&) {}

protected:
    void update() override;
};

class Coin1 : public rd::Behaviour {
public:
    rd::Ref<rd::RigidBody> rb;
    rd::Ref<rd::Animator> anim;
    rd::Ref<rd::SpriteRenderer> spr;
    const rd::Sprite* coinOrigin = nullptr;

    // The end of the collect animation.
    void CoinLost();

    static void describe(rd::Describe<Coin1>& d) {
        d.field("rb", &Coin1::rb)
            .field("anim", &Coin1::anim)
            .field("spr", &Coin1::spr)
            .field("coinOrigin", &Coin1::coinOrigin)
            .op("CoinLost", &Coin1::CoinLost);
    }

protected:
    void onActivate() override;
    void onTriggerEnter(rd::Collider* other) override;

private:
    bool paid_ = false;
};

class questionBlock : public rd::Behaviour {
public:
    rd::Ref<rd::Collider> col;
    rd::Ref<GameManager> gameManager;
    int tagValue = 0;
    // The block's look follows its kind: entry 0 a gun block, entry 1 a shield block.
    rd::Ref<rd::SpriteRenderer> spr;
    std::vector<const rd::Sprite*> looks = std::vector<const rd::Sprite*>(2);

    bool ObjInScreen();

    static void describe(rd::Describe<questionBlock>& d) {
        d.field("col", &questionBlock::col)
            .field("tagValue", &questionBlock::tagValue)
            .field("spr", &questionBlock::spr)
            .field("looks", &questionBlock::looks);
    }

protected:
    void onActivate() override;
    void onFirstFrame() override;
    void update() override;
    void onTriggerEnter(rd::Collider* other) override;
};

}  // namespace rundown
