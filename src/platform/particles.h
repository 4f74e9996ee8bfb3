// Particle emitters for weather and small effects: sprites born at a rate in a
// box around the emitter, flying with a random velocity for a lifetime. The
// animation system moves them; the drawing system draws them.
#pragma once

#include <cstdint>
#include <vector>

#include "sprite.h"

namespace rd {

class AnimationSystem;

class ParticleEmitter : public WorldDrawable {
public:
    ~ParticleEmitter() override;
    const Sprite* sprite = nullptr;
    Color color;
    bool playOnStart = true;
    float rate = 30;     // particles per second
    float lifetime = 2;  // seconds
    Vec2 velocityMin{0, -1}, velocityMax{0, -1};
    Vec2 area{1, 0};                 // the birth box, centred on the emitter (world units)
    Vec2 gravity;                    // added to the velocity every second
    float sizeMin = 1, sizeMax = 1;  // scale of the sprite
    int maxParticles = 400;
    // Fills the air at once, as though the emitter had run for a lifetime already.
    bool prewarm = false;
    bool unscaledTime = false;

    void play();
    // Ends the births; the living particles fly on until their time is up.
    void stop();
    void clear();
    // A burst of n particles at once, playing or not.
    void emit(int count);
    bool isPlaying() const { return playing_; }
    size_t particleCount() const { return particles_.size(); }

    struct Particle {
        Vec2 position, velocity;
        float age = 0, life = 1, size = 1;
    };
    const std::vector<Particle>& particles() const { return particles_; }

    // Each particle is its sprite drawn at this scale: far larger, and one
    // picture would cost more memory than the screen holds pixels many times over.
    static constexpr float kMaxScale = 100;
    static std::string scaleCheck(float s) {
        return s >= 0 && s <= kMaxScale ? std::string() : "expected a particle's scale from 0 to 100";
    }

    static void describe(Describe<ParticleEmitter>& d) {
        d.field("sprite", &ParticleEmitter::sprite)
            .field("color", &ParticleEmitter::color)
            .field("playOnStart", &ParticleEmitter::playOnStart)
            .field("rate", &ParticleEmitter::rate)
            .field("lifetime", &ParticleEmitter::lifetime)
            .field("velocityMin", &ParticleEmitter::velocityMin)
            .field("velocityMax", &ParticleEmitter::velocityMax)
            .field("area", &ParticleEmitter::area)
            .field("gravity", &ParticleEmitter::gravity)
            .field("sizeMin", &ParticleEmitter::sizeMin, scaleCheck)
            .field("sizeMax", &ParticleEmitter::sizeMax, scaleCheck)
            .field("maxParticles", &ParticleEmitter::maxParticles)
            .field("prewarm", &ParticleEmitter::prewarm)
            .field("unscaledTime", &ParticleEmitter::unscaledTime)
            .field("sortingLayer", &ParticleEmitter::sortingLayer)
            .field("sortingOrder", &ParticleEmitter::sortingOrder)
            .op("play", &ParticleEmitter::play)
            .op("stop", &ParticleEmitter::stop)
            .op("emit", &ParticleEmitter::emit);
    }

    // One step of the animation phase (the animation system calls it).
    void simulate(float dt);

protected:
    void onActiveChanged(bool active) override;
    void onDestroyed() override;

private:
    friend class AnimationSystem;
    void spawn(Vec2 origin);
    float uniform(float lo, float hi);
    bool playing_ = false;
    bool started_ = false;
    double carry_ = 0;  // fractions of a particle owed from earlier steps
    uint64_t rng_ = 0x9e3779b97f4a7c15ull;
    std::vector<Particle> particles_;
    AnimationSystem* animatedBy_ = nullptr;
    size_t animationSlot_ = 0;
};

}  // namespace rd
