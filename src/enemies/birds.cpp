/*
 * Moves birds by speed times frame time, so their pace does not depend on the frame rate, and
 * hides them instead of destroying them.
 */
#include "enemies/birds.h"

#include "run/common.h"

namespace rundown {

void Bird::update() {
    object()->translate({birdSpeed * rd::Time::deltaTime(), 0, 0});
    if (object()->position().x < screenLeft() - 10) object()->setActive(false);
}

bool BossBird::I_Can_See() { return inCameraView(col.get()); }

void BossBird::update() {
    object()->translate({birdSpeed * rd::Time::deltaTime(), 0, 0});
    if (object()->position().x < screenLeft() - 10) {
        object()->setActive(false);
        return;
    }
    if (!I_Can_See()) object()->setActive(false);
}

void BirdBlood::update() {
    if (!check) return;
    // Cleared before hiding, so the object can be shown again without vanishing on its next
    // update.
    check = false;
    object()->setActive(false);
}

}  // namespace rundown
