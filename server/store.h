// Where the scoreboard keeps its runs: one small interface with two back
// ends, SQLite in a file for one machine and PostgreSQL for several server
// processes sharing the work. A run is stored (and so durable) before its
// submission is answered; verifying it is a job that any process may take and
// none does twice.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rundown::server {

// The database could not be reached or refused a statement. The server
// answers 503 and carries on; the verifier waits and tries again.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A run as submitted, already checked for its form (name, device, size).
struct NewRun {
    std::string id;          // drawn by the server, 16 hex digits
    std::string deviceHash;  // SHA-256 of the device id, never the id itself
    std::string name;
    std::string recording;
    int64_t submittedMs = 0;  // UTC
};

enum class RunState { Pending, Ranked, Refused };
const char* stateName(RunState s);

struct RunStatus {
    std::string id;
    RunState state = RunState::Pending;
    std::string reason;  // why it was refused, a word then a sentence
    int day = -1;        // days since 1970-01-01, once verified
    int64_t distance = 0;
    int place = 0;  // on its day's board, when it is the entry there
};

// What verifying found.
struct Verdict {
    bool ranked = false;
    std::string reason;  // refused: "word: why"
    int day = -1;
    int64_t distance = 0;
};

struct BoardEntry {
    int place = 0;
    std::string name;
    int64_t distance = 0;
    std::string runId;
};

struct Board {
    int day = 0;
    std::vector<BoardEntry> top;
    std::optional<BoardEntry> own;  // the caller's entry, with its place
    int64_t entries = 0;
};

// A job handed to the verifier: the run's id and recording.
struct Job {
    std::string id;
    std::string recording;
};
using VerifyFn = std::function<Verdict(const Job&)>;

class Store {
public:
    virtual ~Store() = default;
    // Creates the tables it needs when they are missing.
    virtual void open() = 0;
    // Stored for good (synced) when this returns.
    virtual void addRun(const NewRun& run) = 0;
    // Takes one waiting job, verifies it with `verify` and records the
    // verdict; false when no job was waiting. A job whose taker dies before it
    // records the verdict is taken again.
    virtual bool verifyOne(const std::string& worker, const VerifyFn& verify) = 0;
    virtual std::optional<RunStatus> status(const std::string& id) = 0;
    virtual Board board(int day, const std::string& deviceHash, int limit) = 0;
    // The recording of a run that is ranked (or was, before its player beat it).
    virtual std::optional<std::string> recording(const std::string& id) = 0;
    // Runs not yet verified, for the benchmark and the tests.
    virtual int64_t pending() = 0;
};

// "postgresql://..." or "postgres://...": PostgreSQL; anything else is a file
// path for SQLite.
std::unique_ptr<Store> openStore(const std::string& where);
std::unique_ptr<Store> makeSqliteStore(const std::string& path);
std::unique_ptr<Store> makePostgresStore(const std::string& url);

}  // namespace rundown::server
