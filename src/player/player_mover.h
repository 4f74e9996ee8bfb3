// The running character: it runs right at its own speed, tests for ground
// under its feet and a wall ahead, jumps while Space is held on the ground,
// keeps its run animation going and shows a still picture during flight.
// Also the camera that follows it and the small helpers that ride on it.
#pragma once

#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/behaviour.h"
#include "platform/physics.h"
#include "platform/sprite.h"
#include "platform/ui.h"
#include "run/tags.h"

namespace rundown {

class PlayerMover : public rd::Behaviour {
public:
    float playerSpeed = 5;
    float playerJumpForce = 12;
    rd::Ref<rd::SceneObject> checkGroundPos;
    rd::Ref<rd::SceneObject> checkwall;
    bool isGround = false;
    rd::Ref<rd::Animator> animator;
    static inline rd::Ref<PlayerMover> playerMove;
    std::vector<const rd::Sprite*> idle = std::vector<const rd::Sprite*>(2);
    std::vector<const rd::Sprite*> hurt = std::vector<const rd::Sprite*>(2);
    rd::Ref<rd::Collider> col;
    bool checkGround = false;
    rd::Ref<rd::Button> jumpbtn;
    int whichPlayer = 0;
    bool check = true;

    void Jump(float force);
    void Run();
    bool I_Can_See();
    // Named by the design; no scene binds them and no code calls them.
    bool GenOnGroundCondition();
    rd::Routine Back2Run();

    rd::RigidBody* body() const { return playerBody.get(); }

    static void describe(rd::Describe<PlayerMover>& d) {
        d.field("playerSpeed", &PlayerMover::playerSpeed)
            .field("playerJumpForce", &PlayerMover::playerJumpForce)
            .field("checkGroundPos", &PlayerMover::checkGroundPos)
            .field("checkwall", &PlayerMover::checkwall)
            .field("isGround", &PlayerMover::isGround)
            .field("animator", &PlayerMover::animator)
            .field("idle", &PlayerMover::idle)
            .field("hurt", &PlayerMover::hurt)
            .field("col", &PlayerMover::col)
            .field("checkGround", &PlayerMover::checkGround)
            .field("jumpbtn", &PlayerMover::jumpbtn)
            .field("whichPlayer", &PlayerMover::whichPlayer)
            .field("check", &PlayerMover::check)
            .op("Jump", &PlayerMover::Jump)
            .op("Run", &PlayerMover::Run)
            .op("GenOnGroundCondition", &PlayerMover::GenOnGroundCondition)
            .op("Back2Run", &PlayerMover::Back2Run);
    }

protected:
    void onCreate() override;
    void onActivate() override;
    void onFirstFrame() override;
    void update() override;

private:
    rd::Ref<rd::RigidBody> playerBody;
    int groundMask = 0;
    rd::Ref<rd::SpriteRenderer> sprr;
    std::string FistTag = tags::kPlayer;
};

// On the main camera: follows the character across, never up or down.
class CameraFollow : public rd::Behaviour {
public:
    float smoothing = 5;
    static void describe(rd::Describe<CameraFollow>& d) { d.field("smoothing", &CameraFollow::smoothing); }

protected:
    void onFirstFrame() override;
    void fixedUpdate() override;

private:
    rd::Ref<rd::SceneObject> target;
    rd::Vec3 offset;
};

// On the flying gun's holder: a flame while the character is in the air.
class Jetpack : public rd::Behaviour {
public:
    rd::Ref<rd::SceneObject> flare;
    static void describe(rd::Describe<Jetpack>& d) { d.field("flare", &Jetpack::flare); }

protected:
    void onFirstFrame() override;
    void update() override;
};

class PlayerSprite : public rd::Behaviour {
public:
    const rd::Sprite* playerBoy = nullptr;
    const rd::Sprite* playerGirl = nullptr;
    rd::Ref<rd::SpriteRenderer> playerSpr;
    static inline rd::Ref<PlayerSprite> playerSprite;

    // Named by the design; no scene binds it and no code calls it.
    void ChangeSprite();
    static void describe(rd::Describe<PlayerSprite>& d) {
        d.field("playerBoy", &PlayerSprite::playerBoy)
            .field("playerGirl", &PlayerSprite::playerGirl)
            .op("ChangeSprite", &PlayerSprite::ChangeSprite);
    }

protected:
    void onFirstFrame() override;
};

class PlayerLeg : public rd::Behaviour {
public:
    static inline rd::Ref<PlayerLeg> playerLeg;
    static void describe(rd::Describe<PlayerLeg>&) {}

protected:
    void onCreate() override { playerLeg = this; }
};

}  // namespace rundown
