// The list of engine subsystems: each registers its component types and installs
// its systems here, in the order they take their turn in the frame.
#include "app.h"
#include "audio.h"
#include "engine.h"
#include "http.h"
#include "physics.h"
#include "internal/presentation.h"
#include "internal/runs_system.h"

namespace rd {

void registerEngineTypes(Registry& registry) {
    registerPhysicsTypes(registry);
    registerPresentationTypes(registry);
    registerAudioTypes(registry);
}

void installEngineParts(Engine& engine, const AppOptions& options) {
    installPhysics(engine, options);
    // Before the input system: a replay's input is fed ahead of its phase.
    installRuns(engine);
    installPresentation(engine, options);
    installAudio(engine, options);
    installHttp(engine, options);
}

void removeEngineParts(Engine& engine) {
    removePhysics(engine);
    removeRuns(engine);
    removePresentation(engine);
    removeHttp(engine);
    removeAudio(engine);
}

}  // namespace rd
