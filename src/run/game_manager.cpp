/*
 * Sets a run up, counts its score and steers the runner's flight. Creation clones the character
 * from its template, hangs the head labels and gun holders on it, and sets up the stored gun. The
 * first frame then publishes the controller, resets the counters and starts the distance routine
 * and the repeated speed-up. Each update carries the runner while a flying gun is in use, steered
 * by two flags, check and check1, which the jump press, its counterpart PlayerDown and Wait1 set
 * between them. The settings store is shared with the shop, weapons and menus, so gun index and
 * coins are read from it afresh each frame.
 */
#include "run/game_manager.h"

#include "audio/audio_players.h"
#include "run/keys.h"
#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "platform/settings.h"
#include "player/player_mover.h"
#include "run/hud.h"
#include "world/map.h"
#include "player/player_die.h"
#include "run/common.h"
#include "weapons/gun_holders.h"
#include "weapons/gun_table.h"
#include "options/options.h"

namespace rundown {

void GameManager::describe(rd::Describe<GameManager>& d) {
    d.field("distanceAchived", &GameManager::distanceAchived)
        .field("life", &GameManager::life)
        .field("killNumber", &GameManager::killNumber)
        .field("coinAchived", &GameManager::coinAchived)
        .field("pausePanel", &GameManager::pausePanel)
        .field("deadPdanel", &GameManager::deadPdanel)
        .field("jumpBtn", &GameManager::jumpBtn)
        .field("fireBtn", &GameManager::fireBtn)
        .field("bgInjury", &GameManager::bgInjury)
        .field("liveHeart1", &GameManager::liveHeart1)
        .field("liveHeart2", &GameManager::liveHeart2)
        .field("liveHeart3", &GameManager::liveHeart3)
        .field("turnSoundOn", &GameManager::turnSoundOn)
        .field("turnSoundOff", &GameManager::turnSoundOff)
        .field("turnMusicOn", &GameManager::turnMusicOn)
        .field("turnMusicOff", &GameManager::turnMusicOff)
        .field("mainCharacter", &GameManager::mainCharacter)
        // Without it a run has no one to run: the data check says so, not an empty scene.
        .check([](const GameManager& g) {
            return g.mainCharacter ? std::string() : std::string("a run needs \"mainCharacter\", the character's template");
        })
        .field("deadCharacter", &GameManager::deadCharacter)
        .field("InstantiatePos", &GameManager::InstantiatePos)
        .field("newRecord", &GameManager::newRecord)
        .field("gunType", &GameManager::gunType)
        .field("gunObj", &GameManager::gunObj)
        .field("GunTimeTxt", &GameManager::GunTimeTxt)
        .field("GunTimeCountDown", &GameManager::GunTimeCountDown)
        .field("restoreObj", &GameManager::restoreObj)
        .field("ShopCanvas", &GameManager::ShopCanvas)
        .field("transparentPanel", &GameManager::transparentPanel)
        .field("playAtShop", &GameManager::playAtShop)
        .field("playAtMoreCoin", &GameManager::playAtMoreCoin)
        .field("jumptut", &GameManager::jumptut)
        .field("firetut", &GameManager::firetut)
        .field("Loadingscreen", &GameManager::Loadingscreen)
        .field("snowNrain", &GameManager::snowNrain)
        .field("dieeff", &GameManager::dieeff)
        .field("hideAfterDie", &GameManager::hideAfterDie)
        .field("deadsprite", &GameManager::deadsprite)
        .op("Jump", &GameManager::Jump)
        .op("PlayerDown", &GameManager::PlayerDown)
        .op("Wait1", &GameManager::Wait1)
        .op("SpeedUp", &GameManager::SpeedUp)
        .op("ShowInjuryBG", &GameManager::ShowInjuryBG)
        .op("NewRecord", &GameManager::NewRecord)
        .op("TurnSoundOff", &GameManager::TurnSoundOff)
        .op("TurnSoundOn", &GameManager::TurnSoundOn)
        .op("TurnMusicOff", &GameManager::TurnMusicOff)
        .op("TurnMusicOn", &GameManager::TurnMusicOn)
        .op("Pause", &GameManager::Pause)
        .op("Resume", &GameManager::Resume)
        .op("Retry", &GameManager::Retry)
        .op("Menu", &GameManager::Menu)
        .op("LoadMenu", &GameManager::LoadMenu)
        .op("Shop", &GameManager::Shop)
        .op("StartShoot", &GameManager::StartShoot)
        .op("FinishShoot", &GameManager::FinishShoot);
}

namespace {
// The three head indicators ride 2.2 units above the character.
rd::SceneObject* makeIndicator(const rd::Template* t, rd::SceneObject* character, rd::Vec3 rotation) {
    // A missing template or character gives null, which the callers keep as an empty reference
    // that setActive passes over. The position is set after parenting and from the character's
    // own, so a character at height 1 has its label at 3.2; the depth is left as it was.
    if (!t || !character) return nullptr;
    rd::SceneObject* o = rd::clone(t, {0, 0, 0}, rotation);
    if (!o) return nullptr;
    o->setParent(character, true);
    rd::Vec3 p = character->position();
    o->setPosition({p.x, p.y + 2.2f, o->position().z});
    return o;
}

}  // namespace

// The highest a flying runner may go: the world height of the screen's top edge less 2.8, so a top
// edge at 5 gives 2.2. Without a main camera it is 0.
float GameManager::ceiling() {
    rd::Camera* cam = rd::Camera::main();
    if (!cam) return 0;
    return cam->screenToWorld(rd::Vec2{0, static_cast<float>(rd::Screen::height())}).y - 2.8f;
}

// The option is a percentage: 150 runs the world at 1.5. Called from every update, so a change
// made during a run takes hold on the next frame.
void GameManager::applyOptions() {
    rd::Time::setWorldSpeed(static_cast<float>(options::get(options::kGameSpeed)) / 100.0f);
}

// The world speed belongs to the engine's clock, not to this object, and would otherwise carry
// over into whatever follows the run.
void GameManager::onDestroyed() { rd::Time::setWorldSpeed(1); }

void GameManager::onCreate() {
    rd::Time::setTargetFrameRate(60);
    applyOptions();
    // The flight branch in update runs only while this stored value is 0.
    rd::Settings::setInt(keys::kCanFly, 0);
    rd::Settings::setInt(keys::kShowRestore, 0);
    setActive(ShopCanvas, false);

    rd::Vec3 rot = object()->rotation();
    rd::Vec3 at = InstantiatePos.get() ? InstantiatePos.get()->position() : object()->position();
    obj = rd::clone(mainCharacter, at, rot);
    setActive(obj, true);
    // The results panel belongs to the scene and PlayerDie to the fresh clone, so the two can be
    // joined only once the clone exists.
    if (rd::SceneObject* runner = obj.get())
        if (PlayerDie* die = runner->get<PlayerDie>()) die->deadPanel = deadPdanel;
    player = obj;
    rd::SceneObject* character = obj.get();

    obj1 = makeIndicator(GunTimeTxt, character, rot);
    setActive(obj1, false);
    objCountDown = makeIndicator(GunTimeCountDown, character, rot);
    setActive(objCountDown, false);
    obj3 = makeIndicator(restoreObj, character, rot);
    setActive(obj3, false);

    // The gun holders ride in the character's hands, one per gun index, placed
    // and scaled as the gun table says.
    if (character && gunType.size() >= static_cast<size_t>(kGunCount)) {
        // Every slot starts empty, so a holder that fails to clone leaves a gap and the later guns
        // keep their own indices.
        gunObj.assign(kGunCount, {});
        for (int i = 0; i < kGunCount; ++i) {
            const GunInfo* info = gunInfo(i);
            rd::Vec3 p = character->position();
            rd::SceneObject* g = rd::clone(gunType[static_cast<size_t>(i)],
                                           {p.x + info->holderOffset.x, p.y + info->holderOffset.y, 0}, rot);
            if (!g) continue;
            g->setActive(false);
            g->setParent(character, true);
            // Set after parenting, so the scale is relative to the character. A table scale of 0
            // or less leaves the template's own.
            if (info->holderScale > 0) g->setLocalScale({info->holderScale, info->holderScale, info->holderScale});
            gunObj[static_cast<size_t>(i)] = g;
        }
    }

    // Remembers the gun the run began with. Retry, Menu and onQuit write it back, so this must be
    // read before a pickup can change the stored index.
    equipGun = rd::Settings::getInt(keys::kGunIndex);
    selectedPlayer = rd::Settings::getInt(keys::kSelectedPlayer);
    // A damaged store's gun index shows no holder and sets nothing up.
    int gun = rd::Settings::getInt(keys::kGunIndex);
    if (gunInfo(gun) && static_cast<size_t>(gun) < gunObj.size()) setActive(gunObj[static_cast<size_t>(gun)], true);
    shotSetUp(gun);

    setActive(transparentPanel, false);
    // Each hint shows only while its stored flag is 0. Using the jump hint sets its flag to 1, and
    // Retry leaves it so; Menu and onQuit clear both, which brings the hints back.
    setActive(jumptut, rd::Settings::getInt(keys::kJumpTut) == 0);
    setActive(firetut, rd::Settings::getInt(keys::kFireTut) == 0);
}

void GameManager::onFirstFrame() {
    _UIManager = rd::findObjectOfType<UIManager>();
    // Static callers such as the pause functions and the runner's jump key find this controller
    // only from here on.
    _GameManager = this;
    UIManager* ui = _UIManager.get();
    distanceAchived = 0;
    if (ui) ui->SetDistanceAchived(0);
    life = 3;
    killNumber = 0;
    if (ui) ui->SetYouKill(0);
    coinAchived = rd::Settings::getInt(keys::kCoinAchived);
    if (ui) ui->SetConAchived(coinAchived);
    coinsEarned = 0;
    if (ui) ui->SetRunCoins(0);
    playerMove = rd::findObjectOfType<PlayerMover>();
    if (ui) ui->SetYouRan(distanceAchived);
    startRoutine(GetDistanceAchived());
    // The height at which a climb ends is measured once here, while the runner is held at a
    // ceiling worked out anew each frame.
    offset = ceiling();
    Sfx::applySwitch(keys::kMusic, Sfx::musicSource(), turnMusicOn, turnMusicOff);
    Sfx::applySwitch(keys::kSound, Sfx::effectsSource(), turnSoundOn, turnSoundOff);
    repeat(&GameManager::SpeedUp, 5, 5);
}

void GameManager::update() {
    applyOptions();
    holdFire();
    showPauseAfterShop();
    PlayerMover* pm = playerMove.get();
    rd::SceneObject* character = pm ? pm->object() : nullptr;
    rd::RigidBody* body = pm ? pm->body() : nullptr;

    // Flight needs check, set by a jump press with a flying gun, and check1 still false, as Wait1
    // sets it to end the flight.
    if (check && !check1 && rd::Settings::getInt(keys::kCanFly) == 0 && character) {
        rd::Vec3 p = character->position();
        if (body) body->setKinematic(true);
        if (p.y < offset) {
            // Kinematic, the body is free of gravity and climbs at a steady rate: a jump force of
            // 12 gives 8 units a second.
            if (body) body->setVelocity({pm->playerSpeed, pm->playerJumpForce / 1.5f});
        } else {
            // Held at the ceiling, the controller itself carries the character along.
            character->setPosition({p.x, ceiling(), 0});
            if (body) body->setVelocity({0, 0});
            rd::Vec3 q = character->position();
            // The step is one unit a second, whatever the frame rate.
            character->setPosition({q.x + rd::Time::deltaTime(), q.y, 0});
        }
    }
    // Once the stored gun is no longer a flying one, this gives ordinary physics back. Wait1 sets
    // check1, so it runs once and not again until PlayerDown or a flying jump clears the flag.
    if (!check1 && !gunFlies(rd::Settings::getInt(keys::kGunIndex))) Wait1();

    coinAchived = rd::Settings::getInt(keys::kCoinAchived);
    if (UIManager* ui = _UIManager.get()) ui->SetConAchived(coinAchived);
    // A hurt comes without warning, and the runner's hurt look lies on an
    // atlas page nothing else in a run opens: making its first picture then
    // kept the frame waiting for the page (35 to 40 ms at 1920x1080 and up).
    // It is small, and kept ready.
    if (rd::Animator* a = pm ? pm->animator.get() : nullptr; a && a->controller)
        if (const rd::AnimationState* hurt = a->controller->state(pm->whichPlayer == 0 ? "boyHurt" : "girlHurt");
            hurt && !hurt->frames.empty() && hurt->frames[0].self.sprite)
            if (const rd::SpriteRenderer* r = a->object()->get<rd::SpriteRenderer>())
                r->prepare(hurt->frames[0].self.sprite);
}

// The flag is set before the runner is looked up, so update does not call again each frame when
// there is none.
void GameManager::Wait1() {
    check1 = true;
    PlayerMover* pm = playerMove.get();
    if (!pm) return;
    if (rd::RigidBody* body = pm->body()) body->setKinematic(false);
    if (rd::Animator* a = pm->animator.get()) a->setEnabled(true);
}

void GameManager::Jump(int force) {
    PlayerMover* pm = PlayerMover::playerMove.get();
    if (gunFlies(rd::Settings::getInt(keys::kGunIndex))) {
        check = true;
        // A flying gun won in the run finds ordinary physics restored: the
        // press hands the runner to flight at once, not only after a release.
        check1 = false;
        // Switching the animation off, setting fly to 1 and clearing the runner's check are
        // together what lets PlayerMover::update put up the still flight picture, once for each
        // press.
        if (pm)
            if (rd::Animator* a = pm->animator.get()) a->setEnabled(false);
        fly = 1;
    }
    if (pm) {
        pm->check = false;
        // In the air a press changes no velocity here; the sound and the hint still follow.
        if (pm->isGround) pm->Jump(static_cast<float>(force));
    }
    Sfx::play(sound::kJump);
    jumpHintUsed();
}

// Acts only while the hint is visible, so repeated jumps do not keep writing to the store.
void GameManager::jumpHintUsed() {
    if (rd::SceneObject* hint = jumptut.get(); hint && hint->activeInHierarchy()) {
        rd::Settings::setInt(keys::kJumpTut, 1);
        hint->setActive(false);
    }
}

// Ends the flight: with check cleared, update stops carrying the runner, and the body falls under
// gravity again with its animation running.
void GameManager::PlayerDown() {
    check = false;
    canFire = false;
    check1 = false;
    PlayerMover* pm = playerMove.get();
    if (!pm) return;
    if (rd::Animator* a = pm->animator.get()) a->setEnabled(true);
    if (rd::RigidBody* body = pm->body()) body->setKinematic(false);
}

// Distance is counted by time, not by the runner's speed or position: one unit per 0.025 s wait,
// so at most 40 a second. Turns skipped after the last life still use up the loop's 999999.
rd::Routine GameManager::GetDistanceAchived() {
    for (int i = 0; i < 999999; ++i) {
        co_await rd::wait(0.025);
        // No distance is run after the last life is lost (the dying window, the
        // results, the shop after a death); it goes on when play continues.
        if (life <= 0) continue;
        ++distanceAchived;
        if (UIManager* ui = _UIManager.get()) ui->SetDistanceAchived(distanceAchived);
    }
}

// Each call adds 0.15, so a runner starting at 5 is at 6.8 after twelve calls. The map's GenMap is
// driven from the same beat.
void GameManager::SpeedUp() {
    if (PlayerMover* pm = PlayerMover::playerMove.get()) pm->playerSpeed += 0.15f;
    if (Demo* map = Demo::mapDemo.get()) map->GenMap();
}

rd::Routine GameManager::ShowInjuryBG() {
    setActive(bgInjury, true);
    co_await rd::wait(0.2);
    setActive(bgInjury, false);
    co_await rd::nextFrame();
}

void GameManager::NewRecord() { setActive(newRecord, true); }

// In these four the flag passed on is true for off and false for on; the two buttons go in the
// same order either way.
void GameManager::TurnSoundOff() { Sfx::flipSwitch(keys::kSound, true, Sfx::effectsSource(), turnSoundOn, turnSoundOff); }
void GameManager::TurnSoundOn() { Sfx::flipSwitch(keys::kSound, false, Sfx::effectsSource(), turnSoundOn, turnSoundOff); }
void GameManager::TurnMusicOff() { Sfx::flipSwitch(keys::kMusic, true, Sfx::musicSource(), turnMusicOn, turnMusicOff); }
void GameManager::TurnMusicOn() { Sfx::flipSwitch(keys::kMusic, false, Sfx::musicSource(), turnMusicOn, turnMusicOff); }

void GameManager::onQuit() {
    // A picked-up gun is never what the next launch starts with.
    rd::Settings::setInt(keys::kGunIndex, equipGun);
    shotSetUp(equipGun);
    rd::Settings::setInt(keys::kJumpTut, 0);
    rd::Settings::setInt(keys::kFireTut, 0);
    // Puts back the character read in onCreate, whatever the store has been given since.
    rd::Settings::setInt(keys::kSelectedPlayer, selectedPlayer);
}

}  // namespace rundown
