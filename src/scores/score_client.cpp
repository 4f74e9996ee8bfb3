/*
 * Sends kept runs to the score server, follows their verdicts and fetches the day's board. send()
 * only puts a name in a stored outbox and refreshBoard() only sets a flag; endOfFrame() does the
 * work, one request at a time, and hands each answer to sent(), checked() or boardRead(). An
 * accepted run leaves the outbox and is asked about by its id until the server decides, and a
 * ranked one causes the board to be read again.
 */
#include "scores/score_client.h"

#include <random>

#include "platform/app_options.h"
#include "platform/data.h"
#include "platform/log.h"
#include "platform/runs.h"
#include "platform/settings.h"
#include "platform/value.h"
#include "run/keys.h"
#include "scores/rules.h"

namespace rundown {

namespace {

// Null before install(), after uninstall() and during a replay, so callers of current() have to
// check it.
ScoreClient* gCurrent = nullptr;

// A failed send waits this long before the next try; a run's verdict is asked
// for this often while the server verifies it.
constexpr double kRetrySeconds = 30;
constexpr double kCheckSeconds = 2;
constexpr size_t kOutboxMax = 16;

std::string jsonText(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Splits at spaces and drops empty pieces, so an empty setting gives an empty list and not one
// empty name.
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < s.size()) {
        size_t end = s.find(' ', at);
        if (end == std::string::npos) end = s.size();
        if (end > at) out.push_back(s.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// A missing or wrongly typed member reads as empty text here and as 0 in whole(); readEntry() then
// refuses the entry if that was its name or place.
std::string text(const rd::Value* v) { return v && v->isString() ? v->text : std::string(); }
int64_t whole(const rd::Value* v) { return v && v->isNumber() ? int64_t(v->number) : 0; }

bool readEntry(const rd::Value* v, ScoreClient::Entry& e) {
    if (!v || !v->isObject()) return false;
    e.place = int(whole(v->member("place")));
    e.name = text(v->member("name"));
    e.distance = whole(v->member("distance"));
    // The server checks names; what shows here is checked again, as from any stranger.
    return scores::validName(e.name) && e.place > 0;
}

}  // namespace

std::string ScoreClient::ordinal(int n) {
    // 11 to 13 take TH whatever their last digit: 111 leaves 11 and gives 111TH, while 21 gives
    // 21ST.
    const int tens = n % 100, ones = n % 10;
    const char* suffix = (tens >= 11 && tens <= 13) ? "TH"
                         : ones == 1                ? "ST"
                         : ones == 2                ? "ND"
                         : ones == 3                ? "RD"
                                                    : "TH";
    return std::to_string(n) + suffix;
}

ScoreClient* ScoreClient::current() { return gCurrent; }

void ScoreClient::install(rd::Engine& engine, const rd::AppOptions& options) {
    // Comes before the replay check, so that a client installed earlier is gone in a replay too.
    uninstall(engine);
    // A replay plays a run again: it sends nothing anywhere.
    if (!options.replay.empty()) return;
    gCurrent = new ScoreClient(engine);
    engine.addSystem(gCurrent);
}

void ScoreClient::uninstall(rd::Engine& engine) {
    if (!gCurrent) return;
    // Taken out of the engine before the delete, so that the engine holds no pointer to a dead
    // system.
    engine.removeSystem(gCurrent);
    delete gCurrent;
    gCurrent = nullptr;
}

std::string ScoreClient::address() {
    std::string a;
    if (rd::Settings::hasKey(keys::kScoreServer)) a = rd::Settings::getString(keys::kScoreServer);
    else if (gCurrent) a = gCurrent->engine_.project().setting(keys::kScoreServer);
    while (!a.empty() && a.back() == '/') a.pop_back();
    if (a.rfind("http://", 0) != 0 && a.rfind("https://", 0) != 0) return {};
    return a;
}

std::string ScoreClient::playerName() {
    // Checked on reading as well, so a stored name that breaks the rules counts as no name and the
    // player is asked again.
    std::string name = rd::Settings::getString(keys::kPlayerName);
    return scores::validName(name) ? name : std::string();
}

bool ScoreClient::setPlayerName(const std::string& name) {
    if (!scores::validName(name)) return false;
    rd::Settings::setString(keys::kPlayerName, name);
    rd::Settings::save();
    return true;
}

std::string ScoreClient::deviceId() {
    std::string id = rd::Settings::getString(keys::kScoreDevice);
    if (scores::validDeviceId(id)) return id;
    std::random_device source;
    static const char* hex = "0123456789abcdef";
    id.clear();
    // Four draws give eight hex digits each, lowest four bits first: 0x12345678 adds 87654321.
    for (size_t i = 0; i < scores::kDeviceIdChars; i += 8) {
        unsigned v = source();
        for (int k = 0; k < 8; ++k) id += hex[(v >> (4 * k)) & 15];
    }
    // Saved at once, so that the next call and the next start give the same id.
    rd::Settings::setString(keys::kScoreDevice, id);
    rd::Settings::save();
    return id;
}

// One setting holds the whole outbox, oldest first, its names parted by spaces.
std::vector<std::string> ScoreClient::outbox() const { return words(rd::Settings::getString(keys::kScoreOutbox)); }

void ScoreClient::setOutbox(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : " ") + n;
    rd::Settings::setString(keys::kScoreOutbox, joined);
    rd::Settings::save();
}

bool ScoreClient::sentAt(const std::string& keptRun, int64_t distance) const {
    auto it = sent_.find(keptRun);
    return it != sent_.end() && it->second == distance;
}

void ScoreClient::send(const std::string& keptRun, int64_t distance) {
    // A space would split the name in two when the outbox is read back.
    if (keptRun.empty() || keptRun.find(' ') != std::string::npos) return;
    // Noted before the search below, so a run already waiting still records the distance it was
    // last sent at.
    sent_[keptRun] = distance;
    std::vector<std::string> names = outbox();
    for (const std::string& n : names)
        if (n == keptRun) return;
    names.push_back(keptRun);
    // A phone offline for weeks keeps the latest runs only.
    if (names.size() > kOutboxMax) names.erase(names.begin());
    setOutbox(names);
    // Ends the wait an earlier failure set, so the outbox is tried at the next chance.
    retryAt_ = 0;
    status_ = "SENDING";
}

bool ScoreClient::queued(const std::string& keptRun) const {
    if (sending_ == keptRun) return true;
    for (const std::string& n : outbox())
        if (n == keptRun) return true;
    return false;
}

void ScoreClient::refreshBoard() { boardWanted_ = true; }

// Microseconds to seconds; retryAt_ and checkAt_ are times on this clock.
double ScoreClient::now() const { return double(engine_.unscaledTimeUs()) * 1e-6; }

void ScoreClient::endOfFrame() {
    // A run watched again is played on its own store: nothing of it is sent.
    if (!enabled() || rd::Runs::watching()) return;
    if (doing_ != Doing::Nothing) {
        if (!request_.done()) return;
        const rd::HttpResponse r = request_.response();
        const Doing was = doing_;
        // Free again before the answer is handled; the next request starts on a later frame.
        doing_ = Doing::Nothing;
        if (was == Doing::Sending) sent(r);
        else if (was == Doing::Checking) checked(r);
        else boardRead(r);
        return;
    }
    // Waiting runs go before verdicts, and verdicts before the board. Without a valid player name
    // the outbox waits, but the other two go on.
    if (!outbox().empty() && now() >= retryAt_ && !playerName().empty()) return startSending();
    if (!runId_.empty() && now() >= checkAt_) {
        doing_ = Doing::Checking;
        request_ = rd::httpGet(address() + "/api/v1/runs/" + runId_);
        return;
    }
    if (boardWanted_) {
        // Cleared as the request starts, so a wish made while it is under way leads to another
        // read.
        boardWanted_ = false;
        rd::HttpOptions o;
        o.headers = {{"Rundown-Device", deviceId()}};
        doing_ = Doing::Reading;
        request_ = rd::httpGet(address() + "/api/v1/board/today", o);
    }
}

void ScoreClient::startSending() {
    std::vector<std::string> names = outbox();
    // The name stays in the outbox until sent() has an answer, so quitting in the middle of a send
    // does not lose the run.
    sending_ = names.front();
    std::string run = rd::Runs::keptText(sending_);
    // 1024 bytes of the body's limit are left for what surrounds the run, which makes 261120 the
    // most it may hold.
    if (run.empty() || run.size() > scores::kMaxBodyBytes - 1024) {
        // Gone (the days it was kept for are over) or unreadable: nothing to send.
        names.erase(names.begin());
        setOutbox(names);
        // No request was started, so the next frame goes on to the next name.
        sending_.clear();
        return;
    }
    std::string body = "{\"name\": " + jsonText(playerName()) + ", \"device\": " + jsonText(deviceId()) +
                       ", \"run\": " + jsonText(run) + "}";
    doing_ = Doing::Sending;
    request_ = rd::httpPost(address() + "/api/v1/runs", std::move(body), "application/json");
}

void ScoreClient::sent(const rd::HttpResponse& r) {
    const std::string name = sending_;
    sending_.clear();
    // No answer, or the server busy or away: the run waits in the outbox.
    if (r.status == 0 || r.status == 429 || r.status >= 500) {
        retryAt_ = now() + kRetrySeconds;
        status_ = "WAITING FOR THE NETWORK";
        rd::Log::line("Scoreboard: " + name + " waits to be sent (" + r.error + ")");
        return;
    }
    // Read afresh and searched by name, as send() may have added a run or dropped the oldest
    // during the request.
    std::vector<std::string> names = outbox();
    for (auto it = names.begin(); it != names.end(); ++it)
        if (*it == name) {
            names.erase(it);
            break;
        }
    setOutbox(names);
    rd::Value v;
    std::string why;
    // Only a 202 with a JSON object counts as accepted; the id in it is what the verdict is asked
    // by.
    if (r.status == 202 && rd::data::parseJson(r.body, v, why) && v.isObject()) {
        runId_ = text(v.member("id"));
        checkAt_ = now() + kCheckSeconds;
        status_ = "SENT: BEING CHECKED";
        return;
    }
    status_ = "THE BOARD REFUSED THE RUN";
    rd::Log::line("Scoreboard: " + name + " refused, status " + std::to_string(r.status));
}

void ScoreClient::checked(const rd::HttpResponse& r) {
    rd::Value v;
    std::string why;
    if (!r.ok || !rd::data::parseJson(r.body, v, why) || !v.isObject()) {
        // A failed or unreadable answer keeps the id and asks again after the longer wait, 30
        // seconds and not 2.
        checkAt_ = now() + kRetrySeconds;
        return;
    }
    const std::string state = text(v.member("status"));
    if (state == "pending") {
        checkAt_ = now() + kCheckSeconds;
        return;
    }
    // Any state but pending is final, so the asking ends here.
    runId_.clear();
    if (state == "ranked") {
        int place = int(whole(v.member("place")));
        // Without a place above 0 the run was ranked but did not replace the player's better one.
        status_ = place > 0 ? "RANKED " + ordinal(place) + " TODAY" : "RANKED: YOUR BEST STANDS";
        boardWanted_ = true;
    } else {
        std::string reason = text(v.member("reason"));
        // Shows the reason up to its first colon, or all of it when it has none: "a: b" shows as
        // "a".
        status_ = "NOT RANKED: " + reason.substr(0, reason.find(':'));
    }
}

void ScoreClient::boardRead(const rd::HttpResponse& r) {
    rd::Value v;
    std::string why;
    // A failed read leaves the last good board showing.
    if (!r.ok || !rd::data::parseJson(r.body, v, why) || !v.isObject()) return;
    // Entries that readEntry() refuses are skipped without using up one of the ten places.
    top_.clear();
    if (const rd::Value* top = v.member("top"); top && top->isArray())
        for (const rd::Value& item : top->items) {
            Entry e;
            if (top_.size() < 10 && readEntry(&item, e)) top_.push_back(e);
        }
    Entry own;
    // Emptied first, so an answer without a valid entry of the player's own clears the place shown
    // before.
    own_.reset();
    if (readEntry(v.member("you"), own)) own_ = own;
    boardKnown_ = true;
}

}  // namespace rundown
