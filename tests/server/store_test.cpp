// The scoreboard's store on both of its back ends, SQLite in a file and a real
// PostgreSQL started for the test: ranking, one entry per device, jobs taken
// once by several takers, and a database that goes away and comes back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "service.h"
#include "store.h"
#include "support/scoreboard.h"
#include "support/temp_dir.h"

using namespace rundown::server;

namespace {

enum class Backend { Sqlite, Postgres };

class ScoreStore : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Sqlite) {
            where_ = dir_.file("scores.sqlite");
            return;
        }
        pg_ = std::make_unique<rdtest::PostgresCluster>();
        ASSERT_TRUE(pg_->running()) << pg_->why();
        ASSERT_TRUE(pg_->createDatabase("scores")) << pg_->why();
        where_ = pg_->url("scores");
    }
    std::unique_ptr<Store> open() { return openStore(where_); }

    static NewRun run(const std::string& id, const std::string& device, const std::string& name, int64_t at) {
        return NewRun{id, Service::deviceHash(device), name, "recording of " + id, at};
    }
    // Verifies every waiting job with the verdicts given by run id.
    static void verifyAll(Store& store, const std::map<std::string, Verdict>& verdicts) {
        while (store.verifyOne("test", [&](const Job& job) { return verdicts.at(job.id); })) {
        }
    }
    static Verdict ranked(int day, int64_t distance) { return Verdict{true, "", day, distance}; }

    rdtest::TempDir dir_;
    std::unique_ptr<rdtest::PostgresCluster> pg_;
    std::string where_;
};

const std::string kA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", kB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
                  kC = "cccccccccccccccccccccccccccccccc";

TEST_P(ScoreStore, RanksOneEntryPerDeviceThatOnlyItsOwnBetterRunReplaces) {
    auto store = open();
    const int day = 20000;
    store->addRun(run("00000000000000a1", kA, "Ana", 1000));
    store->addRun(run("00000000000000b1", kB, "Bo b", 1001));
    store->addRun(run("00000000000000c1", kC, "Cy-3", 1002));
    store->addRun(run("00000000000000c2", kC, "Cy-3", 1003));
    EXPECT_EQ(store->pending(), 4);
    EXPECT_EQ(store->status("00000000000000a1")->state, RunState::Pending);
    EXPECT_FALSE(store->recording("00000000000000a1")) << "a run is watched only once it is ranked";
    verifyAll(*store, {{"00000000000000a1", ranked(day, 500)},
                       {"00000000000000b1", ranked(day, 500)},  // a tie: the earlier run stands higher
                       {"00000000000000c1", ranked(day, 900)},
                       {"00000000000000c2", Verdict{false, "seed: the run's seed is not its day's", -1, 0}}});
    EXPECT_EQ(store->pending(), 0);

    Board b = store->board(day, Service::deviceHash(kB), 100);
    ASSERT_EQ(b.top.size(), 3u);
    EXPECT_EQ(b.entries, 3);
    EXPECT_EQ(b.top[0].name, "Cy-3");
    EXPECT_EQ(b.top[1].name, "Ana");
    EXPECT_EQ(b.top[2].name, "Bo b");
    ASSERT_TRUE(b.own);
    EXPECT_EQ(b.own->place, 3);
    EXPECT_EQ(b.own->distance, 500);
    EXPECT_EQ(store->board(day, {}, 2).top.size(), 2u);
    EXPECT_TRUE(store->board(day + 1, Service::deviceHash(kA), 100).top.empty());

    std::optional<RunStatus> refused = store->status("00000000000000c2");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->state, RunState::Refused);
    EXPECT_EQ(refused->reason, "seed: the run's seed is not its day's");
    EXPECT_FALSE(store->recording("00000000000000c2"));
    EXPECT_EQ(store->recording("00000000000000c1").value_or(""), "recording of 00000000000000c1");
    EXPECT_EQ(store->status("00000000000000c1")->place, 1);
    EXPECT_FALSE(store->status("0000000000000404"));

    // A worse run of Ana's leaves her entry; a better one replaces it, and
    // Bo's entry, with the same name as hers now, stays his.
    store->addRun(run("00000000000000a2", kA, "Ana", 2000));
    store->addRun(run("00000000000000a3", kA, "Bo b", 2001));
    verifyAll(*store, {{"00000000000000a2", ranked(day, 100)}, {"00000000000000a3", ranked(day, 1000)}});
    b = store->board(day, Service::deviceHash(kA), 100);
    ASSERT_EQ(b.top.size(), 3u);
    EXPECT_EQ(b.top[0].runId, "00000000000000a3");
    EXPECT_EQ(b.top[2].runId, "00000000000000b1");
    EXPECT_EQ(b.own->place, 1);
    EXPECT_EQ(store->status("00000000000000a2")->place, 0) << "ranked, but not the entry on the board";
}

TEST_P(ScoreStore, EachJobIsVerifiedOnceWhenTwoTakersShareTheDatabase) {
    auto first = open(), second = open();
    const int runs = 40;
    for (int i = 0; i < runs; ++i) {
        char id[17];
        std::snprintf(id, sizeof id, "%016x", i);
        first->addRun(run(id, kA, "Ana", 1000 + i));
    }
    std::mutex mutex;
    std::map<std::string, int> verified;
    auto take = [&](Store& store) {
        while (store.verifyOne("taker", [&](const Job& job) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::lock_guard<std::mutex> lock(mutex);
            ++verified[job.id];
            return ranked(20000, 10);
        })) {
        }
    };
    std::thread a([&] { take(*first); }), b([&] { take(*second); });
    a.join();
    b.join();
    EXPECT_EQ(int(verified.size()), runs);
    for (const auto& [id, times] : verified) EXPECT_EQ(times, 1) << id;
    EXPECT_EQ(first->pending(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoreStore, testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const testing::TestParamInfo<Backend>& i) {
                             return i.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

// The database going away mid-load gives errors for a moment, and the same
// store carries on once it is back.
TEST(ScoreStorePostgres, RestartGivesErrorsThenTheStoreCarriesOn) {
    rdtest::PostgresCluster pg;
    ASSERT_TRUE(pg.running()) << pg.why();
    auto store = openStore(pg.url());
    store->addRun(NewRun{"0000000000000001", Service::deviceHash(kA), "Ana", "r1", 1});
    ASSERT_TRUE(pg.stop());
    EXPECT_THROW(store->addRun(NewRun{"0000000000000002", Service::deviceHash(kA), "Ana", "r2", 2}), StoreError);
    EXPECT_THROW(store->verifyOne("t", [](const Job&) { return Verdict{}; }), StoreError);
    ASSERT_TRUE(pg.start()) << pg.why();
    store->addRun(NewRun{"0000000000000003", Service::deviceHash(kA), "Ana", "r3", 3});
    EXPECT_EQ(store->pending(), 2);
    EXPECT_TRUE(store->status("0000000000000001"));
    EXPECT_FALSE(store->status("0000000000000002")) << "a run refused with an error was not stored";
}

}  // namespace
