/*
 * Picks which of a tutorial hint's pictures is on screen and writes the bound controls' names into
 * its labels. Activation and each update both run showFace, which reads the last input device,
 * switches the face objects and then has nameControls refresh the text. The class stores no
 * previous device or binding, so a change of either shows on the next update.
 */
#include "run/hints.h"

#include "options/bindings.h"

namespace rundown {

TutorialHint::Face TutorialHint::faceFor(rd::Input::Device last, bool touchFirst) {
    switch (last) {
        case rd::Input::Device::Touch: return Face::Touch;
        case rd::Input::Device::Keyboard: return Face::Keys;
        case rd::Input::Device::Gamepad: return Face::Gamepad;
        // Both fall through to the touchFirst choice, so a mouse on a touch-first device still
        // gives Touch.
        case rd::Input::Device::Mouse:
        case rd::Input::Device::None: break;
    }
    return touchFirst ? Face::Touch : Face::Keys;
}

void TutorialHint::onActivate() { showFace(); }

void TutorialHint::update() { showFace(); }

namespace {
// A gamepad's face buttons in their own colours, the others in white, on the hint's dark button.
rd::Color padColour(int button) {
    switch (rd::PadButton(button)) {
        case rd::PadButton::A: return {0x6e, 0xe0, 0x8a, 255};
        case rd::PadButton::B: return {0xff, 0x7a, 0x7a, 255};
        case rd::PadButton::X: return {0x5a, 0xb0, 0xff, 255};
        case rd::PadButton::Y: return {0xff, 0xd8, 0x4a, 255};
        default: return {255, 255, 255, 255};
    }
}

void say(const rd::Ref<rd::TextLabel>& label, const std::string& text) {
    // Runs every frame, so setText is called only when the text differs; an empty reference is
    // skipped.
    if (rd::TextLabel* t = label.get(); t && t->text != text) t->setText(text);
}
}  // namespace

void TutorialHint::nameControls() {
    if (action.empty()) return;
    // Any word but "jump" counts as fire.
    const auto a = action == "jump" ? bindings::Action::Jump : bindings::Action::Fire;
    say(keyName, bindings::keyLabel(static_cast<int>(bindings::key(a))));
    say(reboundKeyName, bindings::keyLabel(static_cast<int>(bindings::key(a))));
    const int pad = bindings::padButton(a);
    say(padName, bindings::padLabel(pad));
    if (rd::TextLabel* t = padName.get()) t->color = padColour(pad);
}

void TutorialHint::showFace() {
    const Face face = faceFor(rd::Input::lastDevice(), rd::Input::touchFirst());
    // Without a reboundKeys object or an action this stays false, so a rebound key still gets the
    // plain keys face rather than none.
    const bool ownKey = reboundKeys.get() && !action.empty() &&
                        bindings::keyRebound(action == "jump" ? bindings::Action::Jump : bindings::Action::Fire);
    // Only a change is written: a face shown stays as it is, frame after frame.
    auto show = [](const rd::Ref<rd::SceneObject>& o, bool on) {
        if (rd::SceneObject* s = o.get(); s && s->activeSelf() != on) s->setActive(on);
    };
    show(touch, face == Face::Touch);
    show(keys, face == Face::Keys && !ownKey);
    show(reboundKeys, face == Face::Keys && ownKey);
    show(gamepad, face == Face::Gamepad);
    nameControls();
}

}  // namespace rundown
