/*
 * Runs the options screen: a panel that shows one page at a time, rows that each change one stored
 * option, and caps that each rebind one action. A row steps or flips its value; store then clamps
 * it, writes it and redraws the row. A cap's Choose starts a capture, and its update takes the
 * press, asks whether it is refused, binds it and reports through the shown panel. At most one cap
 * waits at a time, held in waiting_, and closing the panel, turning the page, opening the touch
 * editor or resetting the keys ends the wait.
 */
#include "frontend/options_panel.h"

#include <algorithm>

#include "audio/audio_players.h"
#include "options/bindings.h"
#include "options/control_options.h"
#include "options/options.h"
#include "platform/input.h"
#include "run/common.h"

namespace rundown {

namespace {

// Any other name comes out as Jump; the check in BindingCap::describe is what reports unknown
// names.
bindings::Action actionNamed(const std::string& name) {
    return name == "fire" ? bindings::Action::Fire : name == "pause" ? bindings::Action::Pause : bindings::Action::Jump;
}

}  // namespace

// ---- The panel ----

void OptionsPanel::Open() {
    Sfx::play(sound::kClick);
    if (object()) object()->setActive(true);
}

void OptionsPanel::Close() {
    Sfx::play(sound::kClick);
    BindingCap::stopWaiting();
    // Hidden so that the next opening starts on the board: onActivate leaves an active editor in
    // front.
    setActive(editor, false);
    if (object()) object()->setActive(false);
}

void OptionsPanel::onActivate() {
    shown = this;
    say("");
    if (!activeSelf(editor)) setActive(board, true);
    followPages();
}

void OptionsPanel::update() { followPages(); }

void OptionsPanel::followPages() {
    // A page shown from outside (by play it is always a tab) is the page.
    int chosen = page_;
    // With page 0 current and page 2 switched on from outside, chosen becomes 2 and turnTo hides
    // page 0; of several such pages the last wins.
    for (size_t i = 0; i < pages.size(); ++i)
        if (static_cast<int>(i) != page_ && pages[i].get() && pages[i].get()->activeSelf())
            chosen = static_cast<int>(i);
    // Also untidy when the current page was switched off, and then turnTo shows it again. With no
    // pages at all, turnTo returns at once.
    const bool tidy = chosen == page_ && activeSelf(pages.empty() ? rd::Ref<rd::SceneObject>() : pages[size_t(page_)]);
    if (!tidy) turnTo(chosen);
}

void OptionsPanel::onDeactivate() {
    BindingCap::stopWaiting();
    // Another panel may have become the shown one since, and it must stay.
    if (shown.get() == this) shown.reset();
}

void OptionsPanel::ShowPage(int page) {
    Sfx::play(sound::kClick);
    turnTo(page);
}

void OptionsPanel::turnTo(int page) {
    if (page < 0 || page >= static_cast<int>(pages.size())) return;
    // followPages may turn to the page already current; that must not end a wait or wipe its
    // message.
    if (page != page_) {
        BindingCap::stopWaiting();
        say("");
    }
    page_ = page;
    for (size_t i = 0; i < pages.size(); ++i) setActive(pages[i], static_cast<int>(i) == page);
    for (size_t i = 0; i < tabs.size(); ++i)
        if (rd::Image* tab = tabs[i].get()) tab->setSprite(static_cast<int>(i) == page ? tabShown : tabHidden);
}

void OptionsPanel::EditTouch() {
    Sfx::play(sound::kClick);
    BindingCap::stopWaiting();
    setActive(board, false);
    setActive(editor, true);
}

void OptionsPanel::DoneEditing() {
    Sfx::play(sound::kClick);
    setActive(editor, false);
    setActive(board, true);
}

void OptionsPanel::ResetTouch() {
    Sfx::play(sound::kClick);
    ControlOptions::resetTouch();
}

void OptionsPanel::ResetKeys() {
    Sfx::play(sound::kClick);
    // Ended first, or a press still awaited could bind over the keys just reset.
    BindingCap::stopWaiting();
    bindings::reset();
    say("Keys and buttons are back as they came");
}

void OptionsPanel::say(const std::string& text) {
    if (rd::TextLabel* t = message.get(); t && t->text != text) t->setText(text);
}

// ---- A row ----

void OptionRow::describe(rd::Describe<OptionRow>& d) {
    d.field("key", &OptionRow::key)
        .check([](const OptionRow& r) {
            return options::find(r.key) ? std::string() : "\"key\" names no option: \"" + r.key + "\"";
        })
        .field("step", &OptionRow::step)
        .field("unit", &OptionRow::unit)
        .field("value", &OptionRow::value)
        .field("switchImage", &OptionRow::switchImage)
        .field("switchOn", &OptionRow::switchOn)
        .field("switchOff", &OptionRow::switchOff)
        .op("Flip", &OptionRow::Flip)
        .op("Less", &OptionRow::Less)
        .op("More", &OptionRow::More);
}

void OptionRow::show() {
    const options::Option* o = options::find(key);
    if (!o) return;
    const int v = options::get(o->key);
    // An option whose range is exactly 0 to 1 reads ON or OFF, without the unit.
    const bool isSwitch = o->least == 0 && o->most == 1;
    const std::string text = isSwitch ? (v == 1 ? "ON" : "OFF") : std::to_string(v) + unit;
    if (rd::TextLabel* t = value.get(); t && t->text != text) t->setText(text);
    if (rd::Image* img = switchImage.get()) {
        const rd::Sprite* picture = v == 1 ? switchOn : switchOff;
        if (img->sprite != picture) img->setSprite(picture);
    }
}

void OptionRow::store(int v) {
    const options::Option* o = options::find(key);
    if (!o) return;
    Sfx::play(sound::kClick);
    // More counts on this clamp: with most 100 and a step of 10, More at 100 asks for 110 and 100
    // is stored.
    if (v < o->least) v = o->least;
    if (v > o->most) v = o->most;
    options::set(o->key, v);
    // Levels are heard at once; everything else is taken up by the next frame.
    Sfx::applyLevels();
    show();
}

void OptionRow::Flip() {
    const options::Option* o = options::find(key);
    if (o) store(options::get(o->key) == 1 ? 0 : 1);
}

void OptionRow::Less() {
    const options::Option* o = options::find(key);
    if (!o) return;
    // The row's own step wins when it is above 0; either way the step divides below, so it must
    // not be 0.
    const int by = step > 0 ? step : o->step, v = options::get(o->key);
    // Down to the step below (a value between steps goes to the one under it).
    const int k = (v - o->least + by - 1) / by - 1;
    // With least 0 and by 10, 25 gives k = 34 / 10 - 1 = 2, so 20 is stored, and 20 gives 29 / 10
    // - 1 = 1, so 10; at 0, k is -1 and is raised to 0.
    store(o->least + std::max(0, k) * by);
}

void OptionRow::More() {
    const options::Option* o = options::find(key);
    if (!o) return;
    const int by = step > 0 ? step : o->step, v = options::get(o->key);
    // The division rounds down, so with least 0 and by 10 both 20 and 25 go to 30.
    const int k = (v - o->least) / by + 1;
    store(o->least + k * by);
}

// ---- A key cap ----

void BindingCap::describe(rd::Describe<BindingCap>& d) {
    d.field("action", &BindingCap::action)
        .check([](const BindingCap& c) {
            return c.action == "jump" || c.action == "fire" || c.action == "pause"
                       ? std::string()
                       : "\"action\" is \"jump\", \"fire\" or \"pause\", not \"" + c.action + "\"";
        })
        .field("gamepad", &BindingCap::gamepad)
        .field("name", &BindingCap::name)
        .op("Choose", &BindingCap::Choose);
}

void BindingCap::show() {
    const bindings::Action a = actionNamed(action);
    std::string text;
    if (waiting_.get() == this) text = "...";
    else if (gamepad) text = bindings::padLabel(bindings::padButton(a));
    else if (a == bindings::Action::Jump && !bindings::keyRebound(a)) text = "SPACE / UP";
    else text = bindings::keyLabel(static_cast<int>(bindings::key(a)));
    if (rd::TextLabel* t = name.get(); t && t->text != text) t->setText(text);
}

void BindingCap::Choose() {
    Sfx::play(sound::kClick);
    // Must come before waiting_ is set: it redraws the cap that waited until now and cancels that
    // cap's capture, not this one's.
    stopWaiting();
    waiting_ = this;
    rd::Input::captureNextPress();
    if (OptionsPanel* panel = OptionsPanel::shown.get())
        panel->say(std::string(gamepad ? "Press a gamepad button for " : "Press a key for ") +
                   bindings::actionName(actionNamed(action)));
    show();
}

void BindingCap::stopWaiting() {
    BindingCap* was = waiting_.get();
    if (!was) return;
    // Cleared before show, which draws "..." on the waiting cap.
    waiting_.reset();
    rd::Input::cancelCapture();
    was->show();
}

void BindingCap::onDeactivate() {
    if (waiting_.get() == this) stopWaiting();
}

void BindingCap::update() {
    if (waiting_.get() == this) {
        rd::Input::Press press;
        if (rd::Input::takeCapturedPress(press)) {
            // Cleared without stopWaiting because the press is already taken; whatever the answer,
            // the wait is over and another try needs Choose.
            waiting_.reset();
            const bindings::Action a = actionNamed(action);
            const bool fromPad = press.device == rd::Input::Device::Gamepad;
            std::string answer;
            if (fromPad != gamepad) {
                answer = gamepad ? "That was a key: choose again and press a gamepad button"
                                 : "That was a gamepad button: choose again and press a key";
            } else {
                answer = gamepad ? bindings::padRefusal(a, press.code) : bindings::keyRefusal(a, press.code);
                if (answer.empty()) {
                    if (gamepad) bindings::bindPad(a, press.code);
                    else bindings::bindKey(a, press.code);
                    answer = std::string(bindings::actionName(a)) + " is on " +
                             (gamepad ? bindings::padLabel(press.code) : bindings::keyLabel(press.code)) + " now";
                }
            }
            Sfx::play(sound::kClick);
            if (OptionsPanel* panel = OptionsPanel::shown.get()) panel->say(answer);
        }
    }
    // Redrawn on each update, so a reset or any other change of binding shows without the cap
    // being told.
    show();
}

}  // namespace rundown
