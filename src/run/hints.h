// The jump and fire hints speak of what the player plays with: the on-screen
// buttons to a finger, the keys to a keyboard (and to a desktop's mouse, which
// only stands in for a finger), the buttons of a gamepad once one is used.
#pragma once

#include "platform/behaviour.h"
#include "platform/input.h"
#include "platform/registry.h"

namespace rundown {

class TutorialHint : public rd::Behaviour {
public:
    // One face each; the one shown follows the device pressed last.
    rd::Ref<rd::SceneObject> touch, keys, gamepad;

    // The face for a device: before anything is pressed, and for the mouse,
    // a touch screen speaks of fingers and any other of keys.
    enum class Face { Touch, Keys, Gamepad };
    static Face faceFor(rd::Input::Device last, bool touchFirst);

    static void describe(rd::Describe<TutorialHint>& d) {
        d.field("touch", &TutorialHint::touch).field("keys", &TutorialHint::keys).field("gamepad", &TutorialHint::gamepad);
    }

protected:
    // Shown with the right face from its first frame on screen.
    void onActivate() override;
    void update() override;

private:
    void showFace();
};

}  // namespace rundown
