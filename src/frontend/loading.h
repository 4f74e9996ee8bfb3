// The one loading routine every scene switch behind a loading screen uses: a
// background load with activation held back, kept in the owner's pending load;
// once the load holds at its ready value (0.9), a short delay of scaled time,
// then the switch. The owner shows its loading screen before starting it.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "platform/behaviour.h"
#include "platform/engine.h"

namespace rundown {

// A scene by name or by its position in the scene list.
using SceneTarget = std::variant<std::string, int>;

struct LoadingRoutine {
    SceneTarget target;
    double ready = rd::SceneLoad::kHeldProgress;
    double delay = 0.5;
    bool logStart = false;  // writes "StartLoad" to the log when the load starts
};

// Runs as a timed routine of the owner; `ao` is the owner's pending-load field.
// Callers pass a named LoadingRoutine, not a braced temporary: GCC 12 frees a
// temporary of a coroutine's argument inside a co_await twice.
rd::Routine loadBehindScreen(std::shared_ptr<rd::SceneLoad>* ao, LoadingRoutine how);

}  // namespace rundown
