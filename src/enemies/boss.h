// Boss mode's boss: it hovers over the right of the screen between two heights
// and between the right edge and 7 units from the runner, throws birds from its
// hand every few seconds, and loses health per shot by the gun in hand. Its
// death pays 200 coins; it is reset to full health and comes back 20 s later.
// Wherever it hovers, all of it and its health bar stay inside the screen's
// safe area, the bar below the head-up buttons along the top. It comes nearer
// than 7 units only for a gun whose shots reach no further, and holds its
// birds while it is that near.
// Also the chaser that runs along with the runner until the distance reaches 500.
#pragma once

#include <vector>

#include "platform/animation.h"
#include "platform/assets.h"
#include "platform/behaviour.h"
#include "platform/physics.h"
#include "platform/sprite.h"
#include "platform/ui.h"

namespace rundown {

class Boss : public rd::Behaviour {
public:
    float bossSpeed = 2;
    float virtcalSpeed = 1.5f;
    rd::Ref<rd::Animator> anim;
    static inline rd::Ref<Boss> bossCharater;  // set on its first frame

    // Where the boss's position may be on the screen as it is now, in the
    // world: between the hover's two heights and left of the right edge, but
    // always so that its pictures and its bar lie wholly inside the safe area
    // and the bar stays below the head-up buttons along the top.
    rd::Rect hoverArea();
    // Nearer the runner than it keeps for most guns: a bird thrown from here
    // would be on the runner before a player could see it coming.
    bool holdsBirds() const;
    static constexpr float kKeepsAway = 7;  // units from the runner

    static void describe(rd::Describe<Boss>& d) {
        d.field("bossSpeed", &Boss::bossSpeed).field("virtcalSpeed", &Boss::virtcalSpeed).field("anim", &Boss::anim);
    }

protected:
    void onFirstFrame() override;
    void update() override;

private:
    void step();
    // The box its pictures and its bar cover, around its position.
    rd::Rect drawnBox() const;
    // The lowest edge of the head-up buttons in the top half of the screen, in
    // pixels (the screen's height when there are none). Found again only when
    // the screen changes shape: the buttons keep their places meanwhile.
    float buttonsBottom();
    struct Shape {
        int width = 0, height = 0;
        rd::Rect safe;
        float ppi = 0;
        bool operator==(const Shape& o) const {
            return width == o.width && height == o.height && safe.x == o.safe.x && safe.y == o.safe.y &&
                   safe.w == o.safe.w && safe.h == o.safe.h && ppi == o.ppi;
        }
    };
    Shape measuredFor_;
    float buttonsBottom_ = 0;
};

class BossHealth : public rd::Behaviour {
public:
    int bossHealth = 1000;
    rd::Ref<rd::Image> healthImg;
    rd::Ref<rd::Animator> handAnim;
    std::vector<rd::Ref<rd::SpriteRenderer>> spr = std::vector<rd::Ref<rd::SpriteRenderer>>(4);
    std::vector<const rd::Sprite*> bossSpr = std::vector<const rd::Sprite*>(4);
    std::vector<const rd::Sprite*> reset = std::vector<const rd::Sprite*>(4);

    void Reset();

    static void describe(rd::Describe<BossHealth>& d) {
        d.field("bossHealth", &BossHealth::bossHealth)
            .field("healthImg", &BossHealth::healthImg)
            .field("handAnim", &BossHealth::handAnim)
            .field("spr", &BossHealth::spr)
            .field("bossSpr", &BossHealth::bossSpr)
            .field("reset", &BossHealth::reset)
            .op("Reset", &BossHealth::Reset);
    }

protected:
    void onTriggerEnter(rd::Collider* other) override;

private:
    void showPart(int part, const std::vector<const rd::Sprite*>& pictures);
};

class BossHand : public rd::Behaviour {
public:
    const rd::Template* bird = nullptr;
    rd::Ref<rd::SceneObject> obj;
    std::vector<rd::Ref<rd::SceneObject>> listBird;
    rd::Ref<rd::Animator> anim;

    void Hand();
    rd::SceneObject* GenBirdAtBoss();

    static void describe(rd::Describe<BossHand>& d) {
        d.field("bird", &BossHand::bird)
            .field("obj", &BossHand::obj)
            .field("listBird", &BossHand::listBird)
            .field("anim", &BossHand::anim)
            .op("Hand", &BossHand::Hand)
            .op("GenBirdAtBoss", &BossHand::GenBirdAtBoss);
    }

protected:
    void onFirstFrame() override;
};

class HandEff : public rd::Behaviour {
public:
    bool check = false;
    std::vector<rd::Ref<rd::SceneObject>> hand = std::vector<rd::Ref<rd::SceneObject>>(2);
    static void describe(rd::Describe<HandEff>& d) { d.field("check", &HandEff::check).field("hand", &HandEff::hand); }

protected:
    void onFirstFrame() override;
    void update() override;
};

class BossMove : public rd::Behaviour {
public:
    float BossSpeed = 6;
    rd::Ref<rd::SceneObject> playerPos;

    rd::Routine Speed();
    rd::Routine BossExit();

    static void describe(rd::Describe<BossMove>& d) {
        d.field("BossSpeed", &BossMove::BossSpeed)
            .field("playerPos", &BossMove::playerPos)
            .op("Speed", &BossMove::Speed)
            .op("BossExit", &BossMove::BossExit);
    }

protected:
    void onFirstFrame() override;
    void update() override;

private:
    void setSpeed(float speed);
    rd::Ref<rd::RigidBody> _rigidbody;
    rd::RoutineId speedRoutine_ = 0, exitRoutine_ = 0;
};

}  // namespace rundown
