// The list of engine parts: each registers its component types and installs
// its systems here, in the order they take their turn in the frame.
#include "app.h"
#include "engine.h"

namespace rd {

void registerEngineTypes(Registry& /*registry*/) {}

void installEngineParts(Engine& /*engine*/, const AppOptions& /*options*/) {}

void removeEngineParts(Engine& /*engine*/) {}

}  // namespace rd
