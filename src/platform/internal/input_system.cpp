// The input phase: SDL's events read once a frame into the state the Input
// functions answer from, fingers tracked by id, the mouse as one more pointer,
// keys and gamepads; every event also goes to the recording tap.
#include "platform/internal/input_system.h"

#include <SDL2/SDL.h>

#include "platform/camera.h"
#include "platform/internal/render.h"

namespace rd {

namespace {
// An event for the recording tap.
InputEvent eventOf(InputEvent::Kind kind, int code = 0, int64_t id = 0, Vec2 position = {}) {
    // Fields not passed in stay zero: a key event carries just its code, a pointer event its id
    // and position.
    InputEvent e;
    e.kind = kind;
    e.code = code;
    e.id = id;
    e.position = position;
    return e;
}
// The system built last; not an owning pointer.
InputSystem* gCurrent = nullptr;
}  // namespace

InputSystem::InputSystem(Engine& engine, RenderSystem& screen) : engine_(engine), screen_(screen) {
    gCurrent = this;
}

InputSystem::~InputSystem() {
    // Closes the controllers opened in handleEvent() that were not unplugged before.
    for (SDL_GameController* c : state_.pads) SDL_GameControllerClose(c);
    // If a newer system has taken the place meanwhile, it stays current.
    if (gCurrent == this) gCurrent = nullptr;
}

InputSystem* InputSystem::current() { return gCurrent; }

// Callers check the range of code first, because it indexes the swallow arrays without a check
// here.
bool InputSystem::catchPress(Input::Device device, int code) {
    State& in = state_;
    if (!in.capture) return false;
    // One request catches one press; the next press goes to the game again unless capture is set
    // anew.
    in.capture = false;
    in.caught = true;
    in.capturedPress = {device, code};
    in.last = device;
    // Marks the matching release to be dropped too. Without it the game would see a key let go
    // that it never saw pressed.
    if (device == Input::Device::Keyboard) in.swallowKey[size_t(code)] = true;
    else in.swallowPad[size_t(code)] = true;
    return true;
}

namespace {
// What a replay still takes from the window: quitting, its size, devices
// coming and going. Focus and hiding are the player's, not the recorded run's.
bool windowOnly(const SDL_Event& e) {
    // Lists what passes while live input is off; input() diverts the rest to the live sink.
    switch (e.type) {
        case SDL_QUIT:
        case SDL_RENDER_DEVICE_RESET:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED: return true;
        case SDL_WINDOWEVENT:
            return e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED ||
                   e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED || e.window.event == SDL_WINDOWEVENT_CLOSE;
        default: return false;
    }
}
}  // namespace

void InputSystem::releaseAll() {
    // Tells the receiver alone; the held keys and pointers in the state are the caller's to clear.
    if (receiver_) receiver_->releaseAll();
}

void InputSystem::input() {
    State& in = state_;
    // Pressed and released last from one input phase to the next, while held carries over until a
    // release or a loss of focus.
    in.pressed.fill(false);
    in.released.fill(false);
    if (receiver_) receiver_->beginEvents();

    std::vector<SDL_Event> events;
    // The queue is emptied before handling starts, so an event queued by a handler waits for the
    // next frame and cannot disturb the loop below. Queued events come before the window's and are
    // handled with live input off as well, which is how a replay can feed its input.
    events.swap(in.queued);
    // Without a window, the queued events are the whole input.
    if (screen_.hasWindow()) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // A replay plays the recorded input: the window closes and resizes,
            // and everything else the player does goes to the replay's controls.
            if (!live_ && !windowOnly(e)) {
                // SDL allocates the text of a drop and leaves freeing it to whoever takes the
                // event; with no sink to take it, that happens here.
                if (liveSink_) liveSink_(e);
                else if ((e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) && e.drop.file) SDL_free(e.drop.file);
                continue;
            }
            events.push_back(e);
        }
    }
    for (const SDL_Event& e : events) handleEvent(e);
    // Paired with beginEvents() even in a frame without events.
    if (receiver_) receiver_->endEvents();
}

void InputSystem::handleEvent(const SDL_Event& e) {
    State& in = state_;
    auto tap = [this](const InputEvent& ev) {
        if (tap_) tap_(ev);
    };
    // Read anew for each event, so one that follows a resize in the same frame is measured against
    // the size the screen then reports.
    const int width = screen_.width(), height = screen_.height();
    auto windowPixel = [&](int x, int y) {
        // Window points to drawable pixels (high-density screens have more of them).
        float sx = 1, sy = 1;
        if (SDL_Window* window = screen_.window()) {
            int ww = 0, wh = 0;
            SDL_GetWindowSize(window, &ww, &wh);
            // A window of zero size keeps the scale at 1 instead of dividing by zero.
            if (ww > 0 && wh > 0) {
                sx = float(width) / float(ww);
                sy = float(height) / float(wh);
            }
        }
        // SDL counts y down from the top, the game up from the bottom. In an 800x600 window with
        // 1600x1200 pixels, the point (100, 150) becomes (200, 1200 - 300) = (200, 900).
        return Vec2{float(x) * sx, float(height) - float(y) * sy};
    };
    switch (e.type) {
        case SDL_QUIT: engine_.requestQuit(); break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND:
            // SDL sends both events on one trip to the background, so the tap, the receiver and
            // the engine can be told twice.
            tap(eventOf(InputEvent::Kind::Background));
            releaseAll();
            engine_.enterBackground();
            break;
        case SDL_WINDOWEVENT:
            // A window the renderer tried and closed before the game's own
            // opened still has its shown and hidden events queued: they are not
            // the game going to the background.
            if (SDL_Window* window = screen_.window(); window && e.window.windowID != SDL_GetWindowID(window)) break;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    tap(eventOf(InputEvent::Kind::FocusLost));
                    // Releases made while another window has the focus may not arrive, so
                    // everything held is dropped now. Released is not set for these keys: the game
                    // sees them stop being held without a release.
                    in.focus = false;
                    in.held.fill(false);
                    // A caught press whose release went elsewhere would otherwise swallow the
                    // release of a later, ordinary press.
                    in.swallowKey.fill(false);
                    in.swallowPad.fill(false);
                    // Mouse movement is ignored after this until the button is pressed again.
                    in.pointers.clear();
                    releaseAll();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    tap(eventOf(InputEvent::Kind::FocusGained));
                    in.focus = true;
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    tap(eventOf(InputEvent::Kind::Background));
                    releaseAll();
                    engine_.enterBackground();
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_DISPLAY_CHANGED: screen_.refreshScreenSize(); break;
                default: break;
            }
            break;
        case SDL_KEYDOWN: {
            // Repeats from a key kept down are not new presses.
            if (e.key.repeat) break;
            int sc = int(e.key.keysym.scancode);
            // Scancode 0 is SDL's unknown key, and the upper bound keeps the array accesses below
            // in range.
            if (sc <= 0 || sc >= SDL_NUM_SCANCODES) break;
            if (catchPress(Input::Device::Keyboard, sc)) {
                // A caught press is still recorded, though neither the key state nor the receiver
                // learns of it.
                tap(eventOf(InputEvent::Kind::KeyDown, sc));
                break;
            }
            // A second press without a release between, as queued events can contain, does not
            // count as new.
            if (!in.held[size_t(sc)]) in.pressed[size_t(sc)] = true;
            in.held[size_t(sc)] = true;
            in.last = Input::Device::Keyboard;
            // Reached only when the press was not caught, so binding F11 to something does not
            // switch the screen as well.
            if (sc == SDL_SCANCODE_F11 && screen_.hasWindow()) screen_.setFullscreen(!screen_.fullscreen());
            tap(eventOf(InputEvent::Kind::KeyDown, sc));
            // The state is updated first, so a receiver that asks for it sees the key already
            // down.
            if (receiver_) receiver_->keyChanged(sc, true);
            break;
        }
        case SDL_KEYUP: {
            int sc = int(e.key.keysym.scancode);
            if (sc <= 0 || sc >= SDL_NUM_SCANCODES) break;
            if (in.swallowKey[size_t(sc)]) {
                // The release of a key caught for rebinding.
                in.swallowKey[size_t(sc)] = false;
                tap(eventOf(InputEvent::Kind::KeyUp, sc));
                break;
            }
            // Counts if the press was seen, so a release after the focus was lost sets nothing. A
            // key pressed and let go within one frame ends with both pressed and released set and
            // held false.
            if (in.held[size_t(sc)]) in.released[size_t(sc)] = true;
            in.held[size_t(sc)] = false;
            tap(eventOf(InputEvent::Kind::KeyUp, sc));
            if (receiver_) receiver_->keyChanged(sc, false);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            // Mouse events made up from touches: the touch itself already counted.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            {
                Vec2 p = windowPixel(e.button.x, e.button.y);
                // Both points begin at the press; movement changes position alone, so the other
                // keeps where the press began.
                in.pointers[Input::kMousePointer] = {Input::kMousePointer, p, p};
                in.last = Input::Device::Mouse;
                tap(eventOf(InputEvent::Kind::PointerDown, 0, Input::kMousePointer, p));
                if (receiver_) receiver_->pointerDown(Input::kMousePointer, p);
            }
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            // The mouse is a pointer only while its left button is down; plain hovering is neither
            // recorded nor passed on.
            if (auto it = in.pointers.find(Input::kMousePointer); it != in.pointers.end()) {
                Vec2 p = windowPixel(e.motion.x, e.motion.y);
                it->second.position = p;
                tap(eventOf(InputEvent::Kind::PointerMove, 0, Input::kMousePointer, p));
                if (receiver_) receiver_->pointerMove(Input::kMousePointer, p);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            {
                Vec2 p = windowPixel(e.button.x, e.button.y);
                // Gone from the state before the receiver hears of it, which gets the place of the
                // release from the event itself.
                in.pointers.erase(Input::kMousePointer);
                tap(eventOf(InputEvent::Kind::PointerUp, 0, Input::kMousePointer, p));
                if (receiver_) receiver_->pointerUp(Input::kMousePointer, p);
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Touches made up from the mouse: the mouse itself already counted.
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            int64_t id = int64_t(e.tfinger.fingerId);
            // SDL gives fingers as fractions of the window from its top left. On a 1080x1920
            // screen, (0.5, 0.25) becomes (540, 0.75 * 1920) = (540, 1440).
            Vec2 p{e.tfinger.x * float(width), (1.0f - e.tfinger.y) * float(height)};
            if (e.type == SDL_FINGERDOWN) {
                in.pointers[id] = {id, p, p};
                in.last = Input::Device::Touch;
                tap(eventOf(InputEvent::Kind::PointerDown, 0, id, p));
                if (receiver_) receiver_->pointerDown(id, p);
            } else if (e.type == SDL_FINGERMOTION) {
                // A finger missing from the map, say after a loss of focus, is not added back by
                // moving; the tap and the receiver still get the movement.
                if (auto it = in.pointers.find(id); it != in.pointers.end()) it->second.position = p;
                tap(eventOf(InputEvent::Kind::PointerMove, 0, id, p));
                if (receiver_) receiver_->pointerMove(id, p);
            } else {
                in.pointers.erase(id);
                tap(eventOf(InputEvent::Kind::PointerUp, 0, id, p));
                if (receiver_) receiver_->pointerUp(id, p);
            }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // In this event, which is a device index, good for opening the controller; in the
            // removal event it is an instance id, hence the different lookup there.
            if (SDL_IsGameController(e.cdevice.which))
                if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) in.pads.push_back(c);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            for (auto it = in.pads.begin(); it != in.pads.end(); ++it)
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
                    // Closed before its pointer is erased, and the loop ends at once because the
                    // erase invalidates the iterator.
                    SDL_GameControllerClose(*it);
                    in.pads.erase(it);
                    break;
                }
            break;
        case SDL_RENDER_DEVICE_RESET:
            screen_.resetDevice();
            break;
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
            if (e.drop.file) {
                // Dropped text is freed unused; a dropped path reaches the callback as a
                // std::string copy, so freeing SDL's memory afterwards does not affect it.
                if (e.type == SDL_DROPFILE && drop_) drop_(e.drop.file);
                SDL_free(e.drop.file);
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            // The bound protects swallowPad. A button beyond it cannot be caught but still goes to
            // the receiver.
            if (e.cbutton.button < SDL_CONTROLLER_BUTTON_MAX && catchPress(Input::Device::Gamepad, e.cbutton.button)) {
                tap(eventOf(InputEvent::Kind::PadDown, int(e.cbutton.button)));
                break;
            }
            in.last = Input::Device::Gamepad;
            tap(eventOf(InputEvent::Kind::PadDown, int(e.cbutton.button)));
            // Gamepad buttons have no held or pressed state here; the receiver and the tap are
            // where their changes go.
            if (receiver_) receiver_->padButtonChanged(int(e.cbutton.button), true);
            break;
        case SDL_CONTROLLERBUTTONUP:
            // The mark is kept by button, not by controller, so the first release of that button
            // on any gamepad clears it.
            if (e.cbutton.button < SDL_CONTROLLER_BUTTON_MAX && in.swallowPad[e.cbutton.button]) {
                in.swallowPad[e.cbutton.button] = false;
                tap(eventOf(InputEvent::Kind::PadUp, int(e.cbutton.button)));
                break;
            }
            tap(eventOf(InputEvent::Kind::PadUp, int(e.cbutton.button)));
            if (receiver_) receiver_->padButtonChanged(int(e.cbutton.button), false);
            break;
        default: break;
    }
}

}  // namespace rd
