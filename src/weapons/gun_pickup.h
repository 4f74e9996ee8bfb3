// Question blocks opened by the runner: a gun block ("block") pauses the run,
// clears the field and puts a random other gun (or an extra life) in the
// runner's hands, shown by a reveal that runs while the world stands still; a
// shield block ("block1") turns the protective circle on. Leaving a gun block
// sets the running speed to 7.5.
#pragma once

#include "platform/animation.h"
#include "platform/assets.h"
#include "platform/behaviour.h"

namespace rundown {

class PlayerGetGun : public rd::Behaviour {
public:
    const rd::Template* protecCircle = nullptr;
    rd::Ref<rd::SceneObject> obj;     // the runner's protective circle
    static inline int randomGun = 0;  // the last draw, 1 to 9 (9: an extra life); 0 before any
    static inline int random2 = 0;
    static inline bool isGet = false;            // a gun block was opened; the reveal clears it
    static inline rd::Ref<PlayerGetGun> getGun;  // set on creation

    // Shows the countdown again a moment after the reveal (a timed gun won
    // while its countdown was already running starts it afresh).
    rd::Routine SetCountDown();

    static void describe(rd::Describe<PlayerGetGun>& d) {
        d.field("protecCircle", &PlayerGetGun::protecCircle)
            .field("obj", &PlayerGetGun::obj)
            .op("SetCountDown", &PlayerGetGun::SetCountDown);
    }

protected:
    void onCreate() override { getGun = this; }
    void onFirstFrame() override;
    void onTriggerEnter(rd::Collider* other) override;
    void onTriggerExit(rd::Collider* other) override;

private:
    void openGunBlock(rd::SceneObject* block);
    void handOver(int g);
};

// On an object that stays active: starts the reveal the frame after a gun block was opened.
class GetGunEffect : public rd::Behaviour {
public:
    rd::Ref<rd::SceneObject> eff;
    static void describe(rd::Describe<GetGunEffect>& d) { d.field("eff", &GetGunEffect::eff); }

protected:
    void onFirstFrame() override;
    void update() override;
};

// On the reveal: its animation's end calls CaiGi, which resumes the game.
class TurnOffGetGuneff : public rd::Behaviour {
public:
    bool check = false;
    void CaiGi();
    static void describe(rd::Describe<TurnOffGetGuneff>& d) {
        d.field("check", &TurnOffGetGuneff::check).op("CaiGi", &TurnOffGetGuneff::CaiGi);
    }

protected:
    void onFirstFrame() override;

private:
    rd::Ref<rd::Animator> anim;
};

}  // namespace rundown
