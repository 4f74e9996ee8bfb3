// The store on PostgreSQL, through libpq: any number of server processes on
// any number of machines share one database. A verifier takes its job with a
// row lock that others skip (FOR UPDATE SKIP LOCKED) and holds it until the
// verdict is committed, so each run is verified once, and a taker that dies
// lets its job go with its connection. Every statement binds its values; a
// connection that broke (the database restarting) is made again on the next call.
#include <libpq-fe.h>

#include <initializer_list>
#include <mutex>
#include <string_view>
#include <vector>

#include "store.h"

namespace rundown::server {

namespace {

// Owns one PGresult and clears it once: copying is forbidden, and moving leaves the source with
// null, which PQclear ignores.
class Result {
public:
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }

    int rows() const { return PQntuples(r_); }
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col), size_t(PQgetlength(r_, row, col)));
    }
    // exec() asks for results in text format, so numbers arrive as decimal digits.
    int64_t integer(int row, int col) const { return std::stoll(text(row, col)); }

private:
    PGresult* r_;
};

// state holds the number of a RunState value, so renumbering that enum would change what stored
// rows mean. The key of entries allows one entry per device and day, which the upsert in
// verifyOne() relies on.
const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS runs (
  id TEXT PRIMARY KEY,
  device_hash TEXT NOT NULL,
  name TEXT NOT NULL,
  recording TEXT NOT NULL,
  submitted_ms BIGINT NOT NULL,
  state INTEGER NOT NULL DEFAULT 0,
  reason TEXT NOT NULL DEFAULT '',
  day INTEGER NOT NULL DEFAULT -1,
  distance BIGINT NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS jobs (
  seq BIGSERIAL PRIMARY KEY,
  run_id TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS entries (
  day INTEGER NOT NULL,
  device_hash TEXT NOT NULL,
  run_id TEXT NOT NULL,
  name TEXT NOT NULL,
  distance BIGINT NOT NULL,
  at_ms BIGINT NOT NULL,
  PRIMARY KEY (day, device_hash));
CREATE INDEX IF NOT EXISTS entries_rank ON entries (day, distance DESC, at_ms, run_id);
)sql";

// Counts the entries ranked before a given one, so its place is the count plus one. The order must
// match the ORDER BY in board(). For distance 500 at time 1000 with run id b, the entries 600, 500
// at 900, and 500 at 1000 with id a are ahead: three, so place 4.
const char* kAhead =
    "SELECT COUNT(*) FROM entries WHERE day = $1::int AND (distance > $2::bigint OR (distance = $2::bigint AND "
    "(at_ms < $3::bigint OR (at_ms = $3::bigint AND run_id < $4))))";

// One connection shared under mutex_: each Store call locks, calls connect(), then runs its
// statements through exec(). connect(), exec() and rollback() expect the lock to be held already.
class PostgresStore final : public Store {
public:
    explicit PostgresStore(std::string url) : url_(std::move(url)) {}
    ~PostgresStore() override { PQfinish(conn_); }

    void open() override {
        std::lock_guard<std::mutex> lock(mutex_);
        connect();
        // Two processes starting at once would race to create the same tables.
        exec("BEGIN");
        try {
            // The lock belongs to the transaction, so COMMIT or ROLLBACK releases it; a second
            // process waits here and then finds the tables made.
            exec("SELECT pg_advisory_xact_lock(7231942)");
            exec(kSchema);
            exec("COMMIT");
        } catch (const StoreError&) {
            rollback();
            throw;
        }
    }

    void addRun(const NewRun& run) override {
        std::lock_guard<std::mutex> lock(mutex_);
        connect();
        // One statement, so that the run and its job are committed together.
        exec(
            "WITH r AS (INSERT INTO runs (id, device_hash, name, recording, submitted_ms) "
            "VALUES ($1, $2, $3, $4, $5::bigint) RETURNING id) INSERT INTO jobs (run_id) SELECT id FROM r",
            {run.id, run.deviceHash, run.name, run.recording, std::to_string(run.submittedMs)});
    }

    // Takes the oldest job no other taker has locked, replays it and records the verdict in one
    // transaction. mutex_ stays held during verify(), because the transaction belongs to the
    // connection and a statement from another call would run inside it. False means no job was
    // free, though locked ones may remain.
    bool verifyOne(const std::string& /*worker*/, const VerifyFn& verify) override {
        std::lock_guard<std::mutex> lock(mutex_);
        connect();
        exec("BEGIN");
        try {
            Result r = exec(
                "SELECT j.run_id, r.recording FROM jobs j JOIN runs r ON r.id = j.run_id "
                "ORDER BY j.seq LIMIT 1 FOR UPDATE OF j SKIP LOCKED");
            if (r.rows() == 0) {
                exec("COMMIT");
                return false;
            }
            Job job{r.text(0, 0), r.text(0, 1)};
            Verdict v = verify(job);
            const std::string state = std::to_string(int(v.ranked ? RunState::Ranked : RunState::Refused));
            exec("UPDATE runs SET state = $1::int, reason = $2, day = $3::int, distance = $4::bigint WHERE id = $5",
                 {state, v.reason, std::to_string(v.day), std::to_string(v.distance), job.id});
            // A device's entry for the day changes only for a strictly longer distance: 500
            // against a stored 500 keeps the old row, 501 replaces it. Name, device and submission
            // time come from the runs row, not from the verdict.
            if (v.ranked)
                exec(
                    "INSERT INTO entries (day, device_hash, run_id, name, distance, at_ms) "
                    "SELECT $1::int, device_hash, id, name, $2::bigint, submitted_ms FROM runs WHERE id = $3 "
                    "ON CONFLICT (day, device_hash) DO UPDATE SET run_id = excluded.run_id, name = excluded.name, "
                    "distance = excluded.distance, at_ms = excluded.at_ms WHERE excluded.distance > entries.distance",
                    {std::to_string(v.day), std::to_string(v.distance), job.id});
            exec("DELETE FROM jobs WHERE run_id = $1", {job.id});
            exec("COMMIT");
            return true;
        } catch (...) {
            // verify() may throw anything, so everything is caught. Undoing the transaction
            // unlocks the job and leaves it in the queue for another try.
            rollback();
            throw;
        }
    }

    std::optional<RunStatus> status(const std::string& id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        connect();
        Result q = exec("SELECT state, reason, day, distance FROM runs WHERE id = $1", {id});
        if (q.rows() == 0) return std::nullopt;
        RunStatus s;
        s.id = id;
        s.state = RunState(q.integer(0, 0));
        s.reason = q.text(0, 1);
        s.day = int(q.integer(0, 2));
        s.distance = q.integer(0, 3);
        if (s.state == RunState::Ranked) {
            // A ranked run has no row here when another run of the device holds that day's entry;
            // place then keeps its default.
            Result e = exec("SELECT distance, at_ms FROM entries WHERE run_id = $1", {id});
            if (e.rows() > 0) {
                Result ahead = exec(kAhead, {std::to_string(s.day), e.text(0, 0), e.text(0, 1), id});
                s.place = int(ahead.integer(0, 0)) + 1;
            }
        }
        return s;
    }

    Board board(int day, const std::string& deviceHash, int limit) override {
        std::lock_guard<std::mutex> lock(mutex_);
        connect();
        Board b;
        b.day = day;
        const std::string d = std::to_string(day);
        Result top = exec(
            "SELECT name, distance, run_id FROM entries WHERE day = $1::int "
            "ORDER BY distance DESC, at_ms, run_id LIMIT $2::int",
            {d, std::to_string(limit)});
        for (int i = 0; i < top.rows(); ++i)
            b.top.push_back({i + 1, top.text(i, 0), top.integer(i, 1), top.text(i, 2)});
        b.entries = exec("SELECT COUNT(*) FROM entries WHERE day = $1::int", {d}).integer(0, 0);
        if (!deviceHash.empty()) {
            Result own =
                exec("SELECT name, distance, run_id, at_ms FROM entries WHERE day = $1::int AND device_hash = $2",
                     {d, deviceHash});
            if (own.rows() > 0) {
                BoardEntry e{0, own.text(0, 0), own.integer(0, 1), own.text(0, 2)};
                // The device's entry may lie below the limit, so its place is counted rather than
                // looked up in top.
                e.place = int(exec(kAhead, {d, own.text(0, 1), own.text(0, 3), e.runId}).integer(0, 0)) + 1;
                b.own = e;
            }
        }
        return b;
    }

    std::optional<std::string> recording(const std::string& id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        connect();
        Result q = exec("SELECT recording FROM runs WHERE id = $1 AND state = $2::int",
                        {id, std::to_string(int(RunState::Ranked))});
        if (q.rows() == 0) return std::nullopt;
        return q.text(0, 0);
    }

    int64_t pending() override {
        std::lock_guard<std::mutex> lock(mutex_);
        connect();
        // Jobs being verified count too, since their rows go only at commit.
        return exec("SELECT COUNT(*) FROM jobs").integer(0, 0);
    }

private:
    // A connection that is not (or no longer) good is made again: the
    // database may have restarted since the last call.
    void connect() {
        // PQstatus tells what libpq last saw and does not ask the server, so a connection lost
        // while idle shows up as a failed statement first, and the following call reconnects.
        if (conn_ && PQstatus(conn_) == CONNECTION_OK) return;
        if (conn_) PQreset(conn_);
        else conn_ = PQconnectdb(url_.c_str());
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
            while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
            throw StoreError("postgresql: cannot connect: " + why);
        }
        // Quieter logs: notices such as "relation already exists" are expected.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }

    // Runs SQL and returns its result, or throws StoreError with libpq's message. Parameters go as
    // text with their types left to the server, hence casts such as $1::int. The pointers in
    // values point into params, which lives until the call ends.
    Result exec(const char* sql, std::initializer_list<std::string> params = {}) {
        std::vector<const char*> values;
        std::vector<int> lengths;
        for (const std::string& p : params) {
            values.push_back(p.c_str());
            lengths.push_back(int(p.size()));
        }
        // PQexec accepts several statements in one string, which kSchema needs; PQexecParams takes
        // just one.
        PGresult* r =
            params.size() == 0 && std::string_view(sql).find('$') == std::string_view::npos
                ? PQexec(conn_, sql)
                : PQexecParams(conn_, sql, int(values.size()), nullptr, values.data(), lengths.data(), nullptr, 0);
        // A null result counts as PGRES_FATAL_ERROR, so it reaches the error branch, where the
        // message comes from the connection.
        ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
            PQclear(r);
            while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
            throw StoreError("postgresql: " + why);
        }
        return Result(r);
    }

    // Throws nothing, so the callers can rethrow the first error. On a broken connection nothing
    // is sent: the server ends the transaction when the session goes.
    void rollback() {
        if (conn_ && PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "ROLLBACK"));
    }

    std::string url_;
    PGconn* conn_ = nullptr;
    std::mutex mutex_;
};

}  // namespace

// Nothing is connected yet: open() makes the connection and the tables.
std::unique_ptr<Store> makePostgresStore(const std::string& url) { return std::make_unique<PostgresStore>(url); }

}  // namespace rundown::server
