// The input system: the frame's first phase. It takes the events queued by
// code and the window's own, tracks the keys held, pressed and released this
// frame, the fingers and the mouse by id, the keyboard focus and the game
// controllers, and hands fingers, keys and gamepad buttons on to a receiver
// (the UI system, which presses its buttons with them). No component
// registers with it. Code that feeds it SDL events includes this header.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"

namespace rd {

class RenderSystem;

// Where the input system sends what it read, in the order it came.
class InputReceiver {
public:
    virtual ~InputReceiver() = default;
    // Before the frame's events are handled, and after.
    virtual void beginEvents() = 0;
    virtual void endEvents() = 0;
    // Pixels from the bottom-left of the screen.
    virtual void pointerDown(int64_t id, Vec2 px) = 0;
    virtual void pointerMove(int64_t id, Vec2 px) = 0;
    virtual void pointerUp(int64_t id, Vec2 px) = 0;
    virtual void keyChanged(int scancode, bool down) = 0;
    virtual void padButtonChanged(int button, bool down) = 0;
    // The focus went, or the game went to the background: whatever is held lets go.
    virtual void releaseAll() = 0;
};

class InputSystem : public System {
public:
    // The screen gives the window, its size and its full-screen switch.
    InputSystem(Engine& engine, RenderSystem& screen);
    ~InputSystem() override;
    static InputSystem* current();

    void input() override;
    void setReceiver(InputReceiver* receiver) { receiver_ = receiver; }
    // Every event the frame hands on, as a player made it (for recordings).
    void setTap(std::function<void(const InputEvent&)> tap) { tap_ = std::move(tap); }
    // Off: the window's own input events are not read (a replay feeds the input).
    void setLiveInput(bool live) { live_ = live; }
    // While the live input is off, what the player does (keys, fingers, the
    // window's focus and going to the background) goes here instead: to the
    // replay's own controls. Quitting and the window's size are still handled.
    void setLiveSink(std::function<void(const SDL_Event&)> sink) { liveSink_ = std::move(sink); }
    // A file dropped on the window (its path).
    void setDrop(std::function<void(const std::string&)> drop) { drop_ = std::move(drop); }

    struct State {
        std::vector<SDL_Event> queued;
        std::array<bool, SDL_NUM_SCANCODES> held{}, pressed{}, released{};
        std::map<int64_t, Input::Pointer> pointers;
        bool focus = true;
        Input::Device last = Input::Device::None;
        // Rebinding: the next press is caught, and its release kept from the game too.
        bool capture = false;
        bool caught = false;
        Input::Press capturedPress;
        std::array<bool, SDL_NUM_SCANCODES> swallowKey{};
        std::array<bool, SDL_CONTROLLER_BUTTON_MAX> swallowPad{};
        std::vector<SDL_GameController*> pads;
    };
    State& state() { return state_; }

private:
    void handleEvent(const SDL_Event& e);
    // A key or gamepad button press caught for rebinding (nothing else sees it); false when none is wanted.
    bool catchPress(Input::Device device, int code);
    void releaseAll();

    Engine& engine_;
    RenderSystem& screen_;
    InputReceiver* receiver_ = nullptr;
    std::function<void(const InputEvent&)> tap_;
    std::function<void(const SDL_Event&)> liveSink_;
    std::function<void(const std::string&)> drop_;
    bool live_ = true;
    State state_;
};

namespace Input {
// Handled in the next frame's input phase, after the events queued before it.
void queue(const SDL_Event& event);
}  // namespace Input

}  // namespace rd
