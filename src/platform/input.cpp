#include "input.h"

#include <SDL2/SDL.h>

#include "camera.h"
#include "internal/input_system.h"
#include "internal/render.h"

namespace rd {

namespace {
// An event for the recording tap.
InputEvent eventOf(InputEvent::Kind kind, int code = 0, int64_t id = 0, Vec2 position = {}) {
    InputEvent e;
    e.kind = kind;
    e.code = code;
    e.id = id;
    e.position = position;
    return e;
}
}  // namespace

static_assert(int(Key::Space) == SDL_SCANCODE_SPACE && int(Key::A) == SDL_SCANCODE_A &&
              int(Key::Num0) == SDL_SCANCODE_0 && int(Key::F11) == SDL_SCANCODE_F11 &&
              int(Key::Up) == SDL_SCANCODE_UP && int(Key::LeftAlt) == SDL_SCANCODE_LALT);

namespace {
InputSystem* gCurrent = nullptr;
bool gTouchFirst = false;

InputSystem::State* state() { return gCurrent ? &gCurrent->state() : nullptr; }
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
    e.tfinger.y = 1.0f - px.y / float(Screen::height());
    e.tfinger.pressure = 1;
    return e;
}
}  // namespace

namespace Input {

bool held(Key key) { return state() && flag(state()->held, key); }
bool pressed(Key key) { return state() && flag(state()->pressed, key); }
bool released(Key key) { return state() && flag(state()->released, key); }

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
        e.motion.which = 0;
        e.motion.x = int(px.x);
        e.motion.y = int(float(Screen::height()) - px.y);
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
bool hasFocus() { return !state() || state()->focus; }

Device lastDevice() { return state() ? state()->last : Device::None; }
bool touchFirst() { return gTouchFirst; }
void setTouchFirst(bool touch) { gTouchFirst = touch; }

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
        case K::Background: {
            SDL_Event ev{};
            ev.type = SDL_APP_DIDENTERBACKGROUND;
            push(ev);
            break;
        }
    }
}

}  // namespace Input

// ---- The input phase ----

InputSystem::InputSystem(Engine& engine, RenderSystem& screen) : engine_(engine), screen_(screen) {
    gCurrent = this;
}

InputSystem::~InputSystem() {
    for (SDL_GameController* c : state_.pads) SDL_GameControllerClose(c);
    if (gCurrent == this) gCurrent = nullptr;
}

InputSystem* InputSystem::current() { return gCurrent; }

namespace {
// What a replay still takes from the window: quitting, its size, devices
// coming and going. Focus and hiding are the player's, not the recorded run's.
bool windowOnly(const SDL_Event& e) {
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
    if (receiver_) receiver_->releaseAll();
}

void InputSystem::input() {
    State& in = state_;
    in.pressed.fill(false);
    in.released.fill(false);
    if (receiver_) receiver_->beginEvents();

    std::vector<SDL_Event> events;
    events.swap(in.queued);
    if (screen_.hasWindow()) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // A replay plays the recorded input: the window closes and resizes,
            // and everything else the player does goes to the replay's controls.
            if (!live_ && !windowOnly(e)) {
                if (liveSink_) liveSink_(e);
                else if ((e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) && e.drop.file) SDL_free(e.drop.file);
                continue;
            }
            events.push_back(e);
        }
    }
    for (const SDL_Event& e : events) handleEvent(e);
    if (receiver_) receiver_->endEvents();
}

void InputSystem::handleEvent(const SDL_Event& e) {
    State& in = state_;
    auto tap = [this](const InputEvent& ev) {
        if (tap_) tap_(ev);
    };
    const int width = screen_.width(), height = screen_.height();
    auto windowPixel = [&](int x, int y) {
        // Window points to drawable pixels (high-density screens have more of them).
        float sx = 1, sy = 1;
        if (SDL_Window* window = screen_.window()) {
            int ww = 0, wh = 0;
            SDL_GetWindowSize(window, &ww, &wh);
            if (ww > 0 && wh > 0) {
                sx = float(width) / float(ww);
                sy = float(height) / float(wh);
            }
        }
        return Vec2{float(x) * sx, float(height) - float(y) * sy};
    };
    switch (e.type) {
        case SDL_QUIT: engine_.requestQuit(); break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND:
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
                    in.focus = false;
                    in.held.fill(false);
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
            if (e.key.repeat) break;
            int sc = int(e.key.keysym.scancode);
            if (sc <= 0 || sc >= SDL_NUM_SCANCODES) break;
            if (!in.held[size_t(sc)]) in.pressed[size_t(sc)] = true;
            in.held[size_t(sc)] = true;
            in.last = Input::Device::Keyboard;
            if (sc == SDL_SCANCODE_F11 && screen_.hasWindow()) screen_.setFullscreen(!screen_.fullscreen());
            tap(eventOf(InputEvent::Kind::KeyDown, sc));
            if (receiver_) receiver_->keyChanged(sc, true);
            break;
        }
        case SDL_KEYUP: {
            int sc = int(e.key.keysym.scancode);
            if (sc <= 0 || sc >= SDL_NUM_SCANCODES) break;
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
                in.pointers[Input::kMousePointer] = {Input::kMousePointer, p, p};
                in.last = Input::Device::Mouse;
                tap(eventOf(InputEvent::Kind::PointerDown, 0, Input::kMousePointer, p));
                if (receiver_) receiver_->pointerDown(Input::kMousePointer, p);
            }
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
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
            Vec2 p{e.tfinger.x * float(width), (1.0f - e.tfinger.y) * float(height)};
            if (e.type == SDL_FINGERDOWN) {
                in.pointers[id] = {id, p, p};
                in.last = Input::Device::Touch;
                tap(eventOf(InputEvent::Kind::PointerDown, 0, id, p));
                if (receiver_) receiver_->pointerDown(id, p);
            } else if (e.type == SDL_FINGERMOTION) {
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
            if (SDL_IsGameController(e.cdevice.which))
                if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) in.pads.push_back(c);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            for (auto it = in.pads.begin(); it != in.pads.end(); ++it)
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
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
                if (e.type == SDL_DROPFILE && drop_) drop_(e.drop.file);
                SDL_free(e.drop.file);
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            in.last = Input::Device::Gamepad;
            tap(eventOf(InputEvent::Kind::PadDown, int(e.cbutton.button)));
            if (receiver_) receiver_->padButtonChanged(int(e.cbutton.button), true);
            break;
        case SDL_CONTROLLERBUTTONUP:
            tap(eventOf(InputEvent::Kind::PadUp, int(e.cbutton.button)));
            if (receiver_) receiver_->padButtonChanged(int(e.cbutton.button), false);
            break;
        default: break;
    }
}

}  // namespace rd
