// HTTP GET (and POST) against loopback servers the test runs itself (these machines are
// offline): refused, accepted and never answered, answered, and a server with
// a certificate nobody vouches for; the frame loop keeps running while a
// request waits, and quitting or leaving the scene ends it at once.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "platform/app.h"
#include "platform/http.h"
#include "support/mini_world.h"

extern char** environ;

using rdtest::MiniWorld;

namespace {

// Waits for one request in a timed routine, counting the frames that pass meanwhile.
class Fetcher : public rd::Behaviour {
public:
    std::string url;
    rd::HttpOptions options;
    std::string postBody;  // not empty: a POST of it
    std::optional<rd::HttpResponse> result;
    int framesWaiting = 0;
    static void describe(rd::Describe<Fetcher>&) {}

    rd::Routine fetch() {
        // Two statements: a conditional inside co_await starts both requests with gcc 12.
        rd::HttpRequest request =
            postBody.empty() ? rd::httpGet(url, options) : rd::httpPost(url, postBody, "application/json", options);
        rd::HttpResponse r = co_await request;
        result = r;
    }

protected:
    void update() override {
        if (!result) ++framesWaiting;
    }
};

class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

int portOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A socket on a free loopback port. Bound but not listening, the port refuses
// every connection for as long as the socket is held; listening, the kernel
// completes connections that nobody ever reads.
int loopbackSocket(bool listening) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    if (listening && listen(fd, 8) != 0) return -1;
    return fd;
}

// Answers each request with one canned response, a little at a time, from the
// frame loop of the test itself.
class TinyServer {
public:
    explicit TinyServer(std::string response) : listener_(loopbackSocket(true)), response_(std::move(response)) {}
    int port() const { return portOf(listener_.fd()); }
    void pump() {
        if (client_ < 0) client_ = accept4(listener_.fd(), nullptr, nullptr, SOCK_NONBLOCK);
        if (client_ < 0) return;
        char buf[2048];
        ssize_t n;
        while ((n = recv(client_, buf, sizeof buf, 0)) > 0) request_.append(buf, size_t(n));
        // The whole request, its body (of Content-Length bytes) too.
        size_t head = request_.find("\r\n\r\n");
        size_t length = request_.find("Content-Length: ");
        size_t body = length == std::string::npos ? 0 : std::stoul(request_.substr(length + 16));
        if (head != std::string::npos && request_.size() >= head + 4 + body) {
            (void)!send(client_, response_.data(), response_.size(), MSG_NOSIGNAL);
            close(client_);
            client_ = -2;  // one request only
        }
    }
    ~TinyServer() {
        if (client_ >= 0) close(client_);
    }
    const std::string& request() const { return request_; }

private:
    Socket listener_;
    std::string response_, request_;
    int client_ = -1;
};

struct HttpTest : ::testing::Test {
    // Parentheses: braces would read the two scenes as one pair of iterators.
    HttpTest()
        : w({{"Main", R"({ "objects": [ { "name": "F", "components": [ { "type": "Fetcher" } ] } ] })"},
             {"Other", R"({ "objects": [] })"}}) {}
    MiniWorld w;
    Fetcher* f = nullptr;

    void SetUp() override {
        w.engine().registry().add<Fetcher>("Fetcher");
        rd::installHttp(w.engine(), rd::AppOptions{});
        ASSERT_TRUE(w.engine().loadSceneNow("Main"));
        f = w.engine().findObjectOfType<Fetcher>();
        ASSERT_NE(f, nullptr);
        w.step();  // past the fetcher's first frame, so its per-frame count runs
    }
    void TearDown() override { rd::removeHttp(w.engine()); }

    // Frames at a steady pace until the routine has its answer; gives up after
    // far longer than any request here is allowed to take.
    void runUntilAnswered(TinyServer* server = nullptr) {
        for (int i = 0; i < 3000 && !f->result; ++i) {
            if (server) server->pump();
            usleep(2000);
            w.step();
        }
    }
};

}  // namespace

TEST_F(HttpTest, EveryWayARequestEndsIsReportedToTheWaitingRoutine) {
    enum class Server { Refuses, NeverAnswers, Answers200, Answers404 };
    struct Case {
        const char* name;
        Server server;
        const char* scheme;
        bool ok;
        int status;
        const char* error;  // a fragment of the error, "" for none
    };
    const Case cases[] = {
        {"refused", Server::Refuses, "http", false, 0, "connect"},
        {"refused over TLS", Server::Refuses, "https", false, 0, "connect"},
        {"never answers", Server::NeverAnswers, "http", false, 0, "timed out"},
        {"never answers over TLS", Server::NeverAnswers, "https", false, 0, "time"},
        {"answers", Server::Answers200, "http", true, 200, ""},
        {"not found", Server::Answers404, "http", false, 404, "HTTP status 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Socket> sock;
        std::optional<TinyServer> server;
        int port = 0;
        if (c.server == Server::Refuses || c.server == Server::NeverAnswers) {
            sock.emplace(loopbackSocket(c.server == Server::NeverAnswers));
            ASSERT_GE(sock->fd(), 0);
            port = portOf(sock->fd());
        } else {
            server.emplace(c.server == Server::Answers200
                               ? "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello"
                               : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            port = server->port();
        }
        f->result.reset();
        f->framesWaiting = 0;
        f->url = std::string(c.scheme) + "://127.0.0.1:" + std::to_string(port) + "/";
        f->options.connectTimeout = 0.3;
        f->options.timeout = 0.4;
        f->startRoutine(f->fetch());
        runUntilAnswered(server ? &*server : nullptr);

        ASSERT_TRUE(f->result.has_value());
        EXPECT_EQ(f->result->ok, c.ok) << f->result->error;
        EXPECT_EQ(f->result->status, c.status);
        if (*c.error) {
            EXPECT_NE(f->result->error.find(c.error), std::string::npos) << f->result->error;
        } else {
            EXPECT_EQ(f->result->error, "");
        }
        if (c.server == Server::Answers200) {
            EXPECT_EQ(f->result->body, "hello");
        }
        // A request that waits out its 0.4 s never held up the frames meanwhile.
        if (c.server == Server::NeverAnswers) {
            EXPECT_GT(f->framesWaiting, 20);
        }
        EXPECT_EQ(rd::httpOpenRequests(), 0);
    }
}

TEST_F(HttpTest, APostSendsItsBodyAndHeadersAndReadsTheAnswer) {
    TinyServer server("HTTP/1.1 202 Accepted\r\nContent-Length: 13\r\nConnection: close\r\n\r\n{\"id\": \"abc\"}");
    f->url = "http://127.0.0.1:" + std::to_string(server.port()) + "/api/v1/runs";
    f->postBody = std::string(100000, 'r') + "{}";
    f->options.headers = {{"Rundown-Device", "0123"}};
    f->startRoutine(f->fetch());
    runUntilAnswered(&server);
    ASSERT_TRUE(f->result.has_value());
    EXPECT_TRUE(f->result->ok) << f->result->error;
    EXPECT_EQ(f->result->status, 202);
    EXPECT_EQ(f->result->body, "{\"id\": \"abc\"}");
    const std::string& req = server.request();
    EXPECT_EQ(req.rfind("POST /api/v1/runs HTTP/1.1\r\n", 0), 0u) << req.substr(0, 200);
    EXPECT_NE(req.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(req.find("\r\nRundown-Device: 0123\r\n"), std::string::npos);
    EXPECT_EQ(req.substr(req.size() - f->postBody.size()), f->postBody);
}

TEST_F(HttpTest, QuittingWithARequestOpenEndsItAtOnceAndClosesTheConnection) {
    Socket server(loopbackSocket(true));
    rd::HttpOptions slow;
    slow.timeout = 120;
    rd::HttpRequest request = rd::httpGet("http://127.0.0.1:" + std::to_string(portOf(server.fd())) + "/", slow);
    for (int i = 0; i < 10; ++i) {
        usleep(2000);
        w.step();
    }
    ASSERT_FALSE(request.done());
    EXPECT_EQ(rd::httpOpenRequests(), 1);

    w.engine().quit();
    // Ended by the quit itself, not by its two-minute timeout.
    EXPECT_TRUE(request.done());
    EXPECT_EQ(request.error(), "cancelled");
    EXPECT_EQ(rd::httpOpenRequests(), 0);

    // The server sees the request and then the connection closed, not left hanging.
    pollfd p{server.fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    Socket conn(accept(server.fd(), nullptr, nullptr));
    ASSERT_GE(conn.fd(), 0);
    std::string got;
    for (;;) {
        pollfd c{conn.fd(), POLLIN, 0};
        ASSERT_EQ(poll(&c, 1, 2000), 1) << "the connection stayed open";
        char buf[1024];
        ssize_t n = recv(conn.fd(), buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    EXPECT_EQ(got.rfind("GET / HTTP/1.1\r\n", 0), 0u) << got;
}

TEST_F(HttpTest, LeavingTheSceneEndsTheRequestsOfItsRoutines) {
    Socket server(loopbackSocket(true));
    f->url = "http://127.0.0.1:" + std::to_string(portOf(server.fd())) + "/";
    f->options.timeout = 120;
    f->startRoutine(f->fetch());
    w.step(3);
    EXPECT_EQ(rd::httpOpenRequests(), 1);
    ASSERT_TRUE(w.engine().loadSceneNow("Other"));
    EXPECT_EQ(rd::httpOpenRequests(), 0);
}

TEST_F(HttpTest, ACertificateNobodyVouchesForIsAnError) {
    const char* openssl = "/usr/bin/openssl";
    if (!std::filesystem::exists(openssl)) GTEST_SKIP() << "needs the openssl program for a test server";
    rdtest::TempDir dir;
    auto made = rdtest::runProgram(
        openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
                  "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir.file("key.pem"),
                  "-out", dir.file("cert.pem")});
    ASSERT_EQ(made.exitCode, 0) << made.output;

    int port;
    {
        Socket probe(loopbackSocket(false));
        port = portOf(probe.fd());
    }
    std::string accept = "127.0.0.1:" + std::to_string(port), cert = dir.file("cert.pem"), key = dir.file("key.pem");
    std::vector<std::string> args = {openssl, "s_server", "-quiet", "-www", "-accept",
                                     accept,  "-cert",    cert,     "-key", key};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, openssl, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Until the server listens.
    bool up = false;
    for (int i = 0; i < 250 && !up; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        if (!up) usleep(20000);
    }
    if (up) {
        f->url = "https://127.0.0.1:" + std::to_string(port) + "/";
        f->options.timeout = 5;
        f->startRoutine(f->fetch());
        runUntilAnswered();
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(up) << "the test server did not start";
    ASSERT_TRUE(f->result.has_value());
    EXPECT_FALSE(f->result->ok);
    EXPECT_NE(f->result->error.find("certificate"), std::string::npos) << f->result->error;
}

TEST(HttpWithoutThePart, ARequestEndsAtOnceWithAnError) {
    MiniWorld w{{{"Main", R"({ "objects": [] })"}}};
    rd::HttpRequest r = rd::httpGet("https://127.0.0.1:1/");
    EXPECT_TRUE(r.done());
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
}

TEST(ConnectivitySetting, TheProjectNamesAnHttpsPage) {
    rd::EngineConfig cfg;
    cfg.assetsDir = std::string(RUNDOWN_SOURCE_DIR) + "/assets";
    rd::Engine engine(cfg);
    std::vector<std::string> errors;
    ASSERT_TRUE(engine.loadProject(errors)) << ::testing::PrintToString(errors);
    std::string url = engine.project().setting("connectivityUrl");
    EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
    EXPECT_GT(url.size(), std::string("https://").size());
}
