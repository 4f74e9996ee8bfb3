#include "run/hints.h"

namespace rundown {

TutorialHint::Face TutorialHint::faceFor(rd::Input::Device last, bool touchFirst) {
    switch (last) {
        case rd::Input::Device::Touch: return Face::Touch;
        case rd::Input::Device::Keyboard: return Face::Keys;
        case rd::Input::Device::Gamepad: return Face::Gamepad;
        case rd::Input::Device::Mouse:
        case rd::Input::Device::None: break;
    }
    return touchFirst ? Face::Touch : Face::Keys;
}

void TutorialHint::onActivate() { showFace(); }

void TutorialHint::update() { showFace(); }

void TutorialHint::showFace() {
    const Face face = faceFor(rd::Input::lastDevice(), rd::Input::touchFirst());
    // Only a change is written: a face shown stays as it is, frame after frame.
    auto show = [](const rd::Ref<rd::SceneObject>& o, bool on) {
        if (rd::SceneObject* s = o.get(); s && s->activeSelf() != on) s->setActive(on);
    };
    show(touch, face == Face::Touch);
    show(keys, face == Face::Keys);
    show(gamepad, face == Face::Gamepad);
}

}  // namespace rundown
