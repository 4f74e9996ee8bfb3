// Keyboard, touch, mouse and game controller input, read by the input system in
// the frame's input phase: fingers by id (two buttons held at once), the mouse
// as one more finger, made-up mouse events from touches ignored. Tests feed it from code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math.h"

namespace rd {

// Keys by their position on the keyboard (the values are SDL scancodes).
enum class Key : int {
    A = 4,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Num1 = 30,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    Num0,
    Return = 40,
    Escape = 41,
    Backspace = 42,
    Tab = 43,
    Space = 44,
    F1 = 58,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Right = 79,
    Left = 80,
    Down = 81,
    Up = 82,
    KeypadEnter = 88,
    LeftCtrl = 224,
    LeftShift = 225,
    LeftAlt = 226,
    AcBack = 270,
};

// A game controller's buttons (the values are SDL's).
enum class PadButton : int {
    A = 0,
    B,
    X,
    Y,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
};

// One thing a player did, as the input phase handled it: what recordings keep
// and replays feed back. Pixels from the bottom-left.
struct InputEvent {
    enum class Kind {
        KeyDown,
        KeyUp,
        PointerDown,
        PointerMove,
        PointerUp,
        PadDown,
        PadUp,
        FocusLost,
        FocusGained,
        Background
    };
    Kind kind = Kind::KeyDown;
    int code = 0;    // scancode or gamepad button
    int64_t id = 0;  // finger, or kMousePointer
    Vec2 position;
};
namespace Input {

// Held now / went down this frame / went up this frame.
bool held(Key key);
bool pressed(Key key);
bool released(Key key);

// A finger (or the mouse) on the screen, in pixels from the bottom-left.
struct Pointer {
    int64_t id = 0;
    Vec2 position;
    Vec2 start;
};
constexpr int64_t kMousePointer = -1;
std::vector<Pointer> pointers();

// Feeds it to the next input phase, as if the player had done it.
void feed(const InputEvent& e);

// What the player pressed or touched with last: what the game's hints speak
// of. None until the first press of anything.
enum class Device { None, Touch, Mouse, Keyboard, Gamepad };
Device lastDevice();
// The screen is the main way in (a phone or a tablet, in its browser too), so
// before anything is pressed a finger is what to speak of; a desktop's mouse
// and keys are not. The platform's backend says so at start.
bool touchFirst();
void setTouchFirst(bool touch);

// The name of a key, as SDL's key tables spell it ("Space", "Left Ctrl",
// "Keypad 5"), and of a game controller button ("a", "start",
// "leftshoulder"); "" for none.
std::string keyName(int scancode);
std::string padButtonName(int button);
// How many key codes and gamepad buttons there are (codes run from 1 and 0 below these).
int keyCodeCount();
int padButtonCount();

// Choosing a key for something (the Options panel's rebinding): the next key
// or gamepad button pressed goes to the game and to nothing else, neither to
// the buttons bound to it nor to the menus' focus, and its release with it.
// Touches and the mouse go on as ever.
void captureNextPress();
void cancelCapture();
bool capturing();
struct Press {
    Device device = Device::None;  // Keyboard or Gamepad
    int code = 0;                  // the scancode or the gamepad button
};
// The press caught since captureNextPress, handed out once; false while none came.
bool takeCapturedPress(Press& out);

// ---- Feeding input from code (tests, and the platform backends) ----
// Queued events are handled in the next frame's input phase, in order.
void touchDown(int64_t finger, Vec2 pixel);
void touchMove(int64_t finger, Vec2 pixel);
void touchUp(int64_t finger, Vec2 pixel);
void mouseDown(Vec2 pixel);
void mouseMove(Vec2 pixel);
void mouseUp(Vec2 pixel);
void keyDown(Key key);
void keyUp(Key key);
void gamepadDown(int button);
void gamepadUp(int button);
// The window lost (or got back) the keyboard focus: every held button is released.
void focusLost();
void focusGained();
bool hasFocus();

}  // namespace Input

}  // namespace rd
