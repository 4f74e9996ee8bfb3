// The keys and gamepad buttons of the run's three controls, as the player
// bound them on the Options panel: each action's own key (the layout's by
// default), what a key may not be bound to and why, and the names the hints
// and the panel show for them.
#pragma once

#include <string>
#include <vector>

#include "platform/input.h"

namespace rundown::bindings {

enum class Action { Jump, Fire, Pause };
inline constexpr Action kActions[] = {Action::Jump, Action::Fire, Action::Pause};

// "JUMP", "FIRE", "PAUSE".
const char* actionName(Action action);

// The key that presses the action's button. Jump's layout also jumps on
// every landing while Space is held; a key the player chose does both.
rd::Key key(Action action);
// Every key that does the action now: the layout's jump has two.
std::vector<int> keys(Action action);
// The key whose holding jumps again on each landing.
rd::Key jumpHoldKey();
// Whether the player chose the action's key themselves.
bool keyRebound(Action action);
int padButton(Action action);

// Why the key or gamepad button cannot do the action ("" when it can): it
// does another action, or the menus or the window keep it.
std::string keyRefusal(Action action, int scancode);
std::string padRefusal(Action action, int button);
// Binds it when it may be bound (the layout's own is stored as 0); false
// and nothing stored when it may not.
bool bindKey(Action action, int scancode);
bool bindPad(Action action, int button);
// Every key and gamepad button back to the layout's.
void reset();

// What the hints and the panel print: "SPACE", "X", "ESC", "L CTRL";
// "A", "START", "LB".
std::string keyLabel(int scancode);
std::string padLabel(int button);

}  // namespace rundown::bindings
