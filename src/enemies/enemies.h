// Zombies and birds. For now they only carry their names: the map change
// clears every object that has one.
#pragma once

#include "platform/behaviour.h"

namespace rundown {

class zombieMove : public rd::Behaviour {
public:
    static void describe(rd::Describe<zombieMove>&) {}
};

class Bird : public rd::Behaviour {
public:
    static void describe(rd::Describe<Bird>&) {}
};

}  // namespace rundown
