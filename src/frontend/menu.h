// The main menu: the best distance, the music and sound switches, and the
// panels it opens (new game, the shop, the kill-for-coin exchange, free gold);
// the new-game panel, where the character and the mode are chosen and stored
// at once, and whose play button goes on to the shop scene; the panel that
// asks before the game quits.
#pragma once

#include <vector>

#include "platform/behaviour.h"
#include "platform/sprite.h"
#include "platform/ui.h"

namespace rundown {

class MenuManager : public rd::Behaviour {
public:
    rd::Ref<rd::SceneObject> turnSoundOn, turnSoundOff, turnMusicOn, turnMusicOff;
    rd::Ref<rd::TextLabel> bestScoreTxt;
    rd::Ref<rd::SceneObject> mainMenu;
    rd::Ref<rd::SceneObject> newGameMenu;
    rd::Ref<rd::SceneObject> ShopCanvas;
    rd::Ref<rd::SceneObject> MoreCoinCanVas;
    rd::Ref<rd::SceneObject> freeGoldCanvas;
    // Set on the first frame; empty in the scenes that have no main menu (the
    // shop scene, the run), where every path that uses it does without.
    static inline rd::Ref<MenuManager> menuMan;
    rd::Ref<rd::SceneObject> SoundEffect;

    void SetBestScoreTxt(int value);
    void NewGame();
    void Shop();
    void MoreCoin();
    void FreeGoln();
    // Named by the design; no scene binds them and no code calls them.
    void Rate() {}
    void More() {}
    void TurnSoundOff();
    void TurnSoundOn();
    void TurnMusicOff();
    void TurnMusicOn();

    static void describe(rd::Describe<MenuManager>& d) {
        d.field("turnSoundOn", &MenuManager::turnSoundOn)
            .field("turnSoundOff", &MenuManager::turnSoundOff)
            .field("turnMusicOn", &MenuManager::turnMusicOn)
            .field("turnMusicOff", &MenuManager::turnMusicOff)
            .field("bestScoreTxt", &MenuManager::bestScoreTxt)
            .field("mainMenu", &MenuManager::mainMenu)
            .field("newGameMenu", &MenuManager::newGameMenu)
            .field("ShopCanvas", &MenuManager::ShopCanvas)
            .field("MoreCoinCanVas", &MenuManager::MoreCoinCanVas)
            .field("freeGoldCanvas", &MenuManager::freeGoldCanvas)
            .field("SoundEffect", &MenuManager::SoundEffect)
            .op("SetBestScoreTxt", &MenuManager::SetBestScoreTxt)
            .op("NewGame", &MenuManager::NewGame)
            .op("Shop", &MenuManager::Shop)
            .op("MoreCoin", &MenuManager::MoreCoin)
            .op("FreeGoln", &MenuManager::FreeGoln)
            .op("Rate", &MenuManager::Rate)
            .op("More", &MenuManager::More)
            .op("TurnSoundOff", &MenuManager::TurnSoundOff)
            .op("TurnSoundOn", &MenuManager::TurnSoundOn)
            .op("TurnMusicOff", &MenuManager::TurnMusicOff)
            .op("TurnMusicOn", &MenuManager::TurnMusicOn);
    }

protected:
    void onCreate() override;
    void onFirstFrame() override;

private:
    int bestScore = 0;
};

class NewGame : public rd::Behaviour {
public:
    rd::Ref<rd::Button> selectBoy, selectGirl, slectNormal, selectBoss;
    rd::Ref<rd::Image> boyBtn, girlBtn, normalBtn, bossBtn;
    rd::Ref<rd::Image> BackGround;
    std::vector<const rd::Sprite*> boy = std::vector<const rd::Sprite*>(2);
    std::vector<const rd::Sprite*> girl = std::vector<const rd::Sprite*>(2);
    std::vector<const rd::Sprite*> normal = std::vector<const rd::Sprite*>(2);
    std::vector<const rd::Sprite*> boss = std::vector<const rd::Sprite*>(2);
    std::vector<const rd::Sprite*> bg = std::vector<const rd::Sprite*>(2);
    // The third mode: the day's run, one world for every player (runs/daily.h).
    rd::Ref<rd::Button> selectDaily;
    rd::Ref<rd::Image> dailyBtn;
    std::vector<const rd::Sprite*> daily = std::vector<const rd::Sprite*>(2);

    void BoySelect();
    void GirlSelect();
    void NormalMode();
    void BossMode();
    // Normal mode's rules in the world of the UTC day; stored at once like the other two.
    void DailyMode();
    void Play();
    void Back();

    static void describe(rd::Describe<NewGame>& d) {
        d.field("selectBoy", &NewGame::selectBoy)
            .field("selectGirl", &NewGame::selectGirl)
            .field("slectNormal", &NewGame::slectNormal)
            .field("selectBoss", &NewGame::selectBoss)
            .field("boyBtn", &NewGame::boyBtn)
            .field("girlBtn", &NewGame::girlBtn)
            .field("normalBtn", &NewGame::normalBtn)
            .field("bossBtn", &NewGame::bossBtn)
            .field("BackGround", &NewGame::BackGround)
            .field("boy", &NewGame::boy)
            .field("girl", &NewGame::girl)
            .field("normal", &NewGame::normal)
            .field("boss", &NewGame::boss)
            .field("bg", &NewGame::bg)
            .field("selectDaily", &NewGame::selectDaily)
            .field("dailyBtn", &NewGame::dailyBtn)
            .field("daily", &NewGame::daily)
            .op("BoySelect", &NewGame::BoySelect)
            .op("GirlSelect", &NewGame::GirlSelect)
            .op("NormalMode", &NewGame::NormalMode)
            .op("BossMode", &NewGame::BossMode)
            .op("DailyMode", &NewGame::DailyMode)
            .op("Play", &NewGame::Play)
            .op("Back", &NewGame::Back);
    }

protected:
    void onFirstFrame() override;

private:
    // The daily choice drawn as chosen or not (the other two draw themselves).
    void showDaily(bool chosen);
    int modeSelect = 0;
};

// Swaps the look of the new-game button once, when the scene sets `check`.
class NewGameBtn : public rd::Behaviour {
public:
    rd::Ref<rd::SceneObject> newGame, newGame1;
    bool check = false;
    static void describe(rd::Describe<NewGameBtn>& d) {
        d.field("newGame", &NewGameBtn::newGame).field("newGame1", &NewGameBtn::newGame1).field("check", &NewGameBtn::check);
    }

protected:
    void onFirstFrame() override;
    void update() override;
};

// The panel that asks whether to quit, opened by Escape (or B) on the main
// menu. Where the program cannot quit (a browser page) it never opens.
class QuitGame : public rd::Behaviour {
public:
    void Ask();
    void Quit();
    void Stay();
    static void describe(rd::Describe<QuitGame>& d) {
        d.op("Ask", &QuitGame::Ask).op("Quit", &QuitGame::Quit).op("Stay", &QuitGame::Stay);
    }
};

}  // namespace rundown
