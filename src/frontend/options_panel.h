// The Options panel, opened from the main menu and from the pause panel: its
// pages of rows (a switch, or a value stepped down and up), the key caps that
// choose a key or a gamepad button for jump, fire and pause, and the editor
// in which the touch controls are dragged to where the thumbs rest. Every row
// reads and writes its option in the store, so what it shows is what plays.
#pragma once

#include <string>
#include <vector>

#include "platform/behaviour.h"
#include "platform/sprite.h"
#include "platform/ui.h"

namespace rundown {

class OptionsPanel : public rd::Behaviour {
public:
    // One page per tab, in the tabs' order; the tabs' pictures show which is open.
    std::vector<rd::Ref<rd::SceneObject>> pages;
    std::vector<rd::Ref<rd::Image>> tabs;
    const rd::Sprite* tabShown = nullptr;
    const rd::Sprite* tabHidden = nullptr;
    // The line that answers the player's choice of a key.
    rd::Ref<rd::TextLabel> message;
    // The board of pages, and the touch controls' layout editor shown in its place.
    rd::Ref<rd::SceneObject> board;
    rd::Ref<rd::SceneObject> editor;
    // The panel open now, for its rows (empty while none is).
    static inline rd::Ref<OptionsPanel> shown;

    void Open();
    void Close();
    void ShowPage(int page);
    void EditTouch();
    void DoneEditing();
    void ResetTouch();
    void ResetKeys();
    // Writes the answer line.
    void say(const std::string& text);
    int page() const { return page_; }

    static void describe(rd::Describe<OptionsPanel>& d) {
        d.field("pages", &OptionsPanel::pages)
            .field("tabs", &OptionsPanel::tabs)
            .field("tabShown", &OptionsPanel::tabShown)
            .field("tabHidden", &OptionsPanel::tabHidden)
            .field("message", &OptionsPanel::message)
            .field("board", &OptionsPanel::board)
            .field("editor", &OptionsPanel::editor)
            .op("Open", &OptionsPanel::Open)
            .op("Close", &OptionsPanel::Close)
            .op("ShowPage", &OptionsPanel::ShowPage)
            .op("EditTouch", &OptionsPanel::EditTouch)
            .op("DoneEditing", &OptionsPanel::DoneEditing)
            .op("ResetTouch", &OptionsPanel::ResetTouch)
            .op("ResetKeys", &OptionsPanel::ResetKeys);
    }

protected:
    void onActivate() override;
    void onDeactivate() override;
    void update() override;

private:
    // Keeps one page shown: the tab's, or one shown from outside.
    void followPages();
    void turnTo(int page);
    int page_ = 0;
};

// One option on a row: a switch for an option that is on or off, otherwise
// its value between a button for one step less and one for one step more.
class OptionRow : public rd::Behaviour {
public:
    std::string key;
    // The panel's step (the option's own when 0); a value off the steps goes
    // to the next one on them.
    int step = 0;
    std::string unit;  // written after the value: "%"
    rd::Ref<rd::TextLabel> value;
    rd::Ref<rd::Image> switchImage;
    const rd::Sprite* switchOn = nullptr;
    const rd::Sprite* switchOff = nullptr;

    void Flip();
    void Less();
    void More();

    static void describe(rd::Describe<OptionRow>& d);

protected:
    void onActivate() override { show(); }
    void update() override { show(); }

private:
    void show();
    void store(int v);
};

// A key cap on the keys page: the key (or gamepad button) an action is bound
// to; chosen, it waits for the next press and binds it, or says why not.
class BindingCap : public rd::Behaviour {
public:
    std::string action;  // "jump", "fire" or "pause"
    bool gamepad = false;
    rd::Ref<rd::TextLabel> name;

    void Choose();
    // The cap waiting for a press, if any.
    static const BindingCap* waiting() { return waiting_.get(); }
    static void stopWaiting();

    static void describe(rd::Describe<BindingCap>& d);

protected:
    void onActivate() override { show(); }
    void update() override;
    void onDeactivate() override;

private:
    void show();
    static inline rd::Ref<BindingCap> waiting_;
};

}  // namespace rundown
