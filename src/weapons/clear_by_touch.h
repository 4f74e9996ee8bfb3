// Gear that clears enemies by touch instead of by shooting: gun 6's holder,
// whose trigger area beside the runner removes every enemy and fire hazard it
// meets while its countdown runs, and the protective circle a shield block
// gives for 15 seconds. Removing is not killing: nothing is counted or paid.
#pragma once

#include <vector>

#include "platform/animation.h"
#include "platform/behaviour.h"
#include "platform/physics.h"
#include "platform/sprite.h"

namespace rundown {

// What touching gun 6's area or the shield does to `other`.
void removeByTouch(rd::Collider* other);

class ms07a : public rd::Behaviour {
public:
    rd::Ref<rd::Animator> anim;
    rd::Ref<rd::SpriteRenderer> spr;
    const rd::Sprite* img = nullptr;
    rd::Ref<rd::SceneObject> eff;
    rd::Ref<rd::Collider> col;
    // Set on the holder's first frame, the first time gun 6 is in hand; empty
    // until then, and every use reads it through an empty-safe Ref.
    static inline rd::Ref<ms07a> thisMs07;

    static void describe(rd::Describe<ms07a>& d) {
        d.field("anim", &ms07a::anim)
            .field("spr", &ms07a::spr)
            .field("img", &ms07a::img)
            .field("eff", &ms07a::eff)
            .field("col", &ms07a::col);
    }

protected:
    void onFirstFrame() override;
    void update() override;
    void onTriggerEnter(rd::Collider* other) override { removeByTouch(other); }
};

class ProtectCercle : public rd::Behaviour {
public:
    std::vector<rd::Ref<rd::Collider>> enemycol;

    // Hides the circle after 30 waits of half a second (15 s of play).
    rd::Routine Wait();

    static void describe(rd::Describe<ProtectCercle>& d) {
        d.field("enemycol", &ProtectCercle::enemycol).op("Wait", &ProtectCercle::Wait);
    }

protected:
    void onActivate() override { startRoutine(Wait()); }
    void onTriggerEnter(rd::Collider* other) override { removeByTouch(other); }
};

}  // namespace rundown
