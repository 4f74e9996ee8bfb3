#include "options/control_options.h"

#include "options/bindings.h"

namespace rundown {

void ControlOptions::onCreate() { applyBindings(); }

void ControlOptions::update() { applyBindings(); }

void ControlOptions::applyBindings() {
    const std::pair<rd::Button*, bindings::Action> controls[] = {
        {jump.get(), bindings::Action::Jump}, {fire.get(), bindings::Action::Fire}, {pause.get(), bindings::Action::Pause}};
    for (const auto& [button, action] : controls) {
        if (!button) continue;
        button->key.scancode = static_cast<int>(bindings::key(action));
        button->gamepad.button = bindings::padButton(action);
    }
}

}  // namespace rundown
