/*
 * Drives the main menu, the new-game panel and the quit panel by switching scene objects on and
 * off and writing the player's choices to the settings store. The store links these steps: the
 * new-game panel redraws itself from it on its first frame, each choice is saved as it is made,
 * and Play reads the daily flag back before it loads the shop scene. The one direct link is
 * menuMan, through which the new-game panel finds the main menu to go back to.
 */
#include "frontend/menu.h"

#include "audio/audio_players.h"
#include "platform/calendar.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "run/common.h"
#include "run/keys.h"
#include "run/scene_names.h"

namespace rundown {

namespace {
// Marks a choice by size alone, half as large again when chosen; an empty reference is passed
// over.
void chosen(const rd::Ref<rd::Button>& b, bool yes) {
    if (rd::Button* btn = b.get()) btn->object()->setLocalScale(yes ? rd::Vec3{1.5f, 1.5f, 1} : rd::Vec3{1, 1, 1});
}

// In the lists of the choices, entry 0 is the chosen look and entry 1 the plain one; a list too
// short for the index keeps the picture already shown.
void look(const rd::Ref<rd::Image>& img, const std::vector<const rd::Sprite*>& pics, size_t which) {
    if (rd::Image* i = img.get(); i && which < pics.size()) i->setSprite(pics[which]);
}
}  // namespace

// ---- Main menu ----

void MenuManager::onCreate() { rd::Time::setTimeScale(1); }

void MenuManager::onFirstFrame() {
    rd::Settings::setInt(keys::kShowQc, 0);
    menuMan = this;
    bestScore = rd::Settings::getInt(keys::kHighScore);
    SetBestScoreTxt(bestScore);
    setActive(mainMenu, true);
    setActive(newGameMenu, false);
    setActive(ShopCanvas, false);
    setActive(MoreCoinCanVas, false);
    Sfx::applySwitch(keys::kSound, Sfx::effectsSource(), turnSoundOn, turnSoundOff);
    Sfx::applySwitch(keys::kMusic, Sfx::musicSource(), turnMusicOn, turnMusicOff);
}

void MenuManager::SetBestScoreTxt(int value) {
    showNumber(bestScoreTxt, value);
}

// The main menu goes away here, unlike for the other panels, and NewGame::Back brings it back.
void MenuManager::NewGame() {
    Sfx::play(sound::kClick);
    setActive(newGameMenu, true);
    setActive(mainMenu, false);
}

void MenuManager::Shop() {
    setActive(ShopCanvas, true);
    Sfx::play(sound::kClick);
}

void MenuManager::MoreCoin() {
    setActive(MoreCoinCanVas, true);
    Sfx::play(sound::kClick);
}

void MenuManager::FreeGoln() {
    setActive(freeGoldCanvas, true);
    Sfx::play(sound::kClick);
}

void MenuManager::TurnSoundOff() { Sfx::flipSwitch(keys::kSound, true, Sfx::effectsSource(), turnSoundOn, turnSoundOff); }
void MenuManager::TurnSoundOn() { Sfx::flipSwitch(keys::kSound, false, Sfx::effectsSource(), turnSoundOn, turnSoundOff); }
void MenuManager::TurnMusicOff() { Sfx::flipSwitch(keys::kMusic, true, Sfx::musicSource(), turnMusicOn, turnMusicOff); }
void MenuManager::TurnMusicOn() { Sfx::flipSwitch(keys::kMusic, false, Sfx::musicSource(), turnMusicOn, turnMusicOff); }

// ---- New game ----

void NewGame::onFirstFrame() {
    // The stored choice is replayed through the same methods that make it, so the panel and the
    // store agree; a value other than 0 or 1 selects neither character.
    int who = rd::Settings::getInt(keys::kSelectedPlayer);
    if (who == 0) {
        rd::Log::line("Boy");
        BoySelect();
    } else if (who == 1) {
        GirlSelect();
    }
    int mode = rd::Settings::getInt(keys::kModeSelected);
    // The daily flag is tested first: DailyMode stores mode 0 as well, so by the mode alone a
    // daily choice would come back as normal.
    if (rd::Settings::getInt(keys::kDailyRun) == 1) DailyMode();
    else if (mode == 0) NormalMode();
    else if (mode == 1) BossMode();
}

void NewGame::BoySelect() {
    rd::Settings::setInt(keys::kSelectedPlayer, 0);
    rd::Settings::save();
    look(boyBtn, boy, 0);
    chosen(selectBoy, true);
    chosen(selectGirl, false);
    look(girlBtn, girl, 1);
}

void NewGame::GirlSelect() {
    rd::Settings::setInt(keys::kSelectedPlayer, 1);
    rd::Settings::save();
    look(boyBtn, boy, 1);
    chosen(selectBoy, false);
    chosen(selectGirl, true);
    look(girlBtn, girl, 0);
}

void NewGame::NormalMode() {
    modeSelect = 0;
    rd::Settings::setInt(keys::kModeSelected, 0);
    // Without this the daily flag would outlive the choice, and Play would still stamp the day.
    rd::Settings::setInt(keys::kDailyRun, 0);
    rd::Settings::save();
    showDaily(false);
    look(normalBtn, normal, 0);
    chosen(slectNormal, true);
    chosen(selectBoss, false);
    look(bossBtn, boss, 1);
    look(BackGround, bg, 0);
}

void NewGame::BossMode() {
    modeSelect = 1;
    rd::Settings::setInt(keys::kModeSelected, 1);
    rd::Settings::setInt(keys::kDailyRun, 0);
    rd::Settings::save();
    showDaily(false);
    look(normalBtn, normal, 1);
    chosen(slectNormal, false);
    chosen(selectBoss, true);
    look(bossBtn, boss, 0);
    look(BackGround, bg, 1);
}

void NewGame::DailyMode() {
    modeSelect = 0;
    rd::Settings::setInt(keys::kModeSelected, 0);
    rd::Settings::setInt(keys::kDailyRun, 1);
    rd::Settings::save();
    look(normalBtn, normal, 1);
    chosen(slectNormal, false);
    chosen(selectBoss, false);
    look(bossBtn, boss, 1);
    look(BackGround, bg, 0);
    showDaily(true);
}

void NewGame::showDaily(bool yes) {
    look(dailyBtn, daily, yes ? 0 : 1);
    chosen(selectDaily, yes);
}

// The flag comes from the store, not from modeSelect, which is 0 for both normal and daily.
void NewGame::Play() {
    // The day's run is the world of the day the player starts it on (UTC).
    if (rd::Settings::getInt(keys::kDailyRun) == 1) rd::Settings::setInt(keys::kDailyDay, rd::Calendar::today());
    rd::Settings::setInt(keys::kEnterExit, 0);
    rd::Settings::setInt(keys::kShowQc, 0);
    rd::Scenes::load(scenes::kShop);
}

void NewGame::Back() {
    if (MenuManager* m = MenuManager::menuMan.get()) setActive(m->mainMenu, true);
    // Hides the panel even where there is no main menu to show.
    object()->setActive(false);
}

void NewGameBtn::onFirstFrame() {
    setActive(newGame, true);
    setActive(newGame1, false);
}

void NewGameBtn::update() {
    if (!check) return;
    // Lowered at once so that one request makes one swap; nothing here swaps back.
    check = false;
    setActive(newGame, false);
    setActive(newGame1, true);
}

// ---- Quitting ----

void QuitGame::Ask() {
    // Tested before the click sound, so a refused request is silent too.
    if (!rd::Program::canQuit()) return;
    Sfx::play(sound::kClick);
    object()->setActive(true);
}

// The store is saved on the way out, as closing the window saves it.
void QuitGame::Quit() {
    Sfx::play(sound::kClick);
    rd::Program::quit();
}

void QuitGame::Stay() {
    Sfx::play(sound::kClick);
    object()->setActive(false);
}

}  // namespace rundown
