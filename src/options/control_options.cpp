/*
 * Places the jump and fire buttons and their hints from the stored touch options, gives the run's
 * buttons their bindings, and in the editor lets the player drag the two controls. The scene's own
 * places are captured first, and every later placement starts from those homes, so repeated
 * changes do not add up. Each update follows a drag and then applies the options if anything they
 * depend on has changed. Offsets are in canvas units and count x inward from the control's side,
 * so they keep their meaning when the sides are swapped. Whether a placement may stand is decided
 * by clear(), for drags and stored places alike.
 */
#include "options/control_options.h"

#include <algorithm>
#include <cmath>

#include "options/bindings.h"
#include "options/options.h"
#include "platform/camera.h"
#include "platform/input.h"

namespace rundown {

namespace {

// These index the arrays by control, and the homes by side as well: jump's home is the left place
// and fire's the right one, whichever control stands there.
constexpr int kJump = 0, kFire = 1;

bool overlaps(const rd::Rect& a, const rd::Rect& b) {
    // Edges that touch are no overlap.
    return a.x < b.right() - 0.5f && b.x < a.right() - 0.5f && a.y < b.top() - 0.5f && b.y < a.top() - 0.5f;
}

// Allows half a pixel over each edge, so that rounding does not push out a control lying right on
// the border.
bool inside(const rd::Rect& r, const rd::Rect& area) {
    return r.x >= area.x - 0.5f && r.y >= area.y - 0.5f && r.right() <= area.right() + 0.5f &&
           r.top() <= area.top() + 0.5f;
}

// A rectangle mirrored left to right inside its parent.
void mirror(rd::AnchorBox& a, rd::Vec2& pivot, rd::Vec2& position) {
    // Kept because the next line overwrites it: anchors from 0.2 to 0.5 become 0.5 to 0.8.
    const float lo = a.low.x;
    a.low.x = 1 - a.high.x;
    a.high.x = 1 - lo;
    pivot.x = 1 - pivot.x;
    position.x = -position.x;
}

// Screen pixels per canvas unit of the canvas an object lies on.
float canvasScale(rd::SceneObject* o) {
    for (; o; o = o->parent())
        if (const rd::Canvas* c = o->get<rd::Canvas>()) {
            const rd::Rect full{0, 0, float(rd::Screen::width()), float(rd::Screen::height())};
            return c->scaleFor(rd::Screen::width(), rd::Screen::height(), c->safeArea ? rd::Screen::safeArea() : full);
        }
    // With no canvas above the object, a pixel counts as one unit.
    return 1;
}

}  // namespace

// Whatever applyTouch() depends on must be compared here too, or a change to it alone would go
// unnoticed and the controls would stay as they were.
bool ControlOptions::Applied::operator==(const Applied& o) const {
    return scale == o.scale && opacity == o.opacity && swap == o.swap && jx == o.jx && jy == o.jy && fx == o.fx &&
           fy == o.fy && text == o.text && width == o.width && height == o.height && safe.x == o.safe.x &&
           safe.y == o.safe.y && safe.w == o.safe.w && safe.h == o.safe.h;
}

void ControlOptions::onCreate() {
    capture();
    if (!editable) applyBindings();
}

void ControlOptions::update() {
    // The editor's controls are pictures to drag: no key presses them.
    if (!editable) applyBindings();
    // The drag goes first: applyTouch() then moves the hints to the offsets it left, and on
    // release sees the places it has just stored.
    drag();
    applyTouch();
}

void ControlOptions::applyBindings() {
    // Set again on each update, so a key rebound while the scene is open works without reloading
    // it.
    const std::pair<rd::Button*, bindings::Action> controls[] = {{jump.get(), bindings::Action::Jump},
                                                                 {fire.get(), bindings::Action::Fire},
                                                                 {pause.get(), bindings::Action::Pause}};
    for (const auto& [button, action] : controls) {
        if (!button) continue;
        button->key.scancode = static_cast<int>(bindings::key(action));
        button->gamepad.button = bindings::padButton(action);
    }
}

// The layout's own places and looks, as the scene has them, before any option moves them.
void ControlOptions::capture() {
    rd::Button* controls[2] = {jump.get(), fire.get()};
    for (int i = 0; i < 2; ++i) {
        rd::SceneObject* o = controls[i] ? controls[i]->object() : nullptr;
        rd::LayoutRect* r = o ? o->get<rd::LayoutRect>() : nullptr;
        // Without a layout rectangle there is nothing to place, and put() later passes over this
        // control.
        if (!r) continue;
        homes[i] = {r->anchor, r->pivot, r->anchoredPosition, true};
        Look& look = controlLooks[i];
        look.rect = r;
        if (rd::Image* img = controls[i]->targetImage()) {
            look.image = img;
            look.color = img->color;
        }
    }
    rd::SceneObject* hints[2] = {jumpHint.get(), fireHint.get()};
    for (int i = 0; i < 2; ++i) {
        rd::LayoutRect* r = hints[i] ? hints[i]->get<rd::LayoutRect>() : nullptr;
        if (!r) continue;
        hintHomes[i] = {r->anchor, r->pivot, r->anchoredPosition, true};
        // Everything inside the hint, to be mirrored when it points the other way.
        std::vector<rd::SceneObject*> pending(hints[i]->children().begin(), hints[i]->children().end());
        while (!pending.empty()) {
            rd::SceneObject* o = pending.back();
            pending.pop_back();
            // Children are queued before the rectangle check, so an object without one does not
            // hide those below it.
            for (rd::SceneObject* c : o->children()) pending.push_back(c);
            rd::LayoutRect* lr = o->get<rd::LayoutRect>();
            if (!lr) continue;
            Look look;
            look.rect = lr;
            look.anchor = lr->anchor;
            look.pivot = lr->pivot;
            look.position = lr->anchoredPosition;
            if (rd::Image* img = o->get<rd::Image>()) {
                look.image = img;
                look.sprite = img->sprite;
            }
            hintLooks[i].push_back(look);
        }
    }
}

// Puts a control at its side's home plus the offset. An offset of {30, 10} moves it 30 to the
// right on the left side and 30 to the left on the right side, and 10 up on both.
void ControlOptions::put(int which, bool right, rd::Vec2 offset, float scale) {
    const Place& home = homes[right ? kFire : kJump];
    rd::LayoutRect* r = controlLooks[which].rect.get();
    if (!home.captured || !r) return;
    r->anchor = home.anchor;
    r->pivot = home.pivot;
    r->anchoredPosition = {home.position.x + (right ? -offset.x : offset.x), home.position.y + offset.y};
    r->object()->setLocalScale({scale, scale, 1});
    // Remembers where the control now stands, for the hints, for the next drag step and for what
    // is stored on release.
    offsets[which] = offset;
}

void ControlOptions::putHint(int which, bool right, rd::Vec2 offset, float scale) {
    rd::SceneObject* hint = (which == kJump ? jumpHint : fireHint).get();
    rd::LayoutRect* r = hint ? hint->get<rd::LayoutRect>() : nullptr;
    const Place& home = hintHomes[right ? kFire : kJump];
    const Place& control = homes[right ? kFire : kJump];
    const rd::LayoutRect* button = controlLooks[which].rect.get();
    if (!r || !home.captured || !control.captured || !button) return;
    // As far beside its button as the layout has it, wherever the button went
    // and however large it is; as large as the text.
    const float grown = button->size.x * (scale - 1);
    const float inward = (right ? -1.f : 1.f);
    r->anchor = home.anchor;
    r->pivot = home.pivot;
    r->anchoredPosition = {home.position.x + inward * (offset.x + grown), home.position.y + offset.y};
    const float text = rd::Ui::textScale();
    hint->setLocalScale({text, text, 1});
    // A hint on the other side from its own points the other way.
    const bool mirrored = right != (which == kFire);
    for (const Look& look : hintLooks[which]) {
        rd::LayoutRect* lr = look.rect.get();
        if (!lr) continue;
        // Starts from the captured look each time, because mirroring what is already mirrored
        // would turn it back.
        lr->anchor = look.anchor;
        lr->pivot = look.pivot;
        lr->anchoredPosition = look.position;
        if (mirrored) mirror(lr->anchor, lr->pivot, lr->anchoredPosition);
        if (rd::Image* img = look.image.get()) {
            // Pictures and their mirrors are paired by index; a picture with no pair keeps its own
            // sprite.
            const rd::Sprite* shown = look.sprite;
            if (mirrored)
                for (size_t k = 0; k < hintPictures.size() && k < hintMirrors.size(); ++k)
                    if (hintPictures[k] == look.sprite) shown = hintMirrors[k];
            img->setSprite(shown);
        }
    }
}

// Tells whether the controls may stay where put() has just set them: each inside the safe area,
// and their hit areas clear of each other and of the pause button. It only measures; moving a
// control back is left to the caller.
bool ControlOptions::clear() {
    rd::Ui::layoutChanged();
    const rd::Rect safe = rd::Screen::safeArea();
    rd::Button* controls[2] = {jump.get(), fire.get()};
    rd::Rect hits[2];
    for (int i = 0; i < 2; ++i) {
        if (!controls[i]) continue;
        const rd::LayoutRect* r = controls[i]->object()->get<rd::LayoutRect>();
        if (r && !inside(r->currentScreenRect(), safe)) return false;
        hits[i] = controls[i]->currentHitRect();
    }
    if (controls[0] && controls[1] && overlaps(hits[0], hits[1])) return false;
    // A pause button that is hidden or disabled takes up no room.
    if (rd::Button* p = pause.get(); p && p->isActiveAndEnabled()) {
        const rd::Rect ph = p->currentHitRect();
        for (int i = 0; i < 2; ++i)
            if (controls[i] && overlaps(hits[i], ph)) return false;
    }
    return true;
}

void ControlOptions::applyTouch() {
    Applied now;
    now.scale = options::get(options::kTouchScale);
    now.opacity = options::get(options::kTouchOpacity);
    now.swap = options::get(options::kTouchSwap);
    now.jx = options::get(options::kTouchJumpX);
    now.jy = options::get(options::kTouchJumpY);
    now.fx = options::get(options::kTouchFireX);
    now.fy = options::get(options::kTouchFireY);
    now.text = options::get(options::kTextSize);
    now.width = rd::Screen::width();
    now.height = rd::Screen::height();
    now.safe = rd::Screen::safeArea();
    // During a drag the options stay the same while the offsets change, so the work goes on for
    // the hints to follow.
    if (now == applied && !dragging) return;
    const bool moved = !(now == applied);
    applied = now;

    const float scale = float(now.scale) / 100;
    const bool swapped = now.swap == 1;
    // Unswapped, this is {false, true}: jump on the left, fire on the right.
    const bool right[2] = {swapped, !swapped};
    for (int i = 0; i < 2; ++i)
        if (rd::Image* img = controlLooks[i].image.get()) {
            // Fades from the captured colour, not the current one, so opacity does not build up:
            // an alpha of 200 at 50 percent gives 100 every time.
            rd::Color c = controlLooks[i].color;
            c.a = static_cast<uint8_t>(std::lround(float(c.a) * float(now.opacity) / 100));
            img->setColor(c);
        }
    if (moved && !dragging) {
        // From the layout's places, each control as far towards where the
        // player put it as the safe area, the other control and the pause
        // button let it go.
        const rd::Vec2 wanted[2] = {{float(now.jx), float(now.jy)}, {float(now.fx), float(now.fy)}};
        // Both go home before either is moved, so old offsets cannot block the new ones. Jump is
        // settled first, against fire at home; fire then has to fit around where jump ended.
        for (int i = 0; i < 2; ++i) put(i, right[i], {0, 0}, scale);
        for (int i = 0; i < 2; ++i) {
            if (wanted[i].x == 0 && wanted[i].y == 0) continue;
            put(i, right[i], wanted[i], scale);
            if (clear()) continue;
            // Halves the way between a fraction that fits and one that does not. Ten steps narrow
            // it to 1/1024 of the wanted offset, about 0.2 units out of 200.
            float lo = 0, hi = 1;
            for (int step = 0; step < 10; ++step) {
                const float mid = (lo + hi) / 2;
                put(i, right[i], {wanted[i].x * mid, wanted[i].y * mid}, scale);
                (clear() ? lo : hi) = mid;
            }
            // The last fraction tried may have been a blocked one, so the best that fitted is put
            // back. Rounding to whole units can tip it over again, and then the control goes home.
            // The stored wish is left as it is, so a roomier screen can still honour it.
            put(i, right[i], {std::round(wanted[i].x * lo), std::round(wanted[i].y * lo)}, scale);
            if (!clear()) put(i, right[i], {0, 0}, scale);
        }
    }
    for (int i = 0; i < 2; ++i) putHint(i, right[i], offsets[i], scale);
    rd::Ui::layoutChanged();
}

// Without a drag under way, looks for a held control and the finger that pressed it; with one,
// moves the control by that finger's movement since the last update, until it lifts.
void ControlOptions::drag() {
    if (!editable) return;
    rd::Button* controls[2] = {jump.get(), fire.get()};
    const bool swapped = options::get(options::kTouchSwap) == 1;
    if (!dragging) {
        for (int i = 0; i < 2 && !dragging; ++i) {
            if (!controls[i] || !controls[i]->isHeld()) continue;
            // The finger must have started on the control, so another one resting elsewhere on the
            // screen is not followed by mistake.
            const rd::Rect hit = controls[i]->hitRect();
            for (const rd::Input::Pointer& p : rd::Input::pointers())
                if (p.start.x >= hit.x && p.start.x <= hit.right() && p.start.y >= hit.y && p.start.y <= hit.top()) {
                    dragging = controls[i];
                    finger = p.id;
                    fingerAt = p.position;
                    break;
                }
        }
        return;
    }
    const int which = dragging.get() == controls[kJump] ? kJump : kFire;
    const bool right = which == kJump ? swapped : !swapped;
    const rd::Input::Pointer* held = nullptr;
    // A local copy, because held points into it until the end of the method.
    const std::vector<rd::Input::Pointer> pointers = rd::Input::pointers();
    for (const rd::Input::Pointer& p : pointers)
        if (p.id == finger) held = &p;
    if (!held) {
        // Let go: the place is the player's.
        options::set(which == kJump ? options::kTouchJumpX : options::kTouchFireX, int(std::lround(offsets[which].x)));
        options::set(which == kJump ? options::kTouchJumpY : options::kTouchFireY, int(std::lround(offsets[which].y)));
        dragging.reset();
        return;
    }
    // Finger movement is in pixels and offsets are in canvas units: 30 pixels at a scale of 1.5
    // are 20 units.
    const float f = canvasScale(dragging.get()->object());
    const rd::Vec2 d{(held->position.x - fingerAt.x) / f, (held->position.y - fingerAt.y) / f};
    // Moves on even if the step is refused below, so blocked movement is dropped and not saved up
    // for later.
    fingerAt = held->position;
    if (d.x == 0 && d.y == 0) return;
    const float scale = float(options::get(options::kTouchScale)) / 100;
    const rd::Vec2 was = offsets[which];
    // On the right side inward is leftward, so the sign of x turns over, matching put().
    const rd::Vec2 step{right ? -d.x : d.x, d.y};
    // Up against the edge, the other control or the pause button, it slides along it.
    const rd::Vec2 tries[3] = {{was.x + step.x, was.y + step.y}, {was.x + step.x, was.y}, {was.x, was.y + step.y}};
    // The whole step is tried first, then only its x, then only its y; the first that fits stays.
    for (const rd::Vec2& t : tries) {
        put(which, right, t, scale);
        if (clear()) return;
    }
    // None fitted, and the last try is still in place, so the control returns to where it was.
    put(which, right, was, scale);
}

// Only the options are written here; the next applyTouch() sees the difference and moves the
// controls. Text size and bindings are left alone.
void ControlOptions::resetTouch() {
    options::set(options::kTouchScale, 100);
    options::set(options::kTouchOpacity, 100);
    options::set(options::kTouchSwap, 0);
    for (const char* key : {options::kTouchJumpX, options::kTouchJumpY, options::kTouchFireX, options::kTouchFireY})
        options::set(key, 0);
}

}  // namespace rundown
