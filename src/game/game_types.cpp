#include "game/game_types.h"

#include "platform/registry.h"

namespace rundown {

// Listed one by one, on purpose: no static-initialisation tricks.
void registerGameTypes(rd::Registry& /*registry*/) {}

}  // namespace rundown
