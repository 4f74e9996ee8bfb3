// The presentation part of the engine, as one piece to install: its component
// types, its asset kinds (sprites, materials, animation controllers, fonts)
// and its four systems, in the frame's order: input, UI, animation, drawing.
#pragma once

namespace rd {

class Engine;
class Registry;
struct AppOptions;

void registerPresentationTypes(Registry& registry);
void installPresentation(Engine& engine, const AppOptions& options);
void removePresentation(Engine& engine);

}  // namespace rd
