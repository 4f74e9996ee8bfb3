// The rest of the item pool: the fireball, the spinning ball and the roadside
// obstacle that the spawner places ahead (their harm is the contact damage of
// spikes.h), and the short effects other parts spawn where something happened,
// which hide themselves when their animation raises `check`.
#pragma once

#include "platform/animation.h"
#include "platform/behaviour.h"
#include "platform/physics.h"

namespace rundown {

// Fire hazards and spinning balls leave once they are this far behind the view.
inline constexpr float kHazardBehindView = 10;

class CauLua1 : public rd::Behaviour {
public:
    static void describe(rd::Describe<CauLua1>&) {}

protected:
    void onCreate() override;
    void onActivate() override;
    void update() override;
    void onTriggerEnter(rd::Collider* other) override;

private:
    void clearIfCrowded();
};

class FireBall : public rd::Behaviour {
public:
    static void describe(rd::Describe<FireBall>&) {}

protected:
    void onCreate() override;
    void onActivate() override;
    void update() override;
    void onTriggerEnter(rd::Collider* other) override;

private:
    void clearIfCrowded();
};

class CayThong : public rd::Behaviour {
public:
    rd::Ref<rd::Animator> anim;
    static void describe(rd::Describe<CayThong>& d) { d.field("anim", &CayThong::anim); }

protected:
    void onActivate() override;
    void update() override;
};

// The per-frame step these four effects share: the flag raised by the
// animation's end hides the object.
class SignalledEffect : public rd::Behaviour {
public:
    bool check = false;

protected:
    void hideOnSignal();
};

class Destroy : public SignalledEffect {
public:
    rd::Ref<rd::Animator> anim;
    static void describe(rd::Describe<Destroy>& d) { d.field("check", &Destroy::check).field("anim", &Destroy::anim); }

protected:
    void onCreate() override { check = false; }
    void update() override;
};

class IceBroken : public SignalledEffect {
public:
    rd::Ref<rd::Animator> anim;
    static void describe(rd::Describe<IceBroken>& d) {
        d.field("check", &IceBroken::check).field("anim", &IceBroken::anim);
    }

protected:
    void update() override;
};

class Blood : public SignalledEffect {
public:
    float timer = 0;
    static inline rd::Ref<Blood> zbBlood;
    rd::Ref<rd::Animator> anim;
    rd::Ref<rd::RigidBody> rb;
    static void describe(rd::Describe<Blood>& d) {
        d.field("timer", &Blood::timer)
            .field("check", &Blood::check)
            .field("anim", &Blood::anim)
            .field("rb", &Blood::rb);
    }

protected:
    void onFirstFrame() override { zbBlood = this; }
    void onActivate() override;
    void update() override { hideOnSignal(); }
};

class ActiveGameObject : public SignalledEffect {
public:
    static void describe(rd::Describe<ActiveGameObject>& d) { d.field("check", &ActiveGameObject::check); }

protected:
    void onFirstFrame() override { object()->setActive(false); }
    void update() override { hideOnSignal(); }
};

}  // namespace rundown
