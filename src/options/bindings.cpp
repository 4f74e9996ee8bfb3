/*
 * Works out which key and gamepad button each of the run's controls answers to, from one table of
 * layout defaults and the options that may override them. The lookups read the options anew on
 * each call and keep nothing, so a changed binding holds from the next call. A new binding must
 * first pass its refusal check, which compares it with what the other actions answer to now, and
 * only then is it stored. In both kinds of option 0 stands for the layout's own; a key is stored
 * as its scancode, a gamepad button as its number plus one.
 */
#include "options/bindings.h"

#include <algorithm>
#include <cctype>

#include "options/options.h"

namespace rundown::bindings {

namespace {

struct Row {
    Action action;
    const char* name;
    rd::Key key;            // the layout's key for the action's button
    rd::PadButton pad;      // and its gamepad button
    const char* keyOption;  // the options holding the player's choice
    const char* padOption;
};

// The layout's controls, as the play scene's buttons have them.
const Row kRows[] = {
    {Action::Jump, "JUMP", rd::Key::Up, rd::PadButton::A, options::kBindJumpKey, options::kBindJumpPad},
    {Action::Fire, "FIRE", rd::Key::X, rd::PadButton::X, options::kBindFireKey, options::kBindFirePad},
    {Action::Pause, "PAUSE", rd::Key::Escape, rd::PadButton::Start, options::kBindPauseKey, options::kBindPausePad},
};

// The action's value is the index, so the rows must stay in the enum's order: Pause is 2 and finds
// the third row.
const Row& row(Action a) { return kRows[static_cast<int>(a)]; }

// Keys the menus and the window keep for themselves: Enter chooses, Escape
// (and a phone's back key) goes back, F11 switches full screen.
bool keptByTheGame(int scancode) {
    const rd::Key k = rd::Key(scancode);
    return k == rd::Key::Return || k == rd::Key::KeypadEnter || k == rd::Key::Escape || k == rd::Key::F11 ||
           k == rd::Key::AcBack;
}

}  // namespace

const char* actionName(Action action) { return row(action).name; }

rd::Key key(Action action) {
    const int stored = options::get(row(action).keyOption);
    return stored > 0 ? rd::Key(stored) : row(action).key;
}

bool keyRebound(Action action) { return options::get(row(action).keyOption) > 0; }

rd::Key jumpHoldKey() { return keyRebound(Action::Jump) ? key(Action::Jump) : rd::Key::Space; }

// The refusal check reads this list, so Space is refused to the other actions for as long as jump
// keeps the layout's key.
std::vector<int> keys(Action action) {
    std::vector<int> out{static_cast<int>(key(action))};
    if (action == Action::Jump && !keyRebound(action)) out.push_back(static_cast<int>(rd::Key::Space));
    return out;
}

int padButton(Action action) {
    const int stored = options::get(row(action).padOption);
    return stored > 0 ? stored - 1 : static_cast<int>(row(action).pad);
}

std::string keyRefusal(Action action, int scancode) {
    // Scancode 0 has to be refused, because a stored 0 would read back as the layout's key.
    if (scancode <= 0 || scancode >= rd::Input::keyCodeCount()) return "That is no key";
    const std::string name = keyLabel(scancode);
    for (Action other : kActions) {
        // An action does not stand in its own way: giving it the key it already has is no clash.
        if (other == action) continue;
        const std::vector<int> taken = keys(other);
        if (std::find(taken.begin(), taken.end(), scancode) != taken.end())
            return name + " is " + actionName(other) + " already";
    }
    // Escape is the layout's pause: pause may have it back.
    if (keptByTheGame(scancode) && !(action == Action::Pause && rd::Key(scancode) == row(action).key))
        return name + " is kept for the menus";
    return {};
}

std::string padRefusal(Action action, int button) {
    if (button < 0 || button >= rd::Input::padButtonCount()) return "That is no button";
    for (Action other : kActions)
        if (other != action && padButton(other) == button)
            return padLabel(button) + " is " + actionName(other) + " already";
    return {};
}

bool bindKey(Action action, int scancode) {
    if (!keyRefusal(action, scancode).empty()) return false;
    // Storing the layout's key as 0 keeps keyRebound() false, so choosing Up for jump again also
    // brings Space back.
    return options::set(row(action).keyOption, rd::Key(scancode) == row(action).key ? 0 : scancode);
}

bool bindPad(Action action, int button) {
    if (!padRefusal(action, button).empty()) return false;
    // Button 0 is a valid button, so the number is moved up by one to keep 0 free: button 3 is
    // stored as 4, and padButton() takes the one off again.
    return options::set(row(action).padOption, button == static_cast<int>(row(action).pad) ? 0 : button + 1);
}

void reset() {
    for (const Row& r : kRows) {
        options::set(r.keyOption, 0);
        options::set(r.padOption, 0);
    }
}

std::string keyLabel(int scancode) {
    switch (rd::Key(scancode)) {
        case rd::Key::Escape: return "ESC";
        case rd::Key::Return: return "ENTER";
        case rd::Key::Backspace: return "BACK";
        default: break;
    }
    std::string name = rd::Input::keyName(scancode);
    // Sides and the number pad in short, so that a key's cap holds its name.
    using Short = std::pair<const char*, const char*>;
    // Only the start of the name is shortened: "Left Ctrl" becomes "L Ctrl", while "Left" alone
    // has no space after it and stays whole.
    for (const auto& [from, to] : {Short{"Left ", "L "}, Short{"Right ", "R "}, Short{"Keypad ", "NUM "}})
        if (name.rfind(from, 0) == 0) name = to + name.substr(std::string(from).size());
    // toupper is undefined for negative values, which a plain char may hold for bytes above 127,
    // hence the cast.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name.empty() ? "?" : name;
}

std::string padLabel(int button) {
    switch (rd::PadButton(button)) {
        case rd::PadButton::LeftShoulder: return "LB";
        case rd::PadButton::RightShoulder: return "RB";
        case rd::PadButton::LeftStick: return "LS";
        case rd::PadButton::RightStick: return "RS";
        case rd::PadButton::DpadUp: return "UP";
        case rd::PadButton::DpadDown: return "DOWN";
        case rd::PadButton::DpadLeft: return "LEFT";
        case rd::PadButton::DpadRight: return "RIGHT";
        case rd::PadButton::Guide: return "HOME";
        default: break;
    }
    std::string name = rd::Input::padButtonName(button);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name.empty() ? "?" : name;
}

}  // namespace rundown::bindings
