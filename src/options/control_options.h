// The run's on-screen and key controls as the player set them on the Options
// panel: the jump, fire and pause buttons take the keys and gamepad buttons
// bound to them, and the jump and fire buttons the size, opacity, side and
// place chosen for the thumbs.
#pragma once

#include "platform/behaviour.h"
#include "platform/ui.h"

namespace rundown {

class ControlOptions : public rd::Behaviour {
public:
    rd::Ref<rd::Button> jump, fire, pause;

    static void describe(rd::Describe<ControlOptions>& d) {
        d.field("jump", &ControlOptions::jump).field("fire", &ControlOptions::fire).field("pause", &ControlOptions::pause);
    }

protected:
    void onCreate() override;
    void update() override;

private:
    void applyBindings();
};

}  // namespace rundown
