// The game's side of the daily run's scoreboard: a part of the engine's frame
// (not a scene object, so it changes nothing a run plays or hashes) that sends
// kept daily runs to the server, keeps them queued in the store while there
// is no network, follows each until it is ranked, and keeps today's top 10
// and the player's place for the menu and the results panel to show. With no
// server address (the project's "scoreServer", which the store's key of the
// same name overrides; empty: off), and while a run is replayed or watched,
// it does nothing at all.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/http.h"

namespace rd {
struct AppOptions;
}

namespace rundown {

class ScoreClient : public rd::System {
public:
    struct Entry {
        int place = 0;
        std::string name;
        int64_t distance = 0;
    };

    static ScoreClient* current();
    static void install(rd::Engine& engine, const rd::AppOptions& options);
    static void uninstall(rd::Engine& engine);

    // The server's address without a trailing '/', or "" when the scoreboard is off.
    static std::string address();
    // The player's name for the board ("" until chosen) and the device's id
    // (drawn from the system's random source the first time, never the world's).
    static std::string playerName();
    static bool setPlayerName(const std::string& name);
    static std::string deviceId();
    // 1ST, 2ND, 3RD, 4TH, ..., 11TH, ..., 21ST: a place on the board.
    static std::string ordinal(int place);

    bool enabled() const { return !address().empty(); }
    // Queues a kept run (by its name, with the distance it was kept at) to be
    // sent; it goes at once when the network lets it, and later otherwise.
    void send(const std::string& keptRun, int64_t distance);
    // Whether this kept run at this distance was queued already (a run kept
    // again after a better try is offered again).
    bool sentAt(const std::string& keptRun, int64_t distance) const;
    // Whether this kept run is queued or on its way.
    bool queued(const std::string& keptRun) const;
    // Asks for today's board again.
    void refreshBoard();

    // Today's board as last read: its top 10 and the player's own entry.
    bool boardKnown() const { return boardKnown_; }
    const std::vector<Entry>& top() const { return top_; }
    const std::optional<Entry>& own() const { return own_; }
    // One line on the last run sent, for the results panel: "" when none.
    const std::string& status() const { return status_; }

    void endOfFrame() override;

private:
    explicit ScoreClient(rd::Engine& engine) : engine_(engine) {}
    std::vector<std::string> outbox() const;
    void setOutbox(const std::vector<std::string>& names);
    void startSending();
    void sent(const rd::HttpResponse& r);
    void checked(const rd::HttpResponse& r);
    void boardRead(const rd::HttpResponse& r);
    double now() const;

    rd::Engine& engine_;
    // One request at a time, of one kind.
    enum class Doing { Nothing, Sending, Checking, Reading } doing_ = Doing::Nothing;
    rd::HttpRequest request_;
    std::string sending_;  // the kept run on its way
    std::string runId_;    // the last run the server took, until its verdict
    double retryAt_ = 0, checkAt_ = 0;
    bool boardWanted_ = true;
    bool boardKnown_ = false;
    std::vector<Entry> top_;
    std::optional<Entry> own_;
    std::string status_;
    std::map<std::string, int64_t> sent_;
};

}  // namespace rundown
