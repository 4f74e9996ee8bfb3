// The scoreboard server on loopback, as players meet it: its processes
// started for the test on SQLite, or two of them sharing a PostgreSQL the test
// starts. Runs played by the game's bot are submitted and found ranked at the
// distance they reached; tampered copies rank by what their replay reaches or
// are refused, never by what they claim; broken submissions are refused with
// a reason; answered submissions survive a kill -9.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "scores/rules.h"
#include "support/scoreboard.h"
#include "support/temp_dir.h"

using nlohmann::json;

namespace {

enum class Backend { Sqlite, Postgres };

const std::string kDevice = "0123456789abcdef0123456789abcdef";
const std::string kOther = "fedcba9876543210fedcba9876543210";

class Scoreboard : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Postgres) {
            pg_ = std::make_unique<rdtest::PostgresCluster>();
            ASSERT_TRUE(pg_->running()) << pg_->why();
            ASSERT_TRUE(pg_->createDatabase("scores")) << pg_->why();
        }
    }
    // The server processes: one on SQLite, two sharing PostgreSQL; without
    // rate limits unless the arguments set them.
    void startServers(std::vector<std::string> args = {"--submit-limit", "0", "--rate-limit", "0"}) {
        servers_.clear();
        if (pg_) {
            args.push_back("--db");
            args.push_back(pg_->url("scores"));
        }
        const int count = pg_ ? 2 : 1;
        for (int i = 0; i < count; ++i) {
            servers_.push_back(std::make_unique<rdtest::ServerProcess>(dir_.path(), args));
            ASSERT_TRUE(servers_.back()->started()) << servers_.back()->log();
        }
    }
    // A client of one of the servers, taking turns.
    httplib::Client client(size_t which) {
        httplib::Client c("127.0.0.1", servers_[which % servers_.size()]->port());
        c.set_read_timeout(30, 0);
        return c;
    }
    json submit(const std::string& body, int expectStatus = 202, size_t which = 0) {
        auto c = client(which);
        auto res = c.Post("/api/v1/runs", body, "application/json");
        EXPECT_TRUE(res) << "no answer";
        if (!res) return json::object();
        EXPECT_EQ(res->status, expectStatus) << res->body;
        json j = json::parse(res->body, nullptr, false);
        return j.is_object() ? j : json::object();
    }
    // The run's status once it is no longer pending.
    json verdict(const std::string& id, size_t which = 0) {
        if (id.empty()) return json::object();
        for (int i = 0; i < 1200; ++i) {
            auto res = client(which).Get("/api/v1/runs/" + id);
            if (res && res->status == 200) {
                json j = json::parse(res->body, nullptr, false);
                if (j.value("status", "") != "pending") return j;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "run " << id << " still not verified";
        return json::object();
    }
    std::string logs() const {
        std::string all;
        for (const auto& s : servers_) all += s->log();
        return all;
    }

    rdtest::TempDir dir_;
    std::unique_ptr<rdtest::PostgresCluster> pg_;
    std::vector<std::unique_ptr<rdtest::ServerProcess>> servers_;
};

std::string recordingWith(const std::string& text, const std::string& line, const std::string& replacement) {
    size_t at = text.find(line);
    if (at == std::string::npos) return text;
    size_t end = text.find('\n', at);
    return text.substr(0, at) + replacement + text.substr(end);
}

// Today's daily run as the bot plays it for 40 s, recorded.
const rdtest::BotRun& botRun() {
    static const rdtest::BotRun run = rdtest::recordBotRun(rdtest::dailyGameArgs(), 2400);
    return run;
}

TEST_P(Scoreboard, RefusesBrokenSubmissionsAndNamesWhy) {
    ASSERT_TRUE(botRun().error.empty()) << botRun().error;
    startServers();
    const std::string& good = botRun().recording;
    // Refused at once, with a reason.
    struct Case {
        std::string body;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {rdtest::submissionBody("ab", kDevice, good), 400, "3 to 16"},
        {rdtest::submissionBody("abcdefghijklmnopq", kDevice, good), 400, "3 to 16"},
        {rdtest::submissionBody("<b>bold</b>", kDevice, good), 400, "3 to 16"},
        {rdtest::submissionBody(" Ana", kDevice, good), 400, "either end"},
        {rdtest::submissionBody("Ana", "0123456789ABCDEF0123456789ABCDEF", good), 400, "device id"},
        {rdtest::submissionBody("Ana", kDevice, ""), 400, "empty"},
        {"{\"name\": \"Ana\", \"device\": \"" + kDevice + "\"}", 400, "\"run\""},
        {"[1, 2", 400, "not a JSON object"},
        {rdtest::submissionBody("Ana", kDevice, std::string(rundown::scores::kMaxBodyBytes, 'x')), 413,
         "at most 256 KB"},
    };
    for (const Case& c : cases) {
        json j = submit(c.body, c.status);
        EXPECT_NE(j.value("error", "").find(c.says), std::string::npos) << c.body.substr(0, 80) << ": " << j.dump();
    }
    // Taken, then refused by the verifier, naming why.
    // After the run's own input: five presses a frame for ten seconds, and 65 in one frame.
    std::string events, burst;
    for (int f = 2401; f <= 3000; ++f)
        for (int k = 0; k < 5; ++k) events += "ev " + std::to_string(f) + " keydown 27 0 0 0\n";
    for (int k = 0; k < 65; ++k) burst += "ev 2401 keydown 27 0 0 0\n";
    const std::pair<std::string, std::string> runs[] = {
        {"not a recording", "unreadable"},
        {recordingWith(good, "version", "version 0.0.9"), "version"},
        {recordingWith(good, "end", "end 900000"), "too-long"},
        {recordingWith(recordingWith(good, "dt 1 ", "dt 1 1000000"), "end", "end 7201"), "too-long"},
        {recordingWith(good, "end", events + "end 3000"), "too-many-events"},
        {recordingWith(good, "end", burst + "end 2401"), "too-many-events"},
    };
    for (const auto& [run, reason] : runs) {
        json id = submit(rdtest::submissionBody("Ana", kDevice, run));
        json v = verdict(id.value("id", ""));
        EXPECT_EQ(v.value("status", ""), "refused") << reason;
        EXPECT_EQ(v.value("reason", "").rfind(reason + ":", 0), 0u) << v.dump();
    }
    auto c = client(0);
    auto missing = c.Get("/api/v1/runs/0000000000000000");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    auto notRanked = c.Get("/api/v1/runs/" +
                           submit(rdtest::submissionBody("Ana", kDevice, "x"))["id"].get<std::string>() + "/recording");
    ASSERT_TRUE(notRanked);
    EXPECT_EQ(notRanked->status, 404);
    auto badDay = c.Get("/api/v1/board/2027-02-30");
    ASSERT_TRUE(badDay);
    EXPECT_EQ(badDay->status, 400);
}

TEST_P(Scoreboard, LimitsTheRateOfEachAddress) {
    startServers({"--submit-limit", "6", "--rate-limit", "0"});
    int refused = 0;
    for (int i = 0; i < 10; ++i) {
        auto res = client(0).Post("/api/v1/runs", rdtest::submissionBody("Ana", kDevice, "x"), "application/json");
        ASSERT_TRUE(res);
        if (res->status == 429) ++refused;
        else EXPECT_EQ(res->status, 202);
    }
    EXPECT_GE(refused, 5) << "a burst of 3, then one every ten seconds";
    auto board = client(0).Get("/api/v1/board/today");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->status, 200) << "reading is limited apart from submitting";
}

// Under a load of submissions the server is killed at once; every submission
// it had answered is still there when it comes back, and gets its verdict.
TEST_P(Scoreboard, EveryAnsweredSubmissionSurvivesAKill9) {
    startServers();
    std::mutex mutex;
    std::vector<std::string> answered;
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t)
        clients.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", servers_[size_t(t) % servers_.size()]->port());
            c.set_read_timeout(5, 0);
            while (!stop) {
                auto res = c.Post("/api/v1/runs", rdtest::submissionBody("Ana", kDevice, "run " + std::to_string(t)),
                                  "application/json");
                if (!res) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                if (res->status != 202) continue;
                json j = json::parse(res->body, nullptr, false);
                std::lock_guard<std::mutex> lock(mutex);
                answered.push_back(j.value("id", ""));
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (auto& s : servers_) s->kill();
    stop = true;
    for (auto& c : clients) c.join();
    ASSERT_GT(answered.size(), 20u) << logs();

    startServers();
    std::set<std::string> ids(answered.begin(), answered.end());
    EXPECT_EQ(ids.size(), answered.size()) << "each id once";
    for (const std::string& id : answered) {
        auto res = client(0).Get("/api/v1/runs/" + id);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << "answered run " << id << " lost";
    }
    EXPECT_EQ(verdict(answered.back()).value("status", ""), "refused") << "and verified after the restart";
}

TEST_P(Scoreboard, ADailyRunPlayedByTheBotIsRankedAtTheDistanceItReached) {
    const rdtest::BotRun& run = botRun();
    ASSERT_TRUE(run.error.empty()) << run.error;
    ASSERT_GT(run.distance, 0);
    ASSERT_FALSE(run.kept.empty()) << "the day's run was kept";
    startServers({"--submit-limit", "0", "--rate-limit", "0", "--game-url", "http://127.0.0.1:8080/"});

    // The kept run, as the game sends it, and the session's own recording.
    json kept = submit(rdtest::submissionBody("Bot One", kDevice, run.kept, 999999));
    json session = submit(rdtest::submissionBody("Bot Two", kOther, run.recording), 202, 1);
    json v = verdict(kept.value("id", ""), 1);
    EXPECT_EQ(v.value("status", ""), "ranked") << v.dump() << logs();
    EXPECT_EQ(v.value("distance", -1LL), run.distance) << "the replay's distance, not the claim";
    json w = verdict(session.value("id", ""));
    EXPECT_EQ(w.value("status", ""), "ranked") << w.dump();
    EXPECT_EQ(w.value("distance", -1LL), run.distance);

    httplib::Client c = client(0);
    auto board = c.Get("/api/v1/board/today", {{"Rundown-Device", kOther}});
    ASSERT_TRUE(board);
    json b = json::parse(board->body);
    ASSERT_EQ(b["top"].size(), 2u) << b.dump();
    EXPECT_EQ(b["top"][0]["name"], "Bot One") << "the same distance reached earlier stands higher";
    EXPECT_EQ(b["top"][0]["distance"], run.distance);
    EXPECT_EQ(b["you"]["name"], "Bot Two");
    EXPECT_EQ(b["you"]["place"], 2);
    EXPECT_TRUE(c.Get("/api/v1/board/today")->body.find("\"you\":null") != std::string::npos);

    auto rec = c.Get("/api/v1/runs/" + kept["id"].get<std::string>() + "/recording");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->body, run.kept) << "the ranked run, to watch";

    auto page = c.Get("/");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("<td>Bot One</td><td>" + std::to_string(run.distance) + "</td>"), std::string::npos)
        << page->body;
    EXPECT_NE(page->body.find("href=\"http://127.0.0.1:8080/#watch="), std::string::npos) << page->body;
}

TEST_P(Scoreboard, TamperedCopiesRankByWhatTheirReplayReachesOrAreRefused) {
    const rdtest::BotRun& run = botRun();
    ASSERT_TRUE(run.error.empty()) << run.error;
    startServers();
    const std::string day = "int dailyDay ";
    const size_t at = run.kept.find(day);
    ASSERT_NE(at, std::string::npos);
    const int today = std::stoi(run.kept.substr(at + day.size()));
    const std::string date = run.kept.substr(run.kept.find("run daily ") + 10, 10);

    // Half the jumps gone: the run ends elsewhere, and the board says where.
    std::string fewerJumps;
    {
        std::istringstream in(run.recording);
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("ev ", 0) != 0 || (n++ / 2) % 2 == 0) fewerJumps += line + "\n";
    }
    const long long fewerJumpsReach = rdtest::replayDistance(fewerJumps);
    ASSERT_GE(fewerJumpsReach, 0);
    EXPECT_NE(fewerJumpsReach, run.distance) << "the tampered events change the run";
    // Yesterday's world with today's inputs: ranked on yesterday's board by its replay.
    const std::string yesterday = recordingWith(run.recording, day, day + std::to_string(today - 1));
    const long long yesterdayReach = rdtest::replayDistance(yesterday);

    struct Case {
        const char* what;
        std::string recording;
        long long claim;
        std::string status;  // "ranked" or the refusal's word
        long long distance;  // when ranked
    };
    const Case cases[] = {
        {"a claimed distance in the body", run.recording, 99999, "ranked", run.distance},
        {"a claimed distance in the kept run", recordingWith(run.kept, "run daily", "run daily " + date + " 99999"), -1,
         "ranked", run.distance},
        {"events taken out", fewerJumps, run.distance, "ranked", fewerJumpsReach},
        {"another day's world", yesterday, -1, "ranked", yesterdayReach},
        {"a kept run's day changed under its claim", recordingWith(run.kept, day, day + std::to_string(today - 1)), -1,
         "seed", 0},
        {"another version", recordingWith(run.kept, "version", "version 0.0.1"), -1, "version", 0},
        {"no daily run", recordingWith(run.recording, "int dailyRun", "int dailyRun 0"), -1, "not-daily", 0},
        {"a day to come", recordingWith(run.recording, day, day + std::to_string(today + 1)), -1, "day", 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        char device[33];
        std::snprintf(device, sizeof device, "%032zx", i + 1);
        json id = submit(rdtest::submissionBody("Cheat", device, c.recording, c.claim), 202, i);
        json v = verdict(id.value("id", ""), i);
        if (c.status == "ranked") {
            EXPECT_EQ(v.value("status", ""), "ranked") << v.dump();
            EXPECT_EQ(v.value("distance", -1LL), c.distance) << v.dump();
        } else {
            EXPECT_EQ(v.value("status", ""), "refused") << v.dump();
            EXPECT_EQ(v.value("reason", "").rfind(c.status + ":", 0), 0u) << v.dump();
        }
    }
}

// PostgreSQL restarting under a server: submissions get 503 while it is
// away, the server neither crashes nor stops, and once the database is back
// it takes runs again and verifies those it had answered.
TEST(ScoreboardOnPostgres, TheDatabaseRestartingGivesErrorsForAMomentAndTheServerCarriesOn) {
    const rdtest::BotRun& run = botRun();
    ASSERT_TRUE(run.error.empty()) << run.error;
    rdtest::PostgresCluster pg;
    ASSERT_TRUE(pg.running()) << pg.why();
    rdtest::TempDir dir;
    rdtest::ServerProcess server(dir.path(), {"--submit-limit", "0", "--rate-limit", "0", "--db", pg.url()});
    ASSERT_TRUE(server.started()) << server.log();
    httplib::Client c("127.0.0.1", server.port());
    c.set_read_timeout(30, 0);
    auto post = [&](const std::string& device) {
        auto res = c.Post("/api/v1/runs", rdtest::submissionBody("Ana", device, run.recording), "application/json");
        return res ? res->status : 0;
    };
    ASSERT_EQ(post(kDevice), 202);
    ASSERT_TRUE(pg.stop());
    EXPECT_EQ(post(kOther), 503);
    auto board = c.Get("/api/v1/board/today");
    ASSERT_TRUE(board) << "the server still answers";
    EXPECT_EQ(board->status, 503);
    ASSERT_TRUE(pg.start()) << pg.why();
    EXPECT_EQ(post(kOther), 202);
    bool both = false;
    for (int i = 0; i < 600 && !both; ++i) {
        auto b = c.Get("/api/v1/board/today");
        both = b && b->status == 200 && json::parse(b->body, nullptr, false).value("entries", 0) == 2;
        if (!both) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(both) << server.log();
    EXPECT_EQ(server.stop(), 0) << "a clean stop after it all";
}

INSTANTIATE_TEST_SUITE_P(Backends, Scoreboard, testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const testing::TestParamInfo<Backend>& i) {
                             return i.param == Backend::Sqlite ? "Sqlite" : "TwoServersOnPostgres";
                         });

}  // namespace
