// The animation system: animators, particle emitters and texture scrolls
// register with it while they are active. Its phase is the frame's animation
// step, after routines and timers and before the end of the frame: animators
// advance, apply their frames and fire their events; particles move and are
// born; shared materials' textures scroll. Emitters are drawn by the drawing system.
#pragma once

#include <vector>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/internal/roster.h"
#include "platform/particles.h"
#include "platform/sprite.h"

namespace rd {

class AnimationSystem : public System {
public:
    explicit AnimationSystem(Engine& engine);
    ~AnimationSystem() override;
    static AnimationSystem* current();

    void animate() override;

    void add(Animator* a) { animators_.add(a, this); }
    void remove(Animator* a) { animators_.remove(a, this); }
    void add(ParticleEmitter* p) { emitters_.add(p, this); }
    void remove(ParticleEmitter* p) { emitters_.remove(p, this); }
    void add(TextureScroll* t) { scrolls_.add(t, this); }
    void remove(TextureScroll* t) { scrolls_.remove(t, this); }

private:
    Engine& engine_;
    internal::Roster<Animator, AnimationSystem, &Animator::registeredWith_, &Animator::slot_> animators_;
    internal::Roster<ParticleEmitter, AnimationSystem, &ParticleEmitter::animatedBy_, &ParticleEmitter::animationSlot_>
        emitters_;
    internal::Roster<TextureScroll, AnimationSystem, &TextureScroll::registeredWith_, &TextureScroll::slot_> scrolls_;
};

}  // namespace rd
