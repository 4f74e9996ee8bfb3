// Today's daily board on a panel of its own, over the menu and over the
// results of a daily run: the top 10 and the player's place as the server last
// told them, and (after a daily run) SEND, which asks for a name the first
// time and queues the day's kept run for the server. Its opener shows only
// while the scoreboard is on (a server address is set), and on the results
// only after a daily run.
#pragma once

#include <string>
#include <vector>

#include "platform/behaviour.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace rundown {

class NameEntry;

class DailyBoard : public rd::Behaviour {
public:
    std::vector<rd::Ref<rd::TextLabel>> rows;
    rd::Ref<rd::TextLabel> you;
    rd::Ref<rd::TextLabel> status;
    rd::Ref<rd::SceneObject> panel;      // what Open shows and Close hides
    rd::Ref<rd::SceneObject> opener;     // the button that opens it
    rd::Ref<rd::SceneObject> shownWith;  // the opener shows only while this does (the results, the menu)
    rd::Ref<rd::SceneObject> send;       // SEND, after a daily run only
    rd::Ref<NameEntry> nameEntry;
    // On the results panel: offers to send the day's run once it is over.
    bool afterRun = false;

    void Open();
    void Close();
    void Send();

    static void describe(rd::Describe<DailyBoard>& d) {
        d.field("rows", &DailyBoard::rows)
            .field("you", &DailyBoard::you)
            .field("status", &DailyBoard::status)
            .field("panel", &DailyBoard::panel)
            .field("opener", &DailyBoard::opener)
            .field("shownWith", &DailyBoard::shownWith)
            .field("send", &DailyBoard::send)
            .field("nameEntry", &DailyBoard::nameEntry)
            .field("afterRun", &DailyBoard::afterRun)
            .op("Open", &DailyBoard::Open)
            .op("Close", &DailyBoard::Close)
            .op("Send", &DailyBoard::Send);
    }

protected:
    void update() override;

private:
    // The kept run of the day just played ("" when there is none to send) and
    // its distance, read from its file when the panel opens.
    void readRun();
    std::string run_;
    int64_t runDistance_ = 0;
    void sendNow();
    void setText(rd::TextLabel* label, const std::string& text);
};

}  // namespace rundown
