// The run controller's pause panel, retry and ways out, bound to the pause
// button, the pause panel and the results panel. Each begins with the click.
#include "audio/audio_players.h"
#include "frontend/loading.h"
#include "platform/animation.h"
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

bool GameManager::playerHasPaused() {
    GameManager* gm = _GameManager.get();
    return gm && gm->playerPause;
}

void GameManager::setPlayTimeScale(float scale) {
    if (GameManager* gm = _GameManager.get(); gm && gm->playerPause) {
        gm->scaleUnderPause = scale;
        return;
    }
    rd::Time::setTimeScale(scale);
}

void GameManager::Pause() {
    Sfx::play(sound::kClick);
    PauseQuietly();
}

void GameManager::PauseQuietly() {
    if (rd::AudioSource* music = Sfx::musicSource()) music->stop();
    if (!playerPause) {
        playerPause = true;
        scaleUnderPause = rd::Time::timeScale();
        rd::Time::setTimeScale(0);
        // A dying runner's body is out of the world already and stays so.
        rd::RigidBody* body = runnerBody(obj);
        bodyTakenByPause = body && body->simulated();
        if (bodyTakenByPause) body->setSimulated(false);
        holdRealTimeAnimations();
    }
    setActive(pausePanel, true);
    // A phone may end the game while it is paused: the store goes to the disk now.
    rd::Settings::saveDurable();
}

void GameManager::holdRealTimeAnimations() {
    heldByPause.clear();
    for (rd::Animator* a : rd::findObjectsOfType<rd::Animator>()) {
        if (!a->unscaledTime) continue;
        bool onPanel = false;
        for (rd::SceneObject* o = a->object(); o && !onPanel; o = o->parent())
            onPanel = o->get<rd::Canvas>() != nullptr;
        if (onPanel) continue;
        // On scaled time it stands still while the pause holds the clock at 0.
        a->unscaledTime = false;
        heldByPause.emplace_back(a);
    }
}

void GameManager::endPlayerPause() {
    playerPause = false;
    bodyTakenByPause = false;
    for (const rd::Ref<rd::Animator>& held : heldByPause)
        if (rd::Animator* a = held.get()) a->unscaledTime = true;
    heldByPause.clear();
}

void GameManager::Resume() {
    Sfx::play(sound::kClick);
    if (rd::AudioSource* music = Sfx::musicSource()) music->play();
    setActive(pausePanel, false);
    if (!playerPause) return;
    const bool giveBody = bodyTakenByPause;
    const float scale = scaleUnderPause;
    endPlayerPause();
    if (rd::RigidBody* body = runnerBody(obj); body && giveBody) body->setSimulated(true);
    // A sequence that was running goes on from where it stood, and ends as it would have.
    rd::Time::setTimeScale(scale);
}

void GameManager::Retry() {
    endPlayerPause();
    rd::Time::setTimeScale(1);
    Sfx::play(sound::kClick);
    // A pause stopped the music: the new run has it again. Playing on, it plays on.
    if (rd::AudioSource* music = Sfx::musicSource(); music && !music->isPlaying()) music->play();
    rd::Settings::setInt(keys::kCanFly, 0);
    rd::Settings::setInt(keys::kGunIndex, equipGun);
    shotSetUp(equipGun);
    rd::Scenes::load(rd::Scenes::activeIndex());
}

void GameManager::Menu() {
    endPlayerPause();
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
    // Back from the shop onto a run that stands still: the pause panel it was
    // opened from. A life bought there set the run going: the pause is over.
    if (playerPause && rd::Time::timeScale() == 0) setActive(pausePanel, true);
    else endPlayerPause();
}

}  // namespace rundown
