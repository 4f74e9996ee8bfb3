// Birds fly left across the screen: the ordinary birds of the bird waves, which
// leave once they are 10 units past the view's left edge, and the boss birds,
// which leave as soon as they are out of view on any side. Also the feathers a
// shot bird leaves, which hide themselves at the end of their animation.
#pragma once

#include "platform/behaviour.h"
#include "platform/physics.h"

namespace rundown {

class Bird : public rd::Behaviour {
public:
    float birdSpeed = -4;
    static void describe(rd::Describe<Bird>& d) { d.field("birdSpeed", &Bird::birdSpeed); }

protected:
    void update() override;
};

class BossBird : public rd::Behaviour {
public:
    rd::Ref<rd::Collider> col;
    bool I_Can_See();
    static void describe(rd::Describe<BossBird>& d) { d.field("col", &BossBird::col); }

protected:
    void update() override;

private:
    float birdSpeed = -7;
};

class BirdBlood : public rd::Behaviour {
public:
    bool check = false;
    static void describe(rd::Describe<BirdBlood>& d) { d.field("check", &BirdBlood::check); }

protected:
    void update() override;
};

}  // namespace rundown
