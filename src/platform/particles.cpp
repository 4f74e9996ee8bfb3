#include "particles.h"

#include <algorithm>
#include <cmath>

#include "internal/animation_system.h"

namespace rd {

float ParticleEmitter::uniform(float lo, float hi) {
    // The emitter's own generator: weather must not move the game's random sequence.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 7;
    rng_ ^= rng_ << 17;
    double u = double(rng_ >> 11) / double(1ull << 53);
    return lo + float(u) * (hi - lo);
}

void ParticleEmitter::play() {
    playing_ = true;
    if (prewarm && particles_.empty()) {
        // As if it had been running for a whole lifetime already.
        const float step = 1.0f / 30.0f;
        for (float t = 0; t < lifetime; t += step) simulate(step);
    }
}

void ParticleEmitter::stop() { playing_ = false; }

void ParticleEmitter::clear() {
    particles_.clear();
    carry_ = 0;
}

void ParticleEmitter::emit(int count) {
    if (!object()) return;
    Vec3 at = object()->position();
    for (int i = 0; i < count; ++i) spawn(at.xy());
}

ParticleEmitter::~ParticleEmitter() {
    if (animatedBy_) animatedBy_->remove(this);
}

void ParticleEmitter::onDestroyed() {
    WorldDrawable::onDestroyed();
    if (animatedBy_) animatedBy_->remove(this);
}

void ParticleEmitter::onActiveChanged(bool active) {
    WorldDrawable::onActiveChanged(active);
    if (active) {
        if (AnimationSystem* a = AnimationSystem::current()) a->add(this);
        if (!started_) {
            started_ = true;
            rng_ ^= id().serial * 0x9e3779b97f4a7c15ull;
            if (!rng_) rng_ = 1;
        }
        if (playOnStart && !playing_) play();
    } else {
        if (animatedBy_) animatedBy_->remove(this);
        // Hidden weather starts afresh when it is shown again.
        playing_ = false;
        clear();
    }
}

void ParticleEmitter::spawn(Vec2 origin) {
    if (int(particles_.size()) >= maxParticles) return;
    Particle p;
    p.position = {origin.x + uniform(-0.5f, 0.5f) * area.x, origin.y + uniform(-0.5f, 0.5f) * area.y};
    p.velocity = {uniform(velocityMin.x, velocityMax.x), uniform(velocityMin.y, velocityMax.y)};
    p.life = std::max(lifetime, 0.01f);
    // A few steps of size only, so the software renderer keeps one picture per step.
    p.size = std::round(uniform(sizeMin, sizeMax) * 8.0f) / 8.0f;
    particles_.push_back(p);
}

void ParticleEmitter::simulate(float dt) {
    if (dt <= 0) return;
    for (auto& p : particles_) {
        p.age += dt;
        p.velocity = p.velocity + gravity * dt;
        p.position = p.position + p.velocity * dt;
    }
    particles_.erase(
        std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.age >= p.life; }),
        particles_.end());
    if (!playing_ || rate <= 0 || !object()) return;
    carry_ += double(rate) * dt;
    Vec3 at = object()->position();
    int n = int(carry_);
    carry_ -= n;
    for (int i = 0; i < n; ++i) {
        size_t before = particles_.size();
        spawn(at.xy());
        if (particles_.size() == before) break;
        // Spread the births of one step over it, so they do not fly in rows.
        Particle& q = particles_.back();
        float back = dt * (float(i) + 0.5f) / float(n);
        q.position = q.position + q.velocity * back;
        q.age = back;
    }
}

}  // namespace rd
