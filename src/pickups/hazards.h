// Fireballs and spikes. For now they only carry their names: the map change
// clears fireballs and ground spikes (not the standing ones).
#pragma once

#include "platform/behaviour.h"

namespace rundown {

class CauLua1 : public rd::Behaviour {
public:
    static void describe(rd::Describe<CauLua1>&) {}
};

class Skipe : public rd::Behaviour {
public:
    static void describe(rd::Describe<Skipe>&) {}
};

class SkipeDoc1 : public rd::Behaviour {
public:
    static void describe(rd::Describe<SkipeDoc1>&) {}
};

}  // namespace rundown
