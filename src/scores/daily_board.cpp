/*
 * Shows the day's board and offers the day's kept run for sending. Open() asks the client for a
 * fresh board and reads the kept run; from then on update() copies whatever the client knows into
 * the labels every frame, so answers appear as they arrive. Send() goes through the name panel
 * first when no valid name is stored, and both ways end in sendNow().
 */
#include "scores/daily_board.h"

#include "platform/object.h"
#include "platform/runs.h"
#include "runs/daily.h"
#include "scores/name_entry.h"
#include "scores/score_client.h"

namespace rundown {

void DailyBoard::readRun() {
    // Cleared first, so that an early return leaves no run of an earlier opening to send.
    run_.clear();
    runDistance_ = 0;
    if (!afterRun || !daily::chosen() || rd::Runs::watching()) return;
    const std::string name = daily::keptName(daily::dayPlayed());
    runDistance_ = daily::keptDistance(name);
    if (runDistance_ > 0) run_ = name;
}

void DailyBoard::Open() {
    ScoreClient* client = ScoreClient::current();
    if (!client || !client->enabled()) return;
    client->refreshBoard();
    readRun();
    if (rd::SceneObject* p = panel.get()) p->setActive(true);
}

void DailyBoard::Close() {
    // Drops the waiting callback too, so a closed board sends nothing later.
    if (NameEntry* n = nameEntry.get()) n->Cancel();
    if (rd::SceneObject* p = panel.get()) p->setActive(false);
}

void DailyBoard::Send() {
    if (run_.empty()) return;
    if (ScoreClient::playerName().empty()) {
        if (NameEntry* n = nameEntry.get()) n->ask([this] { sendNow(); });
        return;
    }
    sendNow();
}

void DailyBoard::sendNow() {
    // Looked up again, as the name panel may have been open for a while since Send().
    ScoreClient* client = ScoreClient::current();
    if (client && !run_.empty()) client->send(run_, runDistance_);
}

void DailyBoard::setText(rd::TextLabel* label, const std::string& text) {
    // Called every frame; only a changed text reaches the label.
    if (label && label->text != text) label->setText(text);
}

void DailyBoard::update() {
    ScoreClient* client = ScoreClient::current();
    const bool on = client && client->enabled() && (!afterRun || daily::chosen()) && !rd::Runs::watching();
    rd::SceneObject* with = shownWith.get();
    const bool offered = on && (!with || with->activeInHierarchy());
    if (rd::SceneObject* o = opener.get(); o && o->activeSelf() != offered) o->setActive(offered);
    rd::SceneObject* p = panel.get();
    if (!p || !p->activeInHierarchy()) return;
    if (!on) return p->setActive(false);
    const std::vector<ScoreClient::Entry>& top = client->top();
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string line;
        if (i < top.size())
            line = std::to_string(top[i].place) + ". " + top[i].name + "  " + std::to_string(top[i].distance);
        else if (i == 0) line = client->boardKnown() ? "NO RUN RANKED TODAY YET" : "ASKING THE BOARD...";
        // Rows past the last entry get an empty line, which wipes what an earlier board left
        // there.
        setText(rows[i].get(), line);
    }
    const auto& own = client->own();
    setText(you.get(), own ? "YOU: " + ScoreClient::ordinal(own->place) + ", " + std::to_string(own->distance)
                           : std::string(client->boardKnown() ? "YOU: NOT ON TODAY'S BOARD" : ""));
    // The client's own status comes first; SENDING fills in for a run that waits in the outbox
    // without one.
    std::string line = client->status();
    if (line.empty() && !run_.empty() && client->queued(run_)) line = "SENDING";
    setText(status.get(), line);
    if (rd::SceneObject* s = send.get()) {
        // Comes back for a better try: sent at 900, a kept run of 1000 is offered again.
        const bool shown = !run_.empty() && !client->sentAt(run_, runDistance_);
        if (s->activeSelf() != shown) s->setActive(shown);
    }
}

}  // namespace rundown
