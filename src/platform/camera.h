// The screen and the camera: an orthographic view 10 world units tall at every
// aspect ratio, world points to screen pixels (from the bottom-left) and back,
// the view test and the layers the camera draws.
#pragma once

#include "math.h"
#include "object.h"
#include "registry.h"

namespace rd {

// The drawable area in pixels: the window's real pixels (high-density screens
// count every device pixel), or --size when there is no window.
namespace Screen {
int width();
int height();
bool fullscreen();
void setFullscreen(bool on);

// The part of the screen that no notch, rounded corner or system bar covers,
// as insets in pixels from each edge. Desktop has none; the web build fills it.
struct Insets {
    int left = 0, right = 0, top = 0, bottom = 0;
};
Insets safeAreaInsets();
void setSafeAreaInsets(Insets insets);
// The safe area as a rectangle in pixels from the bottom-left.
Rect safeArea();

// How dense the screen is, for sizes that must hold on the glass (a thumb's
// button): the display's own figure on desktop, 96 per CSS pixel in the
// browser (a CSS pixel is 1/96 inch), 96 when nothing better is known.
float pixelsPerInch();
void setPixelsPerInch(float ppi);
inline float pixelsPerMm() { return pixelsPerInch() / 25.4f; }

// Whether the player's system asks for less motion and flashing (a browser's
// "prefers-reduced-motion"); the web backend says so before the first scene,
// desktop never does.
bool prefersReducedMotion();
void setPrefersReducedMotion(bool reduce);
}  // namespace Screen

class Camera : public Component {
public:
    static constexpr float kViewHeight = 10.0f;

    Color background{28, 30, 48, 255};
    // Bit n set: objects on layer n are drawn. -1 draws every layer; -1025 all but layer 10.
    int cullingMask = -1;

    // The camera on the object tagged "MainCamera"; an object with that tag
    // and no camera of its own gets one with the defaults. nullptr when no such object is active.
    static Camera* main();

    // Pixels from the bottom-left of the screen to world units and back; z is 0 in the result.
    Vec3 screenToWorld(Vec2 pixel) const;
    Vec3 screenToWorld(Vec3 pixel) const { return screenToWorld(pixel.xy()); }
    Vec2 worldToScreen(Vec3 world) const;
    // The part of the world the camera shows.
    Rect viewRect() const;
    // A box counts as in view unless it lies wholly outside; touching the edge counts as in view.
    bool inView(const Rect& bounds) const;
    bool drawsLayer(int layer) const { return layer >= 0 && layer < 32 && ((cullingMask >> layer) & 1) != 0; }
    Vec2 center() const;

    static void describe(Describe<Camera>& d) {
        d.field("background", &Camera::background).field("cullingMask", &Camera::cullingMask);
    }
};

// The same conversions for a camera standing at `center` on a screen of w by h pixels.
struct ViewMath {
    Vec2 center;
    int width = 1280, height = 720;
    float ppu() const { return float(height) / Camera::kViewHeight; }
    Vec2 toScreen(Vec2 world) const {
        return {(world.x - center.x) * ppu() + float(width) * 0.5f,
                (world.y - center.y) * ppu() + float(height) * 0.5f};
    }
    Vec2 toWorld(Vec2 pixel) const {
        return {(pixel.x - float(width) * 0.5f) / ppu() + center.x,
                (pixel.y - float(height) * 0.5f) / ppu() + center.y};
    }
    Rect view() const {
        float h = Camera::kViewHeight, w = h * float(width) / float(height);
        return {center.x - w * 0.5f, center.y - h * 0.5f, w, h};
    }
    bool inView(const Rect& b) const {
        Rect v = view();
        return !(b.right() < v.x || b.x > v.right() || b.top() < v.y || b.y > v.top());
    }
};

}  // namespace rd
