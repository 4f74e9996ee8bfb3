#include "platform/internal/animation_system.h"

namespace rd {

namespace {
AnimationSystem* gCurrent = nullptr;
}  // namespace

AnimationSystem::AnimationSystem(Engine& engine) : engine_(engine) { gCurrent = this; }

AnimationSystem::~AnimationSystem() {
    animators_.release();
    emitters_.release();
    scrolls_.release();
    if (gCurrent == this) gCurrent = nullptr;
}

AnimationSystem* AnimationSystem::current() { return gCurrent; }

void AnimationSystem::animate() {
    const int64_t scaled = engine_.deltaUs(), unscaled = engine_.unscaledDeltaUs();
    // Events may switch objects on and off: walk a copy, skip what left meanwhile.
    std::vector<Animator*> list = animators_.items();
    for (Animator* a : list)
        if (a->alive() && a->registeredWith_ == this && a->isActiveAndEnabled()) a->advance(scaled, unscaled);
    std::vector<ParticleEmitter*> emitters = emitters_.items();
    for (ParticleEmitter* p : emitters)
        if (p->alive() && p->animatedBy_ == this && p->isActiveAndEnabled())
            p->simulate(float(double(p->unscaledTime ? unscaled : scaled) * 1e-6));
    // A scroll moves while a sprite renderer on its object is drawn.
    std::vector<TextureScroll*> scrolls = scrolls_.items();
    for (TextureScroll* t : scrolls) {
        if (!t->alive() || t->registeredWith_ != this || !t->enabled()) continue;
        bool drawn = false;
        for (SpriteRenderer* r : t->object()->getAll<SpriteRenderer>()) drawn = drawn || r->isActiveAndEnabled();
        if (drawn) t->step(double(t->unscaledTime ? unscaled : scaled) * 1e-6);
    }
}

}  // namespace rd
