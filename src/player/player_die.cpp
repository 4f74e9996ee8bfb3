/*
 * Ends a run in one of two ways. DieNm leaves a body where the runner was, hides the runner and
 * starts Wait, which opens the results panel after a delay unless the player has life again by
 * then. OutScreenDie, called by CheckOutScreen once the runner's collider is out of the camera's
 * view, opens the panel at once. Both test for a record, restore the equipped gun and park the
 * runner through the same helpers, and take their figures from GameManager.
 */
#include "player/player_die.h"

#include "platform/settings.h"
#include "player/player_mover.h"
#include "run/common.h"
#include "run/game_manager.h"
#include "run/hud.h"
#include "run/keys.h"
#include "weapons/gun_holders.h"
#include "weapons/gun_pickup.h"

namespace rundown {

namespace {
constexpr rd::Color kSpent{85, 255, 255, 85};
// From a death by a hurt to the results panel, in microseconds of real time.
constexpr int64_t kDyingUs = 1500000;

void showResults(GameManager& gm) {
    if (UIManager* ui = UIManager::_UIManager.get()) {
        ui->SetYouRan(gm.distanceAchived);
        ui->SetYouKill(gm.killNumber);
    }
}

void hideControls(GameManager& gm) {
    setActive(gm.jumpBtn, false);
    setActive(gm.fireBtn, false);
}
}  // namespace

namespace death {
// The stored best is read under the keeper's key, or under kHighScore when there is no
// ScoreManager. Equalling the best counts too: with 500 stored, a run of 500 calls NewRecord.
void newRecordTest() {
    GameManager* gm = GameManager::_GameManager.get();
    // A run played below full speed beats the best at its own speed.
    const ScoreManager* keeper = ScoreManager::scoreMan.get();
    const std::string best = keeper ? keeper->bestKey() : std::string(keys::kHighScore);
    if (gm && gm->distanceAchived >= rd::Settings::getInt(best)) gm->NewRecord();
}

// Writes equipGun over whatever gun index the settings held, then sets up the shots for that same
// gun so that the two agree.
void handGunBack() {
    GameManager* gm = GameManager::_GameManager.get();
    if (!gm) return;
    rd::Settings::setInt(keys::kGunIndex, gm->equipGun);
    shotSetUp(gm->equipGun);
}

void parkRunner() {
    GameManager* gm = GameManager::_GameManager.get();
    rd::SceneObject* runner = gm ? gm->obj.get() : nullptr;
    if (!runner) return;
    // In a window of 1000 by 500 this hands the point (300, 350) to screenPlace.
    runner->setPosition(
        screenPlace(0.3f * static_cast<float>(rd::Screen::width()), 0.7f * static_cast<float>(rd::Screen::height())));
}
}  // namespace death

void PlayerDie::onFirstFrame() {
    animaor = object()->get<rd::Animator>();
    setActive(deadPanel, false);
}

void PlayerDie::DieNm() {
    GameManager* gm = GameManager::_GameManager.get();
    if (!gm) return;
    rd::SceneObject* runner = gm->obj.get();
    showResults(*gm);
    // The body must be placed before parkRunner moves the runner, or it would appear at the
    // parking place.
    if (runner) rd::clone(gm->deadCharacter, runner->position(), {0, 0, 0});
    auto* body = runner ? runner->get<rd::RigidBody>() : nullptr;
    if (body) body->setVelocity({15, 0});
    if (rd::Camera* cam = rd::Camera::main())
        if (CameraFollow* follow = cam->object()->get<CameraFollow>()) follow->setEnabled(false);
    // Stops at the shorter of the two lists, so gunObj is not read past its end.
    for (size_t i = 0; i < gm->gunType.size() && i < gm->gunObj.size(); ++i)
        if (activeInHierarchy(gm->gunObj[i])) setActive(gm->gunObj[i], false);
    if (activeInHierarchy(gm->obj3)) setActive(gm->obj3, false);
    if (PlayerGetGun* pick = PlayerGetGun::getGun.get(); pick && activeInHierarchy(pick->obj))
        setActive(pick->obj, false);
    hideControls(*gm);
    death::newRecordTest();
    death::handGunBack();
    // Only the picture is switched off here. Deactivating the runner would also stop the Wait
    // routine that is started below.
    if (runner)
        if (auto* picture = runner->get<rd::SpriteRenderer>()) picture->setEnabled(false);
    if (body) body->setSimulated(false);
    death::parkRunner();
    startRoutine(Wait());
}

rd::Routine PlayerDie::Wait() {
    // 1.5 s of real time, not counting a pause of the player's own: the dying
    // window goes on from where it stood once play resumes.
    int64_t left = kDyingUs;
    // At a steady 16000 microseconds a frame the window closes on the 94th counted frame, since 93
    // frames add up to only 1488000.
    while (left > 0) {
        co_await rd::nextFrame();
        // Fetched anew after every suspension, because the manager may have gone while the routine
        // slept.
        GameManager* gm = GameManager::_GameManager.get();
        // A life bought in the shop of that pause played on: the run is not over.
        if (gm && gm->life > 0) {
            if (rd::SceneObject* runner = gm->obj.get())
                if (auto* picture = runner->get<rd::SpriteRenderer>()) picture->setEnabled(true);
            co_return;
        }
        // Comes after the life test, so a life gained during a pause ends the wait without play
        // having to resume first.
        if (GameManager::playerHasPaused()) continue;
        if (rd::Engine* engine = rd::Engine::current()) left -= engine->unscaledDeltaUs();
    }
    GameManager* gm = GameManager::_GameManager.get();
    if (!gm) co_return;
    setActive(gm->hideAfterDie, false);
    setActive(deadPanel, true);
    if (rd::SceneObject* runner = gm->obj.get()) {
        // Undoes the hiding done in DieNm, so the runner is visible if it is activated again.
        if (auto* picture = runner->get<rd::SpriteRenderer>()) picture->setEnabled(true);
        runner->setActive(false);  // stops this routine, which lives on the runner, after this step
    }
    GameManager::setPlayTimeScale(0);
}

void PlayerDie::OutScreenDie() {
    GameManager* gm = GameManager::_GameManager.get();
    if (!gm) return;
    showResults(*gm);
    setActive(gm->obj, false);
    death::parkRunner();
    setActive(deadPanel, true);
    hideControls(*gm);
    death::newRecordTest();
    death::handGunBack();
}

// ---- Out of view ----

bool CheckOutScreen::I_Can_See() { return inCameraView(col.get()); }

// Sets life to 0, adds one to the stored death count and recolours the three hearts before handing
// over to PlayerDie. Hearts that are missing or have no Image are passed over.
void CheckOutScreen::update() {
    if (I_Can_See()) return;
    GameManager* gm = GameManager::_GameManager.get();
    GameManager::setPlayTimeScale(0);
    if (gm) gm->life = 0;
    rd::Settings::setInt(keys::kDieTime, keys::addTo(rd::Settings::getInt(keys::kDieTime), 1));
    if (gm)
        for (const auto* heart : {&gm->liveHeart1, &gm->liveHeart2, &gm->liveHeart3})
            if (rd::SceneObject* h = heart->get())
                if (rd::Image* img = h->get<rd::Image>()) img->setColor(kSpent);
    if (PlayerDie* die = PlayerDie::die.get()) die->OutScreenDie();
}

// ---- Dead bodies ----

void playerDead::onCreate() {
    // Any other index, or one beyond the list, leaves the sprite the object already has.
    int which = rd::Settings::getInt(keys::kSelectedPlayer);
    auto* picture = object()->get<rd::SpriteRenderer>();
    if (picture && (which == 0 || which == 1) && static_cast<size_t>(which) < dead.size())
        picture->setSprite(dead[static_cast<size_t>(which)]);
}

void playerDead::onFirstFrame() {
    deadBdy = object()->get<rd::RigidBody>();
    if (rd::RigidBody* rb = deadBdy.get()) rb->setVelocity({6, 0});
    invoke(&playerDead::destroySelf, 2);
}

void DeadScipt::onFirstFrame() {
    timer = 0;
    PlayerMover* pm = PlayerMover::playerMove.get();
    PlayerDie* die = PlayerDie::die.get();
    if (!pm || !die || (pm->whichPlayer != 0 && pm->whichPlayer != 1)) return;
    size_t which = static_cast<size_t>(pm->whichPlayer);
    if (which < die->dieSprite.size())
        if (auto* picture = object()->get<rd::SpriteRenderer>()) picture->setSprite(die->dieSprite[which]);
}

void DeadScipt::update() {
    timer += rd::Time::deltaTime();
    object()->translate({speed * rd::Time::deltaTime(), 0, 0});
    // The frame that reaches one second still moves in full. With four frames of 0.25 s and a
    // speed of 4, the object travels 4 units and then stays put.
    if (timer >= 1) speed = 0;
}

}  // namespace rundown
