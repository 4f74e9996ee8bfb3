/*
 * Takes the game from scene to scene and asks whether the network answers. The loaders for the
 * menu and the run turn on their loading screen first, then start a routine that hands the target
 * and their own `ao` to loadBehindScreen(); LoadingScene instead waits and loads directly.
 */
#include "frontend/scene_flow.h"

#include "audio/audio_players.h"
#include "frontend/loading.h"
#include "platform/http.h"
#include "platform/settings.h"
#include "run/common.h"
#include "run/keys.h"
#include "run/scene_names.h"

namespace rundown {

void Start::onCreate() {
    setActive(Loadingscreen, true);
    startRoutine(LoadlevelwithSLiderBar());
}

rd::Routine Start::LoadlevelwithSLiderBar() {
    LoadingRoutine how{std::string(scenes::kNewGame)};
    co_await loadBehindScreen(&ao, how);
}

void LoadLevel1::LoadGamePlay() {
    setActive(Loadingscreen, true);
    startRoutine(LoadlevelwithSLiderBar());
}

rd::Routine LoadLevel1::LoadlevelwithSLiderBar() {
    LoadingRoutine how{std::string(scenes::kGamePlay)};
    co_await loadBehindScreen(&ao, how);
}

void LoadMenu::LoadNewGameMenu() {
    setActive(Loadingscreen, true);
    startRoutine(LoadlevelwithSLiderBar());
}

rd::Routine LoadMenu::LoadlevelwithSLiderBar() {
    LoadingRoutine how{0};
    how.logStart = true;
    co_await loadBehindScreen(&ao, how);
}

rd::Routine LoadingScene::Load() {
    co_await rd::wait(0.5);
    // Read after the wait, so a value written during it still counts. 0 goes to the run and 1 to
    // the menu; with another value, such as 2, no scene is loaded.
    int to = rd::Settings::getInt(keys::kEnterExit);
    if (to == 0) rd::Scenes::load(scenes::kGamePlay);
    else if (to == 1) rd::Scenes::load(scenes::kNewGame);
}

std::string TestNetWorkConnect::address() {
    if (rd::Engine* e = rd::Engine::current()) {
        // A stored address wins over the project's even when it is empty, which is how a player's
        // empty entry turns the check off.
        if (rd::SettingsStore* store = e->settings(); store && store->hasKey("connectivityUrl"))
            return store->getString("connectivityUrl");
        return e->project().setting("connectivityUrl");
    }
    return {};
}

void TestNetWorkConnect::onFirstFrame() {
    current = this;
    TestConnection();
}

rd::Routine TestNetWorkConnect::checkInternetConnection() {
    std::string url = address();
    if (url.empty()) {
        checkNet = false;  // the player turned the check off
        co_return;
    }
    rd::HttpOptions options;
    options.timeout = 10;
    rd::HttpResponse r = co_await rd::httpGet(url, options);
    checkNet = r.ok;
}

void logoAudio::LogoAudio() { Sfx::play(sound::kLogo); }

}  // namespace rundown
