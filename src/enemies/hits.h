// What happens when things meet: a shot and a zombie or a bird, the runner's
// feet and a zombie's head, the runner's body and an enemy. Every zombie and
// bird dies from one shot of any gun (shots fly on); a stomp kills a zombie; a
// touch costs one life. Also the kill scoring and the hurt procedure that the
// hazards share.
#pragma once

#include "platform/behaviour.h"
#include "platform/math.h"
#include "platform/physics.h"

namespace rundown {

class PlayerMover;

// Kill scoring: one kill more on the display, k coins into the purse (stored
// and saved at once), and for a zombie killed by its body a lifetime kill.
void scoreKill(int coins, bool lifetimeKill);

// Adds coins to the purse kept in the store: read, add, write and save, so that
// no two payments in one frame lose each other; the run's copy and the display follow.
void addCoins(int coins);

// The hurt procedure. `deathEffectAt` is where the death effect appears if
// this was the last life; `beforeLastLife` runs first on that path.
struct Hurt {
    rd::Vec3 deathEffectAt;
    bool clearCheckOnLastLife = false;  // hazards clear the runner's still-picture flag there
    int birdCoins = 0;                  // a bird that touches the runner pays as a kill
};
void hurtRunner(const Hurt& hurt);

// The hurt look and sound of the selected character.
void hurtLook(PlayerMover* pm);

class ZombieDie : public rd::Behaviour {
public:
    bool check = false;
    static inline rd::Ref<ZombieDie> zbdie;  // the one created last
    void Die();
    static void describe(rd::Describe<ZombieDie>& d) { d.field("check", &ZombieDie::check).op("Die", &ZombieDie::Die); }

protected:
    void onCreate() override { zbdie = this; }
    void onTriggerEnter(rd::Collider* other) override;
};

class HeadZombie : public rd::Behaviour {
public:
    rd::Ref<rd::Collider> coll;
    static void describe(rd::Describe<HeadZombie>& d) { d.field("coll", &HeadZombie::coll); }

protected:
    void onActivate() override;
    void onTriggerEnter(rd::Collider* other) override;
};

class LegZombie : public rd::Behaviour {
public:
    static void describe(rd::Describe<LegZombie>&) {}

protected:
    void onCollisionEnter(rd::Collider* other) override;
};

class GiveDamPlayer : public rd::Behaviour {
public:
    static void describe(rd::Describe<GiveDamPlayer>&) {}

protected:
    void onTriggerEnter(rd::Collider* other) override;
};

class BirdDie : public rd::Behaviour {
public:
    void Die();
    static void describe(rd::Describe<BirdDie>& d) { d.op("Die", &BirdDie::Die); }

protected:
    void onActivate() override { metRunner_ = false; }
    void onTriggerEnter(rd::Collider* other) override;

private:
    // A bird flying on through the runner meets its body and then its feet:
    // one meeting per showing, so it hurts and pays once.
    bool metRunner_ = false;
};

}  // namespace rundown
