/*
 * Answers questions about input and makes up SDL events from code. Queries read the state of the
 * current input system, while the made-up events only join its queue and change nothing until the
 * input phase handles them. Recorded events pass through feed into the same helpers that tests
 * use. With no input system, queries give neutral answers and queued events are dropped.
 */
#include "platform/input.h"

#include <SDL2/SDL.h>

#include "platform/camera.h"
#include "platform/internal/input_system.h"

namespace rd {

// Keys are cast straight to scancodes with no table between, so the two numberings must agree.
// Some checks sit well inside a counted run: Num0 is 30 + 9 = 39 and F11 is 58 + 10 = 68, so a
// name added or lost before them stops the build.
static_assert(int(Key::Space) == SDL_SCANCODE_SPACE && int(Key::A) == SDL_SCANCODE_A &&
              int(Key::Num0) == SDL_SCANCODE_0 && int(Key::F11) == SDL_SCANCODE_F11 &&
              int(Key::Up) == SDL_SCANCODE_UP && int(Key::LeftAlt) == SDL_SCANCODE_LALT &&
              int(Key::KeypadEnter) == SDL_SCANCODE_KP_ENTER && int(Key::AcBack) == SDL_SCANCODE_AC_BACK);
static_assert(int(PadButton::A) == SDL_CONTROLLER_BUTTON_A && int(PadButton::Start) == SDL_CONTROLLER_BUTTON_START &&
              int(PadButton::RightShoulder) == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER &&
              int(PadButton::DpadRight) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT);

namespace {
// Kept outside the input system's state, so it can be set before that system exists.
bool gTouchFirst = false;

InputSystem::State* state() {
    InputSystem* input = InputSystem::current();
    return input ? &input->state() : nullptr;
}
// Code 0 is SDL's unknown key and never counts as down. The range check comes before the array is
// read, so a Key cast from any number can be asked about.
bool flag(const std::array<bool, SDL_NUM_SCANCODES>& a, Key k) {
    int i = int(k);
    return i > 0 && i < SDL_NUM_SCANCODES && a[size_t(i)];
}
void push(const SDL_Event& e) {
    if (auto* s = state()) s->queued.push_back(e);
}
// Touches arrive normalised to the window; ours count pixels from the bottom-left.
SDL_Event touch(Uint32 type, int64_t finger, Vec2 px) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = px.x / float(Screen::width());
    // SDL's y runs down from the top, hence the flip: on a screen 600 pixels high, a touch at 150
    // gives 1 - 0.25 = 0.75.
    e.tfinger.y = 1.0f - px.y / float(Screen::height());
    e.tfinger.pressure = 1;
    return e;
}
}  // namespace

namespace Input {

bool held(Key key) { return state() && flag(state()->held, key); }
bool pressed(Key key) { return state() && flag(state()->pressed, key); }
bool released(Key key) { return state() && flag(state()->released, key); }

// Hands out copies, so the list is a snapshot that later events don't change. It is empty when
// nothing touches the screen.
std::vector<Pointer> pointers() {
    std::vector<Pointer> out;
    if (auto* s = state())
        for (const auto& [id, p] : s->pointers) out.push_back(p);
    return out;
}

void queue(const SDL_Event& event) { push(event); }
void touchDown(int64_t finger, Vec2 pixel) { push(touch(SDL_FINGERDOWN, finger, pixel)); }
void touchMove(int64_t finger, Vec2 pixel) { push(touch(SDL_FINGERMOTION, finger, pixel)); }
void touchUp(int64_t finger, Vec2 pixel) { push(touch(SDL_FINGERUP, finger, pixel)); }

namespace {
// With no window, the mouse's window points are the screen's pixels.
SDL_Event mouse(Uint32 type, Vec2 px) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        // SDL marks the mouse events it makes from touches with SDL_TOUCH_MOUSEID; 0 keeps this
        // one apart from those.
        e.motion.which = 0;
        e.motion.x = int(px.x);
        // Flipped like a touch but left in whole pixels: with a height of 600, a y of 150 becomes
        // 450. The cast drops any fraction.
        e.motion.y = int(float(Screen::height()) - px.y);
        // A made-up move reports the left button as down, so it reads as a drag.
        e.motion.state = SDL_BUTTON_LMASK;
    } else {
        e.button.which = 0;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = int(px.x);
        e.button.y = int(float(Screen::height()) - px.y);
    }
    return e;
}
SDL_Event key(Uint32 type, Key k) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = SDL_Scancode(int(k));
    // The keycode follows from the scancode under the current keyboard layout, so both fields
    // describe the same key.
    e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(int(k)));
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}
}  // namespace

void mouseDown(Vec2 pixel) { push(mouse(SDL_MOUSEBUTTONDOWN, pixel)); }
void mouseMove(Vec2 pixel) { push(mouse(SDL_MOUSEMOTION, pixel)); }
void mouseUp(Vec2 pixel) { push(mouse(SDL_MOUSEBUTTONUP, pixel)); }
void keyDown(Key k) { push(key(SDL_KEYDOWN, k)); }
void keyUp(Key k) { push(key(SDL_KEYUP, k)); }
void gamepadDown(int button) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = Uint8(button);
    e.cbutton.state = SDL_PRESSED;
    push(e);
}
void gamepadUp(int button) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = Uint8(button);
    e.cbutton.state = SDL_RELEASED;
    push(e);
}
void focusLost() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(e);
}
void focusGained() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    push(e);
}
// Without an input system the answer is yes, so code that pauses on lost focus isn't held up.
bool hasFocus() { return !state() || state()->focus; }

Device lastDevice() { return state() ? state()->last : Device::None; }

std::string keyName(int scancode) {
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return {};
    return SDL_GetScancodeName(SDL_Scancode(scancode));
}
std::string padButtonName(int button) {
    if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return {};
    // SDL gives null for a button it has no name for, and a std::string must not be built from
    // null.
    const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button));
    return name ? name : "";
}
int keyCodeCount() { return SDL_NUM_SCANCODES; }
int padButtonCount() { return SDL_CONTROLLER_BUTTON_MAX; }

void captureNextPress() {
    if (auto* s = state()) {
        s->capture = true;
        // Forgets a press caught earlier but not collected, so the next one taken belongs to this
        // capture.
        s->caught = false;
    }
}
void cancelCapture() {
    // Only stops the waiting: a press already caught stays until takeCapturedPress collects it.
    if (auto* s = state()) s->capture = false;
}
bool capturing() { return state() && state()->capture; }
bool takeCapturedPress(Press& out) {
    auto* s = state();
    if (!s || !s->caught) return false;
    // Clearing the mark makes the press a one-time handout. When there is none, out is left
    // untouched.
    s->caught = false;
    out = s->capturedPress;
    return true;
}
bool touchFirst() { return gTouchFirst; }
void setTouchFirst(bool touch) { gTouchFirst = touch; }

// Turns a recorded event back into an SDL event by its kind. The id decides between mouse and
// finger: kMousePointer (-1) goes to the mouse helpers, any other id is passed on as the finger's.
void feed(const InputEvent& e) {
    using K = InputEvent::Kind;
    switch (e.kind) {
        case K::KeyDown: keyDown(Key(e.code)); break;
        case K::KeyUp: keyUp(Key(e.code)); break;
        case K::PointerDown:
            if (e.id == kMousePointer) mouseDown(e.position);
            else touchDown(e.id, e.position);
            break;
        case K::PointerMove:
            if (e.id == kMousePointer) mouseMove(e.position);
            else touchMove(e.id, e.position);
            break;
        case K::PointerUp:
            if (e.id == kMousePointer) mouseUp(e.position);
            else touchUp(e.id, e.position);
            break;
        case K::PadDown: gamepadDown(e.code); break;
        case K::PadUp: gamepadUp(e.code); break;
        case K::FocusLost: focusLost(); break;
        case K::FocusGained: focusGained(); break;
        // Going to the background has no helper of its own, so its event is built here; the type
        // is all it carries.
        case K::Background: {
            SDL_Event ev{};
            ev.type = SDL_APP_DIDENTERBACKGROUND;
            push(ev);
            break;
        }
    }
}

}  // namespace Input

}  // namespace rd
