// The store on SQLite: one file in the server's data folder, written ahead in
// its log and synced in full at every commit, so that an answered submission
// survives a kill or a power cut. Each Store holds its own connection; jobs
// are leased for a while rather than locked, since SQLite has one writer at a
// time and a replay must not hold the others up.
#include <sqlite3.h>

#include <chrono>
#include <mutex>

#include "store.h"

namespace rundown::server {

namespace {

// A job whose taker has not recorded a verdict by then is taken again.
constexpr int64_t kLeaseMs = 120000;

// Wall-clock time, because lease ends are stored in the file and compared by other processes and
// after restarts.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Owns one prepared statement and finalizes it at the end of its scope. bind() numbers parameters
// from 1, integer() and text() number columns from 0, and a column may be read only after step()
// returned true. Used as a temporary in a chain, it is finalized at the semicolon.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) fail();
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, const std::string& s) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string need not live until
        // step().
        check(sqlite3_bind_text(st_, i, s.data(), int(s.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int i, int64_t v) {
        check(sqlite3_bind_int64(st_, i, v));
        return *this;
    }
    // True while there is a row to read.
    bool step() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail();
        return false;
    }
    void run() {
        while (step()) {
        }
    }
    int64_t integer(int col) { return sqlite3_column_int64(st_, col); }
    std::string text(int col) {
        // sqlite3_column_text comes before sqlite3_column_bytes, since it may convert the value
        // and so change its length. NULL reads as an empty string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return p ? std::string(p, size_t(sqlite3_column_bytes(st_, col))) : std::string();
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) fail();
    }
    [[noreturn]] void fail() { throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_)); }
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// Runs every statement in the string, where Statement would compile only the first; kSchema needs
// that. The error text is SQLite's allocation, so it is copied before it is freed.
void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string why = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw StoreError("sqlite: " + why);
    }
}

// BEGIN IMMEDIATE ... COMMIT, rolled back when left by an exception.
class Transaction {
public:
    // IMMEDIATE takes the write lock at the start, so what the transaction reads cannot be changed
    // by another writer before it writes. If BEGIN fails the constructor throws and no destructor
    // runs, so nothing is rolled back.
    explicit Transaction(sqlite3* db) : db_(db) { exec(db, "BEGIN IMMEDIATE"); }
    ~Transaction() {
        // An early return without commit() also ends here. Errors are ignored, because throwing
        // while another exception unwinds would end the program.
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        exec(db_, "COMMIT");
        // Set only after COMMIT succeeded, so a failed one is still rolled back.
        done_ = true;
    }

private:
    sqlite3* db_;
    bool done_ = false;
};

// taken_until_ms starts at 0, which is before any current time, so a new job is free at once. IF
// NOT EXISTS leaves an existing table as it is, so a column added here would not reach a database
// already made.
const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS runs (
  id TEXT PRIMARY KEY,
  device_hash TEXT NOT NULL,
  name TEXT NOT NULL,
  recording TEXT NOT NULL,
  submitted_ms INTEGER NOT NULL,
  state INTEGER NOT NULL DEFAULT 0,
  reason TEXT NOT NULL DEFAULT '',
  day INTEGER NOT NULL DEFAULT -1,
  distance INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS jobs (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  run_id TEXT NOT NULL UNIQUE,
  taken_by TEXT NOT NULL DEFAULT '',
  taken_until_ms INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS entries (
  day INTEGER NOT NULL,
  device_hash TEXT NOT NULL,
  run_id TEXT NOT NULL,
  name TEXT NOT NULL,
  distance INTEGER NOT NULL,
  at_ms INTEGER NOT NULL,
  PRIMARY KEY (day, device_hash));
CREATE INDEX IF NOT EXISTS entries_rank ON entries (day, distance DESC, at_ms, run_id);
)sql";

// Entries ahead of one: a longer distance, or the same one reached earlier.
const char* kAhead =
    "SELECT COUNT(*) FROM entries WHERE day = ?1 AND (distance > ?2 OR (distance = ?2 AND "
    "(at_ms < ?3 OR (at_ms = ?3 AND run_id < ?4))))";

// mutex_ guards the connection for the calls after open(), which takes no lock and must finish
// before them. verifyOne() lets it go during the replay, and record() expects it held, within a
// transaction.
class SqliteStore final : public Store {
public:
    explicit SqliteStore(std::string path) : path_(std::move(path)) {}
    ~SqliteStore() override { sqlite3_close(db_); }

    void open() override {
        if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            throw StoreError("sqlite: cannot open " + path_ + ": " + why);
        }
        sqlite3_busy_timeout(db_, 10000);
        exec(db_, "PRAGMA journal_mode=WAL");
        exec(db_, "PRAGMA synchronous=FULL");
        exec(db_, "PRAGMA foreign_keys=ON");
        exec(db_, kSchema);
    }

    void addRun(const NewRun& run) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Transaction tx(db_);
        Statement(db_, "INSERT INTO runs (id, device_hash, name, recording, submitted_ms) VALUES (?1, ?2, ?3, ?4, ?5)")
            .bind(1, run.id)
            .bind(2, run.deviceHash)
            .bind(3, run.name)
            .bind(4, run.recording)
            .bind(5, run.submittedMs)
            .run();
        Statement(db_, "INSERT INTO jobs (run_id) VALUES (?1)").bind(1, run.id).run();
        tx.commit();
    }

    // Works in three steps: lease a job in a short transaction, replay it with the lock released,
    // then record the verdict if the lease is still ours. Takers working at the same time need
    // different worker names, since the name is what proves the lease. If verify() throws, the job
    // stays leased and is free again when the lease runs out. False means no job was free.
    bool verifyOne(const std::string& worker, const VerifyFn& verify) override {
        std::unique_lock<std::mutex> lock(mutex_);
        Job job;
        {
            // The block ends take and rec before the replay, so no open read outlasts it.
            Transaction tx(db_);
            Statement take(db_, "SELECT run_id FROM jobs WHERE taken_until_ms < ?1 ORDER BY seq LIMIT 1");
            const int64_t now = nowMs();
            if (!take.bind(1, now).step()) return false;
            job.id = take.text(0);
            // With now at 1000000 the lease runs to 1120000, and others may take the job from
            // 1120001 on.
            Statement(db_, "UPDATE jobs SET taken_by = ?1, taken_until_ms = ?2 WHERE run_id = ?3")
                .bind(1, worker)
                .bind(2, now + kLeaseMs)
                .bind(3, job.id)
                .run();
            Statement rec(db_, "SELECT recording FROM runs WHERE id = ?1");
            if (rec.bind(1, job.id).step()) job.recording = rec.text(0);
            tx.commit();
        }
        lock.unlock();
        Verdict v = verify(job);
        lock.lock();
        Transaction tx(db_);
        // Another process may have taken the job once the lease ran out: the
        // one that holds it records the verdict.
        Statement mine(db_, "SELECT 1 FROM jobs WHERE run_id = ?1 AND taken_by = ?2");
        // Without a match the verdict is dropped and the transaction undone, but a job was worked
        // on, so the answer is true. An expired lease nobody took over still matches.
        if (!mine.bind(1, job.id).bind(2, worker).step()) return true;
        record(job.id, v);
        Statement(db_, "DELETE FROM jobs WHERE run_id = ?1").bind(1, job.id).run();
        tx.commit();
        return true;
    }

    std::optional<RunStatus> status(const std::string& id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Statement q(db_, "SELECT state, reason, day, distance FROM runs WHERE id = ?1");
        if (!q.bind(1, id).step()) return std::nullopt;
        RunStatus s;
        s.id = id;
        s.state = RunState(q.integer(0));
        s.reason = q.text(1);
        s.day = int(q.integer(2));
        s.distance = q.integer(3);
        if (s.state == RunState::Ranked) {
            Statement e(db_, "SELECT distance, at_ms FROM entries WHERE run_id = ?1");
            if (e.bind(1, id).step()) {
                Statement ahead(db_, kAhead);
                ahead.bind(1, int64_t(s.day)).bind(2, e.integer(0)).bind(3, e.integer(1)).bind(4, id).step();
                // COUNT(*) gives a row even with nothing ahead: 0 makes place 1.
                s.place = int(ahead.integer(0)) + 1;
            }
        }
        return s;
    }

    Board board(int day, const std::string& deviceHash, int limit) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Board b;
        b.day = day;
        Statement top(db_,
                      "SELECT name, distance, run_id FROM entries WHERE day = ?1 "
                      "ORDER BY distance DESC, at_ms, run_id LIMIT ?2");
        top.bind(1, int64_t(day)).bind(2, int64_t(limit));
        while (top.step()) b.top.push_back({int(b.top.size()) + 1, top.text(0), top.integer(1), top.text(2)});
        Statement count(db_, "SELECT COUNT(*) FROM entries WHERE day = ?1");
        count.bind(1, int64_t(day)).step();
        b.entries = count.integer(0);
        if (!deviceHash.empty()) {
            Statement own(db_, "SELECT name, distance, run_id, at_ms FROM entries WHERE day = ?1 AND device_hash = ?2");
            if (own.bind(1, int64_t(day)).bind(2, deviceHash).step()) {
                BoardEntry e{0, own.text(0), own.integer(1), own.text(2)};
                Statement ahead(db_, kAhead);
                ahead.bind(1, int64_t(day)).bind(2, e.distance).bind(3, own.integer(3)).bind(4, e.runId).step();
                // Counted, as the device's entry may lie below the limit of top.
                e.place = int(ahead.integer(0)) + 1;
                b.own = e;
            }
        }
        return b;
    }

    std::optional<std::string> recording(const std::string& id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Statement q(db_, "SELECT recording FROM runs WHERE id = ?1 AND state = ?2");
        if (!q.bind(1, id).bind(2, int64_t(RunState::Ranked)).step()) return std::nullopt;
        return q.text(0);
    }

    int64_t pending() override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Leased jobs count too: a row goes only once its verdict is recorded.
        Statement q(db_, "SELECT COUNT(*) FROM jobs");
        q.step();
        return q.integer(0);
    }

private:
    // The verdict on the run, and its day's entry for the device when it beats
    // the one there: a player replaces only their own entry.
    void record(const std::string& id, const Verdict& v) {
        Statement(db_, "UPDATE runs SET state = ?1, reason = ?2, day = ?3, distance = ?4 WHERE id = ?5")
            .bind(1, int64_t(v.ranked ? RunState::Ranked : RunState::Refused))
            .bind(2, v.reason)
            .bind(3, int64_t(v.day))
            .bind(4, v.distance)
            .bind(5, id)
            .run();
        if (!v.ranked) return;
        // Only a strictly longer distance replaces the entry, so on a tie the one already there
        // stays. The WHERE in the SELECT is also what lets SQLite tell ON CONFLICT from a join's
        // ON.
        Statement(db_,
                  "INSERT INTO entries (day, device_hash, run_id, name, distance, at_ms) "
                  "SELECT ?1, device_hash, id, name, ?2, submitted_ms FROM runs WHERE id = ?3 "
                  "ON CONFLICT (day, device_hash) DO UPDATE SET run_id = excluded.run_id, name = excluded.name, "
                  "distance = excluded.distance, at_ms = excluded.at_ms WHERE excluded.distance > entries.distance")
            .bind(1, int64_t(v.day))
            .bind(2, v.distance)
            .bind(3, id)
            .run();
    }

    std::string path_;
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Store> makeSqliteStore(const std::string& path) { return std::make_unique<SqliteStore>(path); }

}  // namespace rundown::server
