/*
 * Edits a name in place and stores it once it passes the rules. ask() keeps the callback and
 * activates the panel, which loads the stored name; the arrows and the keyboard then change the
 * same name_ and cursor_, each redrawing through show(). The cursor never passes the end of the
 * name nor the sixteenth place, which keeps the name within its limit.
 */
#include "scores/name_entry.h"

#include <algorithm>

#include "platform/input.h"
#include "platform/object.h"
#include "scores/rules.h"
#include "scores/score_client.h"

namespace rundown {

namespace {
// The order the arrows turn a letter through.
const std::string kWheel = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_ ";
}  // namespace

void NameEntry::ask(std::function<void()> done) {
    done_ = std::move(done);
    object()->setActive(true);
}

// The cursor stands on a letter, or on the empty place after the last one.
void NameEntry::onActivate() {
    name_ = ScoreClient::playerName();
    // A full name of 16 has no empty place after it, so the cursor stands on its last letter, 15.
    cursor_ = std::min(name_.size(), scores::kNameMax - 1);
    show();
}

void NameEntry::turn(int step) {
    // An empty place first gets the wheel's last or first character, so that the step below lands
    // on A going up and on a space going down.
    if (cursor_ == name_.size()) name_ += step > 0 ? kWheel.back() : kWheel.front();
    size_t at = kWheel.find(name_[cursor_]);
    if (at == std::string::npos) at = 0;
    // Adding the wheel's size, 39, keeps a step of -1 from going below zero: from A, (0 + 39 - 1)
    // % 39 is 38, the space.
    name_[cursor_] = kWheel[(at + kWheel.size() + size_t(step)) % kWheel.size()];
    show();
}

void NameEntry::Next() {
    if (cursor_ < name_.size()) cursor_ = std::min(cursor_ + 1, scores::kNameMax - 1);
    show();
}

void NameEntry::Back() {
    // Takes the letter under the cursor, or the last one when the cursor is past the end.
    if (cursor_ < name_.size()) name_.erase(cursor_, 1);
    else if (!name_.empty()) name_.pop_back();
    cursor_ = std::min(cursor_, name_.size());
    show();
}

void NameEntry::type(char c) {
    if (!scores::nameChar(c)) return;
    // Appends at the end and overwrites elsewhere.
    if (cursor_ == name_.size()) name_ += c;
    else name_[cursor_] = c;
    cursor_ = std::min(cursor_ + 1, scores::kNameMax - 1);
    show();
}

void NameEntry::rubOut() {
    // At the end, or on the last letter of a full name: the last letter goes.
    if (cursor_ == name_.size() || (name_.size() == scores::kNameMax && cursor_ + 1 == name_.size())) {
        if (!name_.empty()) name_.pop_back();
        cursor_ = name_.size();
    } else if (cursor_ > 0) {
        name_.erase(cursor_ - 1, 1);
        --cursor_;
    }
    show();
}

void NameEntry::Ok() {
    std::string name = name_;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    // Spaces were trimmed from a copy, so a refused name stays on the panel as it was spelt.
    if (!ScoreClient::setPlayerName(name)) {
        if (rd::TextLabel* h = hint.get()) h->setText("3 TO 16 LETTERS, DIGITS, - OR _");
        return;
    }
    object()->setActive(false);
    // Called from a local after the panel is hidden, so the callback may itself call ask().
    if (auto done = std::move(done_)) done();
}

void NameEntry::Cancel() {
    done_ = nullptr;
    object()->setActive(false);
}

void NameEntry::update() {
    // Typing: letters and digits as they are, minus and underscore with
    // Shift, a space, and Backspace to take back.
    for (int k = int(rd::Key::A); k <= int(rd::Key::Z); ++k)
        if (rd::Input::pressed(rd::Key(k))) type(char('A' + (k - int(rd::Key::A))));
    // Num0 follows Num9 here, so it is handled apart; Num3 gives '1' + 2, which is '3'.
    for (int k = int(rd::Key::Num1); k <= int(rd::Key::Num0); ++k)
        if (rd::Input::pressed(rd::Key(k))) type(k == int(rd::Key::Num0) ? '0' : char('1' + (k - int(rd::Key::Num1))));
    constexpr rd::Key kMinus = rd::Key(45);
    if (rd::Input::pressed(kMinus)) type(rd::Input::held(rd::Key::LeftShift) ? '_' : '-');
    if (rd::Input::pressed(rd::Key::Space)) type(' ');
    if (rd::Input::pressed(rd::Key::Backspace)) rubOut();
}

void NameEntry::show() {
    if (rd::TextLabel* t = nameText.get()) {
        std::string shown;
        // Runs one place past the end to draw the cursor there: "AB" shows as AB[_] with the
        // cursor at 2 and [A]B at 0.
        for (size_t i = 0; i <= name_.size(); ++i) {
            if (i == name_.size() && i != cursor_) break;
            const char c = i == name_.size() || name_[i] == ' ' ? '_' : name_[i];
            shown += i == cursor_ ? std::string("[") + c + "]" : std::string(1, c);
        }
        t->setText(shown);
    }
    if (rd::TextLabel* h = hint.get()) h->setText("YOUR NAME ON THE DAILY BOARD");
}

}  // namespace rundown
