// The way between the four scenes: the start scene loads the menu behind its
// loading screen, the loaders that the menu's and the exchange's buttons use,
// the delayed loader of the loading scene, the connectivity check (never in
// the way of a scene), the no-internet dialog and the logo's sound.
#pragma once

#include <memory>

#include "platform/behaviour.h"
#include "platform/engine.h"

namespace rundown {

class Start : public rd::Behaviour {
public:
    rd::Ref<rd::SceneObject> Loadingscreen;
    rd::Routine LoadlevelwithSLiderBar();
    // The load to the menu, once started: its progress tells how far the start scene is.
    const std::shared_ptr<rd::SceneLoad>& pendingLoad() const { return ao; }
    static void describe(rd::Describe<Start>& d) {
        d.field("Loadingscreen", &Start::Loadingscreen).op("LoadlevelwithSLiderBar", &Start::LoadlevelwithSLiderBar);
    }

protected:
    void onCreate() override;

private:
    std::shared_ptr<rd::SceneLoad> ao;
};

class LoadLevel1 : public rd::Behaviour {
public:
    rd::Ref<rd::SceneObject> Loadingscreen;
    static inline rd::Ref<LoadLevel1> loadllevel;  // set on creation
    void Selectlevel() { LoadGamePlay(); }
    void LoadGamePlay();
    rd::Routine LoadlevelwithSLiderBar();
    static void describe(rd::Describe<LoadLevel1>& d) {
        d.field("Loadingscreen", &LoadLevel1::Loadingscreen)
            .op("Selectlevel", &LoadLevel1::Selectlevel)
            .op("LoadGamePlay", &LoadLevel1::LoadGamePlay);
    }

protected:
    void onCreate() override { loadllevel = this; }

private:
    std::shared_ptr<rd::SceneLoad> ao;
};

class LoadMenu : public rd::Behaviour {
public:
    rd::Ref<rd::SceneObject> Loadingscreen;
    void Selectlevel() { LoadNewGameMenu(); }
    void LoadNewGameMenu();
    rd::Routine LoadlevelwithSLiderBar();
    static void describe(rd::Describe<LoadMenu>& d) {
        d.field("Loadingscreen", &LoadMenu::Loadingscreen)
            .op("Selectlevel", &LoadMenu::Selectlevel)
            .op("LoadNewGameMenu", &LoadMenu::LoadNewGameMenu);
    }

private:
    std::shared_ptr<rd::SceneLoad> ao;
};

// In a loading scene: half a second in, it goes where "enterexit" says.
class LoadingScene : public rd::Behaviour {
public:
    rd::Routine Load();
    static void describe(rd::Describe<LoadingScene>&) {}

protected:
    void onFirstFrame() override { startRoutine(Load()); }
};

// One HTTP GET of the connectivity address (the project's "connectivityUrl",
// or the player's own in the store under the same key; empty: no check). Only
// whether it succeeded is kept; nothing waits for it.
class TestNetWorkConnect : public rd::Behaviour {
public:
    static inline rd::Ref<TestNetWorkConnect> current;  // set on its first frame
    bool checkNet = false;
    void TestConnection() { startRoutine(checkInternetConnection()); }
    rd::Routine checkInternetConnection();
    static void describe(rd::Describe<TestNetWorkConnect>& d) {
        d.field("checkNet", &TestNetWorkConnect::checkNet).op("TestConnection", &TestNetWorkConnect::TestConnection);
    }
    // The address a check asks.
    static std::string address();

protected:
    void onFirstFrame() override;
};

class Nointernet : public rd::Behaviour {
public:
    void OK() { object()->setActive(false); }
    static void describe(rd::Describe<Nointernet>& d) { d.op("OK", &Nointernet::OK); }
};

class logoAudio : public rd::Behaviour {
public:
    void LogoAudio();
    static void describe(rd::Describe<logoAudio>& d) { d.op("LogoAudio", &logoAudio::LogoAudio); }
};

}  // namespace rundown
