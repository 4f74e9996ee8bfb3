// The name the daily run's board shows, chosen once: typed on a keyboard, or
// spelt letter by letter with the panel's arrows by touch, mouse or gamepad,
// as an arcade cabinet asks for initials. Only the board's characters go in;
// OK takes a name of 3 to 16 of them and hands back to what asked for it.
#pragma once

#include <functional>
#include <string>

#include "platform/behaviour.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace rundown {

class NameEntry : public rd::Behaviour {
public:
    rd::Ref<rd::TextLabel> nameText;
    rd::Ref<rd::TextLabel> hint;
    static inline rd::Ref<NameEntry> entry;  // set on creation

    // Opens the panel (this behaviour's object) and calls `done` with the name once it is taken.
    void ask(std::function<void()> done);
    void Up() { turn(1); }
    void Down() { turn(-1); }
    void Next();
    void Back();
    void Ok();
    void Cancel();

    // The name as spelt so far, and where the cursor is (tests).
    const std::string& spelt() const { return name_; }

    static void describe(rd::Describe<NameEntry>& d) {
        d.field("nameText", &NameEntry::nameText)
            .field("hint", &NameEntry::hint)
            .op("Up", &NameEntry::Up)
            .op("Down", &NameEntry::Down)
            .op("Next", &NameEntry::Next)
            .op("Back", &NameEntry::Back)
            .op("Ok", &NameEntry::Ok)
            .op("Cancel", &NameEntry::Cancel);
    }

protected:
    void onCreate() override { entry = this; }
    void onActivate() override;
    void update() override;

private:
    void turn(int step);
    void type(char c);
    void rubOut();  // Backspace: the letter before the cursor
    void show();
    std::string name_;
    size_t cursor_ = 0;
    std::function<void()> done_;
};

}  // namespace rundown
