/*
 * Answers questions about the screen and converts between pixels and world units. Screen calls go
 * to the current RenderSystem; without one, getters fall back to fixed defaults and setters do
 * nothing. The reduced-motion wish is the exception, kept in this file. Camera conversions combine
 * the camera's position with the current screen size in a ViewMath.
 */
#include "camera.h"

#include "engine.h"
#include "internal/render.h"

namespace rd {

namespace Screen {
int width() { return RenderSystem::current() ? RenderSystem::current()->width() : 1280; }
int height() { return RenderSystem::current() ? RenderSystem::current()->height() : 720; }
bool fullscreen() { return RenderSystem::current() && RenderSystem::current()->fullscreen(); }
void setFullscreen(bool on) {
    if (RenderSystem::current()) RenderSystem::current()->setFullscreen(on);
}
Insets safeAreaInsets() { return RenderSystem::current() ? RenderSystem::current()->safeAreaInsets() : Insets{}; }
void setSafeAreaInsets(Insets insets) {
    if (RenderSystem::current()) RenderSystem::current()->setSafeAreaInsets(insets);
}
float pixelsPerInch() { return RenderSystem::current() ? RenderSystem::current()->pixelsPerInch() : 96.f; }
void setPixelsPerInch(float ppi) {
    if (RenderSystem::current()) RenderSystem::current()->setPixelsPerInch(ppi);
}
namespace {
bool gReducedMotion = false;
}  // namespace
bool prefersReducedMotion() { return gReducedMotion; }
void setPrefersReducedMotion(bool reduce) { gReducedMotion = reduce; }
Rect safeArea() {
    Insets i = safeAreaInsets();
    // With insets of 40 left and right and 20 at the bottom, 1280 by 720 gives {40, 20, 1200,
    // 700}.
    return {float(i.left), float(i.bottom), float(width() - i.left - i.right), float(height() - i.top - i.bottom)};
}
}  // namespace Screen

Camera* Camera::main() {
    if (RenderSystem* r = RenderSystem::current()) return r->mainCamera();
    Engine* e = Engine::current();
    SceneObject* o = e ? e->findWithTag(kMainCameraTag) : nullptr;
    return o ? o->get<Camera>() : nullptr;
}

Vec2 Camera::center() const {
    // A camera attached to no object looks at the origin.
    if (!object()) return {};
    Vec3 p = object()->position();
    return {p.x, p.y};
}

namespace {
// Built anew for each conversion, so a resize or a moved camera counts at once.
ViewMath viewOf(const Camera& c) { return {c.center(), Screen::width(), Screen::height()}; }
}  // namespace

Vec3 Camera::screenToWorld(Vec2 pixel) const {
    // At 1280 by 720 a world unit is 72 pixels, so with the camera at the origin pixel (640, 720)
    // becomes (0, 5).
    Vec2 w = viewOf(*this).toWorld(pixel);
    return {w.x, w.y, 0};
}

Vec2 Camera::worldToScreen(Vec3 world) const { return viewOf(*this).toScreen(world.xy()); }

Rect Camera::viewRect() const { return viewOf(*this).view(); }

bool Camera::inView(const Rect& bounds) const { return viewOf(*this).inView(bounds); }

}  // namespace rd
