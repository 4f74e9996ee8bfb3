// The game's values that outlive a scene (static fields the Parts keep from
// run to run, such as the flight picture flag, and the options' defaults the
// device gives): a run's recording keeps them so that a run played after
// other scenes replays anywhere, and a daily run starts from them as the
// program starts, wherever it is started from.
#pragma once

namespace rundown {

// Hands the values to the platform's recordings (once, when the game's types are registered).
void registerRunState();
// Every value as at the program's start.
void resetRunState();

}  // namespace rundown
