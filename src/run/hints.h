// The jump and fire hints speak of what the player plays with: the on-screen
// buttons to a finger, the keys to a keyboard (and to a desktop's mouse, which
// only stands in for a finger), the buttons of a gamepad once one is used;
// and they name the keys and gamepad buttons as the player bound them.
#pragma once

#include <string>

#include "platform/behaviour.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace rundown {

class TutorialHint : public rd::Behaviour {
public:
    // One face each; the one shown follows the device pressed last.
    rd::Ref<rd::SceneObject> touch, keys, gamepad;
    // "jump" or "fire": whose keys and button the hint names.
    std::string action;
    // The labels that name the action's key and gamepad button (none: the
    // face names them in its own picture).
    rd::Ref<rd::TextLabel> keyName, padName;
    // Shown for the keys instead of `keys` once the player bound a key of
    // their own (the layout's jump face shows two keys), naming it.
    rd::Ref<rd::SceneObject> reboundKeys;
    rd::Ref<rd::TextLabel> reboundKeyName;

    // The face for a device: before anything is pressed, and for the mouse,
    // a touch screen speaks of fingers and any other of keys.
    enum class Face { Touch, Keys, Gamepad };
    static Face faceFor(rd::Input::Device last, bool touchFirst);

    static void describe(rd::Describe<TutorialHint>& d) {
        d.field("touch", &TutorialHint::touch)
            .field("keys", &TutorialHint::keys)
            .field("gamepad", &TutorialHint::gamepad)
            .field("action", &TutorialHint::action)
            .check([](const TutorialHint& h) {
                return h.action.empty() || h.action == "jump" || h.action == "fire"
                           ? std::string()
                           : "\"action\" is \"jump\" or \"fire\", not \"" + h.action + "\"";
            })
            .field("keyName", &TutorialHint::keyName)
            .field("padName", &TutorialHint::padName)
            .field("reboundKeys", &TutorialHint::reboundKeys)
            .field("reboundKeyName", &TutorialHint::reboundKeyName);
    }

protected:
    // Shown with the right face from its first frame on screen.
    void onActivate() override;
    void update() override;

private:
    void showFace();
    void nameControls();
};

}  // namespace rundown
