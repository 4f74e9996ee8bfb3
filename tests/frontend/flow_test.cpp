// The way through the scenes on the real data: launch, the start scene's
// loading screen and its wait after the load holds, the menu's best distance,
// where the loading scene goes by "enterexit", and a connectivity check that
// never holds anything up.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "frontend/scene_flow.h"
#include "platform/audio.h"
#include "platform/http.h"
#include "platform/ui.h"
#include "support/harness.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

// Nothing here may reach the network: the check asks a closed port of this machine.
constexpr const char* kClosedPort = "http://127.0.0.1:9/";

GameHarness::Options scene(const std::string& name, std::vector<std::pair<std::string, int>> settings = {}) {
    GameHarness::Options o;
    o.scene = name;
    o.settings = std::move(settings);
    return o;
}

double seconds(GameHarness& h) { return static_cast<double>(h.engine().timeUs()) / 1e6; }

// A port that takes connections and never answers: a check of it waits until its own time limit.
class SilentServer {
public:
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, 4) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
    }
    ~SilentServer() {
        if (fd_ >= 0) close(fd_);
    }
    const std::string& url() const { return url_; }

private:
    int fd_ = -1;
    std::string url_;
};

// Launches on the start scene with the check pointed at `url`; the frames
// until the menu's scene has replaced it, or -1.
int framesToTheMenu(GameHarness& h, const std::string& url) {
    h.settings().setString("connectivityUrl", url);
    return h.stepUntil([&] { return h.engine().sceneName() == "NewGame"; }, 600);
}

}  // namespace

TEST(Launch, LoadingScreenAtOnceAndTheMenuHalfASecondAfterTheLoadHolds) {
    GameHarness h;
    ASSERT_TRUE(h.loaded());
    h.settings().setString("connectivityUrl", kClosedPort);
    ASSERT_EQ(h.engine().sceneName(), "Start");
    rd::SceneObject* screen = h.find("Start Canvas/Logo Screen");
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->activeInHierarchy()) << "the loading screen is shown before the first frame";
    Start* start = h.behaviour<Start>();
    ASSERT_NE(start, nullptr);
    std::shared_ptr<rd::SceneLoad> load = start->pendingLoad();
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->sceneName(), "NewGame");

    rd::Audio::clearRequests();
    double heldAt = -1, menuAt = -1;
    for (int f = 0; f < 600 && menuAt < 0; ++f) {
        h.step();
        if (heldAt < 0 && load->progress() == rd::SceneLoad::kHeldProgress) heldAt = seconds(h);
        if (h.engine().sceneName() == "NewGame") menuAt = seconds(h);
        else EXPECT_TRUE(h.find("Start Canvas/Logo Screen")->activeInHierarchy()) << "frame " << f;
    }
    ASSERT_GE(heldAt, 0) << "the load never held at 0.9";
    ASSERT_GE(menuAt, 0) << "the menu never came";
    EXPECT_GE(menuAt - heldAt, 0.5 - 1e-6);
    EXPECT_LE(menuAt - heldAt, 0.5 + 3.0 / 60.0);
    EXPECT_TRUE(load->isDone());
    int logo = 0;
    for (const auto& r : rd::Audio::requests())
        if (r.kind == rd::AudioRequest::Kind::OneShot && r.clip == "sfx/logo") ++logo;
    EXPECT_EQ(logo, 1) << "the logo's sound, once, behind the loading screen";
    h.step();
    EXPECT_TRUE(h.find("Menu/Main")->activeInHierarchy());
}

TEST(Launch, MenuShowsTheStoredBestDistance) {
    struct Case {
        std::vector<std::pair<std::string, int>> settings;
        const char* shown;
    };
    for (const Case& c : {Case{{}, "0"}, Case{{{"highScore", 4321}}, "4321"}}) {
        SCOPED_TRACE(c.shown);
        GameHarness h(scene("NewGame", c.settings));
        h.find("Menu/Main/Best/Text")->get<rd::TextLabel>()->setText("stale");
        h.step();
        EXPECT_EQ(h.find("Menu/Main/Best/Text")->get<rd::TextLabel>()->text, c.shown);
    }
}

TEST(LoadingScene, GoesWhereEnterexitSaysHalfASecondIn) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> settings;
        const char* destination;  // "Shop": nowhere, the scene stays
    };
    const Case cases[] = {
        {"never written", {}, "GamePlay"},
        {"0", {{"enterexit", 0}}, "GamePlay"},
        {"1", {{"enterexit", 1}}, "NewGame"},
        {"7", {{"enterexit", 7}}, "Shop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness h(scene("Shop", c.settings));
        rd::SceneObject* host = h.engine().create("Loader");
        ASSERT_NE(h.engine().addComponent<LoadingScene>(host), nullptr);
        h.step(30);  // its first frame and 29 more: 0.483 s since its wait began
        EXPECT_EQ(h.engine().sceneName(), "Shop");
        h.step(2);
        EXPECT_EQ(h.engine().sceneName(), c.destination);
        h.step(120);
        EXPECT_EQ(h.engine().sceneName(), c.destination) << "it acts once";
    }
}

TEST(Connectivity, AnUnreachableAddressHoldsNothingUpAndShowsNoDialog) {
    int offFrames = 0;
    {
        GameHarness h;
        offFrames = framesToTheMenu(h, "");
        ASSERT_GT(offFrames, 0);
    }
    SilentServer silent;
    ASSERT_FALSE(silent.url().empty());
    struct Case {
        const char* name;
        std::string url;
        bool endsBeforeTheMenu;
    };
    for (const Case& c : {Case{"closed port", kClosedPort, true}, Case{"never answers", silent.url(), false}}) {
        SCOPED_TRACE(c.name);
        GameHarness h;
        h.settings().setString("connectivityUrl", c.url);
        h.step();
        ASSERT_NE(TestNetWorkConnect::current.get(), nullptr);
        EXPECT_EQ(TestNetWorkConnect::address(), c.url);
        EXPECT_EQ(rd::httpOpenRequests(), 1);
        TestNetWorkConnect* check = TestNetWorkConnect::current.get();
        check->checkNet = true;  // so that a failure has to be written down
        bool ended = false, okWhenEnded = true;
        int frames = 1 + h.stepUntil(
                             [&] {
                                 if (h.engine().sceneName() == "NewGame") return true;
                                 if (!ended && rd::httpOpenRequests() == 0) {
                                     ended = true;
                                     okWhenEnded = check->checkNet;
                                 }
                                 return false;
                             },
                             600);
        ASSERT_GT(frames, 0);
        EXPECT_EQ(frames, offFrames) << "the menu comes on the frame it comes without a check";
        EXPECT_EQ(ended, c.endsBeforeTheMenu);
        if (c.endsBeforeTheMenu) {
            EXPECT_FALSE(okWhenEnded);
        }
        EXPECT_EQ(rd::httpOpenRequests(), 0) << "a check still waiting goes with its scene";
        h.step(60);
        // The check neither shows nor hides the dialog; its own button hides it.
        rd::SceneObject* dialog = h.find("Menu/NoInternet");
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->activeSelf());
        dialog->setActive(true);
        h.step();
        h.tap(rd::Key::Return);  // its OK button has the focus
        EXPECT_FALSE(dialog->activeSelf());
    }
}
