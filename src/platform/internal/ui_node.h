// What the UI system's layout walk carries from an element to its children:
// where the element sits in canvas units, how canvas units map to screen
// pixels, and the clip, button and scroll list it lies inside. Shared by the
// layout and the drawing of the interface.
#pragma once

#include <algorithm>
#include <cmath>

#include "platform/math.h"

namespace rd {

class Button;
class ScrollList;

namespace internal {

// Canvas units to screen pixels (bottom-left origin): p -> o + p * s.
struct Xf {
    Vec2 o{0, 0}, s{1, 1};
    Vec2 apply(Vec2 p) const { return {o.x + p.x * s.x, o.y + p.y * s.y}; }
    Rect apply(const Rect& r) const {
        Vec2 a = apply(Vec2{r.x, r.y}), b = apply(Vec2{r.right(), r.top()});
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
    }
    Xf then(const Xf& inner) const { return {apply(inner.o), {s.x * inner.s.x, s.y * inner.s.y}}; }
};

struct UiNode {
    Rect rect;  // canvas units
    Xf xf;      // canvas units to pixels, with the scales of the objects above
    // A screen canvas's area (the safe area, or the screen) and the whole screen, in pixels.
    bool onScreen = false;
    Rect areaPx, screenPx;
    bool hidden = false;  // laid out and touchable, but not drawn (a hidden touch control)
    bool clipped = false;
    Rect clip;
    int clipIndex = -1;
    Button* button = nullptr;
    ScrollList* list = nullptr;
};

}  // namespace internal
}  // namespace rd
