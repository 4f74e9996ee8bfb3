// The run controller's pause panel, retry and ways out, bound to the pause
// button, the pause panel and the results panel. Each begins with the click.
#include "audio/audio_players.h"
#include "frontend/loading.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "player/player_mover.h"
#include "run/common.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "weapons/gun_holders.h"

namespace rundown {

namespace {
rd::RigidBody* runnerBody(const rd::Ref<rd::SceneObject>& runner) {
    rd::SceneObject* r = runner.get();
    return r ? r->get<rd::RigidBody>() : nullptr;
}
}  // namespace

bool GameManager::frozenBySequence() const { return life <= 0 || activeSelf(transparentPanel); }

void GameManager::Pause() {
    Sfx::play(sound::kClick);
    PauseQuietly();
}

void GameManager::PauseQuietly() {
    if (rd::AudioSource* music = Sfx::musicSource()) music->stop();
    if (!frozenBySequence()) {
        rd::Time::setTimeScale(0);
        if (rd::RigidBody* body = runnerBody(obj)) body->setSimulated(false);
    }
    setActive(pausePanel, true);
    // A phone may end the game while it is paused: the store goes to the disk now.
    rd::Settings::saveDurable();
}

void GameManager::Resume() {
    Sfx::play(sound::kClick);
    if (rd::AudioSource* music = Sfx::musicSource()) music->play();
    setActive(pausePanel, false);
    // A dying runner, a reveal or a map change ends as it would have: only the panel goes.
    if (frozenBySequence()) return;
    if (rd::RigidBody* body = runnerBody(obj)) body->setSimulated(true);
    rd::Time::setTimeScale(1);
}

void GameManager::Retry() {
    rd::Time::setTimeScale(1);
    Sfx::play(sound::kClick);
    rd::Settings::setInt(keys::kCanFly, 0);
    rd::Settings::setInt(keys::kGunIndex, equipGun);
    shotSetUp(equipGun);
    rd::Scenes::load(rd::Scenes::activeIndex());
}

void GameManager::Menu() {
    rd::Time::setTimeScale(1);
    Sfx::play(sound::kClick);
    if (rd::AudioSource* music = Sfx::musicSource()) music->play();
    rd::Settings::setInt(keys::kGunIndex, equipGun);
    rd::Settings::setInt(keys::kJumpTut, 0);
    rd::Settings::setInt(keys::kFireTut, 0);
    LoadMenu();
}

void GameManager::LoadMenu() {
    setActive(Loadingscreen, true);
    rd::Time::setTimeScale(1);
    startRoutine(LoadlevelwithSLiderBar(0, rd::SceneLoad::kHeldProgress, 0.5));
}

rd::Routine GameManager::LoadlevelwithSLiderBar(int buildIndex, double ready, double delay) {
    LoadingRoutine how{buildIndex, ready, delay};
    co_await loadBehindScreen(&ao, how);
}

void GameManager::Shop() {
    Sfx::play(sound::kClick);
    setActive(ShopCanvas, true);
    if (activeInHierarchy(pausePanel)) {
        setActive(pausePanel, false);
        pauseUnderShop = true;
    }
    for (size_t i = 0; i < 2 && i < snowNrain.size(); ++i)
        if (activeInHierarchy(snowNrain[i])) setActive(snowNrain[i], false);
    if (rd::Button* b = playAtShop.get()) b->setInteractable(false);
    if (rd::Button* b = playAtMoreCoin.get()) b->setInteractable(false);
    // The run stands still while the shop is open; continuing after a bought
    // life sets it going again.
}

void GameManager::showPauseAfterShop() {
    if (!pauseUnderShop || activeInHierarchy(ShopCanvas)) return;
    pauseUnderShop = false;
    // Back from the shop onto a run that stands still: the pause panel it was opened from.
    if (life > 0 && rd::Time::timeScale() == 0) setActive(pausePanel, true);
}

}  // namespace rundown
