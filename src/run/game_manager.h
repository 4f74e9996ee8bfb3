// The run controller: sets a run up when the play scene loads, counts the
// distance and the pace ramp, handles the jump control and the flight of the
// flying guns, and writes the player's choices back when the game quits.
#pragma once

#include <memory>
#include <vector>

#include "platform/assets.h"
#include "platform/behaviour.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "run/hud.h"

namespace rd {
class Animator;
}

namespace rundown {

class PlayerMover;

class GameManager : public rd::Behaviour {
public:
    // The head-up display: the same instance as UIManager's own static (one
    // route to it), which the display sets on its creation.
    static inline rd::Ref<UIManager>& _UIManager = UIManager::_UIManager;
    int distanceAchived = 0;
    int life = 3;
    int killNumber = 0;
    int coinAchived = 0;
    // What coins, kills and the boss brought in this run (the shop's spending
    // and the exchange's coins aside): the results panel shows it.
    int coinsEarned = 0;
    static inline int fly = 0;
    static inline rd::Ref<GameManager> _GameManager;  // set on the first frame
    rd::Ref<rd::SceneObject> pausePanel;
    rd::Ref<rd::SceneObject> deadPdanel;
    rd::Ref<rd::SceneObject> jumpBtn, fireBtn;
    rd::Ref<rd::SceneObject> bgInjury;
    rd::Ref<rd::SceneObject> liveHeart1, liveHeart2, liveHeart3;
    rd::Ref<rd::SceneObject> turnSoundOn, turnSoundOff, turnMusicOn, turnMusicOff;
    const rd::Template* mainCharacter = nullptr;
    const rd::Template* deadCharacter = nullptr;
    rd::Ref<rd::SceneObject> InstantiatePos;
    rd::Ref<rd::SceneObject> newRecord;
    rd::Ref<rd::SceneObject> obj;
    rd::Ref<rd::SceneObject> obj1;
    rd::Ref<rd::SceneObject> objCountDown;
    std::vector<const rd::Template*> gunType;
    std::vector<rd::Ref<rd::SceneObject>> gunObj = std::vector<rd::Ref<rd::SceneObject>>(8);
    const rd::Template* GunTimeTxt = nullptr;
    const rd::Template* GunTimeCountDown = nullptr;
    static inline rd::Ref<rd::SceneObject> obj2;
    rd::Ref<rd::SceneObject> obj3;
    const rd::Template* restoreObj = nullptr;
    bool check = false;
    float offset = 0;
    rd::Ref<rd::SceneObject> ShopCanvas;
    int equipGun = 0;
    int selectedPlayer = 0;
    rd::Ref<rd::SceneObject> transparentPanel;
    rd::Ref<rd::Button> playAtShop, playAtMoreCoin;
    rd::Ref<rd::SceneObject> jumptut, firetut;
    rd::Ref<rd::SceneObject> Loadingscreen;
    std::vector<rd::Ref<rd::SceneObject>> snowNrain;
    const rd::Template* dieeff = nullptr;
    rd::Ref<rd::SceneObject> hideAfterDie;
    std::vector<const rd::Sprite*> deadsprite = std::vector<const rd::Sprite*>(2);
    bool isBossDie = false;
    static inline int dieTime = 0;

    void Jump(int force);
    // A jump press of any kind (the button and its key and gamepad button, or
    // Space, which the runner reads itself): the jump hint has done its work.
    void jumpHintUsed();
    // Fire control (weapons/fire_control.cpp): bound to the fire button's press and release.
    void StartShoot();
    void FinishShoot();
    // With the hold-to-fire option, a held fire control fires again this
    // often (seconds of the world's time), each shot through StartShoot.
    static constexpr int64_t kHoldFireEveryUs = 250000;
    void PlayerDown();
    void Wait1();
    rd::Routine GetDistanceAchived();
    void SpeedUp();
    // Named by the design; no scene binds it and no code calls it.
    rd::Routine ShowInjuryBG();
    void NewRecord();
    // The pause panel, retry and the ways out (run/exits.cpp).
    void Pause();
    // The same without the button's click: the game pausing itself when the
    // player looks away.
    void PauseQuietly();
    void Resume();
    void Retry();
    void Menu();
    void LoadMenu();
    void Shop();
    rd::Routine LoadlevelwithSLiderBar(int buildIndex, double ready, double delay);
    // The player's own pause (the pause button, Escape, a gamepad's Start,
    // the window losing the focus) holds until Resume, whatever sequence the
    // world is in: a gun reveal, a map change or the dying window stands still
    // under it, real-time animation and all, and plays out its rest afterwards.
    static bool playerHasPaused();
    // The time scale as the run's sequences set it when they stand the world
    // still and set it going again: under the player's pause it waits for
    // Resume, which gives it to the world.
    static void setPlayTimeScale(float scale);
    // The in-run music and sound switches.
    void TurnSoundOff();
    void TurnSoundOn();
    void TurnMusicOff();
    void TurnMusicOn();

    // The flight ceiling: the top edge of the screen in world y, minus 2.8.
    static float ceiling();

    static void describe(rd::Describe<GameManager>& d);

protected:
    void onCreate() override;
    void onFirstFrame() override;
    void update() override;
    void onQuit() override;
    // The world goes back to full speed with the run.
    void onDestroyed() override;

private:
    rd::Ref<PlayerMover> playerMove;
    rd::Ref<rd::SceneObject> player;
    bool check1 = false;
    bool canFire = true;
    // The player's options that the run applies every frame.
    void applyOptions();
    // Hold to fire: the world's time the fire control has been held since its last shot.
    void holdFire();
    int64_t fireHeldUs = 0;
    // The shop opened from the pause panel hides it; the panel comes back when
    // the shop closes on a run that still stands paused.
    bool pauseUnderShop = false;
    void showPauseAfterShop();
    bool playerPause = false;
    // What the world had when the player paused, given back by Resume.
    float scaleUnderPause = 1;
    bool bodyTakenByPause = false;
    // The world's real-time animations (a reveal, a map change and its flash)
    // held by the pause; the panels' own animations go on.
    std::vector<rd::Ref<rd::Animator>> heldByPause;
    void holdRealTimeAnimations();
    void endPlayerPause();
    std::shared_ptr<rd::SceneLoad> ao;
};

}  // namespace rundown
