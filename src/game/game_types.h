// Every game behaviour, registered with the engine by name.
#pragma once

namespace rd {
class Registry;
}

namespace rundown {
void registerGameTypes(rd::Registry& registry);
}
