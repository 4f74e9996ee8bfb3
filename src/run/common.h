// Small helpers every subsystem's behaviours share: showing and hiding objects
// through references that may be empty, the screen placements, the camera view
// test, the sweep of every active object carrying a behaviour, and numbers from
// the store on labels.
#pragma once

#include <string>

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace rundown {

inline void setActive(const rd::Ref<rd::SceneObject>& o, bool active) {
    if (rd::SceneObject* s = o.get()) s->setActive(active);
}
inline void setActive(rd::SceneObject* o, bool active) {
    if (o) o->setActive(active);
}
inline bool activeInHierarchy(const rd::Ref<rd::SceneObject>& o) {
    rd::SceneObject* s = o.get();
    return s && s->activeInHierarchy();
}
inline bool activeSelf(const rd::Ref<rd::SceneObject>& o) {
    rd::SceneObject* s = o.get();
    return s && s->activeSelf();
}

// A screen point in pixels from the bottom-left, in the world, with the main camera.
inline rd::Vec3 screenToWorld(float px, float py) {
    rd::Camera* cam = rd::Camera::main();
    return cam ? cam->screenToWorld(rd::Vec2{px, py}) : rd::Vec3{};
}
// "Placed at screen (px, py)": the world x of the screen point (px, 0) and the
// world y of the screen point (0, py), at depth 0.
inline rd::Vec3 screenPlace(float px, float py) { return {screenToWorld(px, 0).x, screenToWorld(0, py).y, 0}; }
inline float screenLeft() { return screenToWorld(0, 0).x; }
inline float screenBottom() { return screenToWorld(0, 0).y; }

// The camera view test: a collider counts as in view unless its bounds lie
// wholly outside the main camera's view.
inline bool inCameraView(const rd::Collider* c) {
    rd::Camera* cam = rd::Camera::main();
    return c && cam && cam->inView(c->bounds());
}

// Keeps an object at its own size in the world whatever its parent's stretch
// (spikes and release points stand on map pieces stretched 2 to 4 times across).
inline void undoParentStretch(rd::SceneObject* o) {
    rd::SceneObject* p = o ? o->parent() : nullptr;
    if (!p) return;
    rd::Vec3 s = p->lossyScale();
    o->setLocalScale({s.x != 0 ? 1 / s.x : 1, s.y != 0 ? 1 / s.y : 1, 1});
}

// Hides every active object that carries a T (clearing the field).
template <class T>
void hideAllCarrying() {
    for (T* t : rd::findObjectsOfType<T>()) t->object()->setActive(false);
}

// A number from the store on its label, in plain decimal digits, inside its
// panel whatever the store holds. Every such label has room for six characters
// at its own size (999999 coins); a longer text (a store edited to hold
// -2147483648) is drawn smaller in step with its length. The label's own size
// is found again from the text it shows, so a number that shrinks back is
// drawn at full size again.
inline constexpr size_t kNumberRoom = 6;
inline void showNumber(rd::TextLabel* label, long long value) {
    if (!label) return;
    const size_t before = label->text.size();
    const float own = before > kNumberRoom ? label->fontSize * float(before) / float(kNumberRoom) : label->fontSize;
    label->setText(std::to_string(value));
    const size_t now = label->text.size();
    label->fontSize = now > kNumberRoom ? own * float(kNumberRoom) / float(now) : own;
}
inline void showNumber(const rd::Ref<rd::TextLabel>& label, long long value) { showNumber(label.get(), value); }

}  // namespace rundown
