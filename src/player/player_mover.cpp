#include "player/player_mover.h"

#include <algorithm>

#include "audio/audio_players.h"
#include "options/bindings.h"
#include "run/keys.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "run/game_manager.h"
#include "run/tags.h"

namespace rundown {

void PlayerMover::onCreate() {
    object()->setTag(FistTag);
    whichPlayer = rd::Settings::getInt(keys::kSelectedPlayer);
}

void PlayerMover::onActivate() {
    if (rd::Animator* a = animator.get()) a->setEnabled(true);
}

void PlayerMover::onFirstFrame() {
    playerBody = object()->get<rd::RigidBody>();
    // An animator assigned from outside is kept when the object has none of its own.
    if (rd::Animator* a = object()->get<rd::Animator>()) animator = a;
    sprr = object()->get<rd::SpriteRenderer>();
    groundMask = rd::LayerMask::of({"Ground"}).value();
    isGround = false;
    playerMove = this;
}

void PlayerMover::update() {
    rd::RigidBody* rb = playerBody.get();
    rd::Animator* anim = animator.get();

    // 1. Keep the selected character's run going, unless it is showing its hurt.
    if (anim) {
        if (whichPlayer == 1) {
            if (anim->currentState() != "girlHurt") anim->play("playerRunG");
        } else if (whichPlayer == 0) {
            if (anim->currentState() != "boyHurt") anim->play("playerRun");
        }
    }
    // 2. Run at the set speed; gravity keeps the vertical.
    if (rb) rb->setVelocity({playerSpeed, rb->velocity().y});
    // 3. Ground under the feet.
    if (rd::SceneObject* g = checkGroundPos.get())
        isGround = rd::Physics::overlapCircle(g->position().xy(), 0.1f, rd::LayerMask{groundMask}) != nullptr;
    // 4. Holding Space jumps on every frame that finds ground. Its press, on
    // the ground or not, is a jump press to the hint, as the button's is. A
    // jump key of the player's own does the same, but for its press, which
    // is the jump button's own.
    const rd::Key hold = bindings::jumpHoldKey();
    const bool ownKey = bindings::keyRebound(bindings::Action::Jump);
    if (rd::Input::pressed(hold) && !ownKey)
        if (GameManager* gm = GameManager::_GameManager.get()) gm->jumpHintUsed();
    if (rd::Input::held(hold) && isGround && !(ownKey && rd::Input::pressed(hold))) {
        Jump(playerJumpForce);
        Sfx::play(sound::kJump);
    }
    // 5. A wall ahead stops the character dead and drops it.
    if (rd::SceneObject* w = checkwall.get()) {
        if (rd::Physics::overlapCircle(w->position().xy(), 0.1f, rd::LayerMask{groundMask})) {
            playerSpeed = 0;
            if (rb) rb->setGravityScale(500);
        }
    }
    // 6. The still picture of flight, once per disabling of the animation.
    if (anim && !anim->enabled() && !check) {
        check = true;
        GameManager* gm = GameManager::_GameManager.get();
        if (gm && gm->life >= 1) {
            for (int i = 0; i < 2; ++i)
                if (i == whichPlayer && GameManager::fly == 1 && static_cast<size_t>(i) < idle.size())
                    if (rd::SpriteRenderer* r = sprr.get()) r->setSprite(idle[static_cast<size_t>(i)]);
        }
    }
}

// Replaces the vertical speed instead of adding to it, so repeated calls don't stack. Testing for
// ground is left to the caller.
void PlayerMover::Jump(float force) {
    if (rd::RigidBody* rb = playerBody.get()) rb->setVelocity({rb->velocity().x, force});
}

void PlayerMover::Run() {
    if (rd::RigidBody* rb = playerBody.get()) rb->setVelocity({playerSpeed, rb->velocity().y});
}

bool PlayerMover::I_Can_See() {
    rd::Collider* c = col.get();
    rd::Camera* cam = rd::Camera::main();
    return c && cam && cam->inView(c->bounds());
}

bool PlayerMover::GenOnGroundCondition() {
    rd::Vec3 p = object()->position();
    rd::Vec2 from{p.x, p.y + 0.3f}, to{p.x + 20, p.y + 0.3f};
    bool hit = rd::Physics::lineCast(from, to, rd::LayerMask{groundMask}).collider != nullptr;
    rd::Log::line(hit ? "hit" : "nohit");
    return hit;
}

rd::Routine PlayerMover::Back2Run() {
    co_await rd::wait(0.08);
    if (rd::Animator* a = animator.get()) a->setEnabled(true);
}

void CameraFollow::onFirstFrame() {
    target = rd::findWithTag(tags::kPlayer);
    if (rd::SceneObject* t = target.get()) offset = object()->position() - t->position();
}

void CameraFollow::fixedUpdate() {
    rd::SceneObject* t = target.get();
    if (!t) {
        setEnabled(false);
        return;
    }
    // Only x follows the target; y eases towards 0 and z towards -10.
    rd::Vec3 desired{t->position().x + offset.x, 0, -10};
    rd::Vec3 at = object()->position();
    // The share of the gap closed per step: smoothing 5 with a step of 0.02 gives 0.1. The cap at
    // 1 prevents overshooting on long steps.
    float k = std::min(1.0f, smoothing * rd::Time::fixedDeltaTime());
    object()->setPosition(at + (desired - at) * k);
}

void Jetpack::onFirstFrame() {
    if (rd::SceneObject* f = flare.get()) f->setActive(false);
    if (GameManager* gm = GameManager::_GameManager.get())
        if (rd::SceneObject* label = gm->objCountDown.get()) label->setActive(true);
}

void Jetpack::update() {
    PlayerMover* pm = PlayerMover::playerMove.get();
    if (rd::SceneObject* f = flare.get(); f && pm) f->setActive(!pm->isGround);
}

void PlayerSprite::onFirstFrame() {
    playerSprite = this;
    playerSpr = object()->get<rd::SpriteRenderer>();
}

void PlayerSprite::ChangeSprite() {
    rd::SpriteRenderer* r = playerSpr.get();
    if (!r) return;
    int which = rd::Settings::getInt(keys::kSelectedPlayer);
    if (which == 0) r->setSprite(playerBoy);
    else if (which == 1) r->setSprite(playerGirl);
}

}  // namespace rundown
