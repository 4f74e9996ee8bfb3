// What the scoreboard's tests start for themselves: a real PostgreSQL 15 in a
// temporary folder, on a port of its own (as the unprivileged user that
// Debian's package makes, when the tests run as root, since PostgreSQL
// refuses to run as root), and rundown-server processes on loopback.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace rdtest {

class PostgresCluster {
public:
    // initdb and start; running() says whether it came up, why() why not.
    PostgresCluster();
    // Stopped (its own postmaster, by the pid it wrote) and its folder removed.
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    bool running() const { return running_; }
    const std::string& why() const { return why_; }
    // A URL for a database of the cluster (made by createDatabase).
    std::string url(const std::string& database = "postgres") const;
    // A fresh empty database; false with why() when it cannot be made.
    bool createDatabase(const std::string& name);
    // Stops at once (as a crash or a restart does) and starts again.
    bool stop();
    bool start();

private:
    // The command as the cluster's owner.
    RunResult asOwner(const std::vector<std::string>& command);

    std::string dir_;
    int port_ = 0;
    bool asRoot_ = false;
    bool running_ = false;
    std::string why_;
};

// A rundown-server on 127.0.0.1 and a port it picked.
class ServerProcess {
public:
    ServerProcess(const std::string& dataDir, const std::vector<std::string>& extraArgs, int port = 0);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    // Whether it prints that it listens within 30 s.
    bool started() const { return port_ > 0; }
    int port() const { return port_; }
    std::string log() const;
    void kill() { process_->kill(); }
    // SIGTERM; its exit code, or -1 when it did not end within 10 s.
    int stop();

private:
    std::string out_, err_;
    std::unique_ptr<Background> process_;
    int port_ = 0;
};

// A port nothing listens on just now.
int freePort();

// The game played by its bot for `frames` frames and recorded; the recording's
// text and the distance the run reached, from the game's own --print-state.
struct BotRun {
    std::string recording;
    std::string kept;  // the kept run of the day, as the game sends it
    long long distance = -1;
    std::string error;
};
BotRun recordBotRun(const std::vector<std::string>& gameArgs, int frames);
// The game's arguments for today's daily run (`variant` changes the engine's
// seed, which the day's world does not follow).
std::vector<std::string> dailyGameArgs(int variant = 0);

// The distance a recording reaches when the game itself replays it (--replay
// --print-state); -1 when it does not replay.
long long replayDistance(const std::string& recording);

// A JSON body of a submission.
std::string submissionBody(const std::string& name, const std::string& device, const std::string& recording,
                           long long claimedDistance = -1);

}  // namespace rdtest
