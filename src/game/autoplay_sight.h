// What the autoplay bot makes of the world around the runner, as a player
// reads the screen: the tops of the ground pieces and the gaps between them,
// the things that hurt with where they are heading, the shots that will kill
// some of them, and how a run along the ground or a jump from it would go
// through all of that in the next second.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/math.h"

namespace rundown::bot {

// The walkable top of one map piece, from `left` to `right`; its first
// `ramp` units rise to the top from `rise` below it.
struct Ground {
    float left = 0, right = 0, top = 0;
    float ramp = 0, rise = 0;
};

// Something that hurts the runner on touch.
struct Threat {
    enum Kind { Zombie, Bird, Spike, Hazard };
    uint64_t id = 0;     // the object's serial, never reused
    Kind kind = Hazard;
    rd::Rect box;        // where it hurts, now
    rd::Vec2 velocity;   // how it moves, as seen over the last frame
    float gravity = 0;   // how hard it is pulled down while above the ground
    float damping = 0;   // how fast the air slows it down
    bool shieldable = true;  // the shield sweeps it away (all but roadside obstacles)
    bool wiped = false;      // opening a gun block clears it away
    bool enemy() const { return kind == Zombie || kind == Bird; }
    bool feetOnly() const { return kind == Spike; }  // spikes hurt only the feet
};

// A question block: a gun block clears the zombies, birds, fireballs and
// spikes of the pieces away as it opens; a shield block puts the shield on.
struct Block {
    rd::Rect box;
    bool shield = false;
};

// A shot in flight, which kills every enemy it passes through.
struct Shot {
    rd::Rect box;
    rd::Vec2 velocity;
};

// The gun in hand as the good player fires it: a tap every `every` seconds
// from `firstShot` seconds on, for as long as there is an enemy to shoot. A
// flash stays by the muzzle for longer than the taps are apart, so that its
// hit area (`box`, from the runner's feet) is there all along; a flying shot
// leaves with its box at `box` from the feet, at `speed`, and flies straight
// on. What the gun does is not known (None) until one of its shots was seen.
struct Gun {
    enum Kind { None, Flash, Flying };
    Kind kind = None;
    rd::Rect box;
    float speed = 0;
    double firstShot = 0, every = 0.1;
};

struct Sight {
    std::vector<Ground> ground;  // by `left`
    std::vector<Threat> threats;
    std::vector<Block> blocks;     // question blocks, to be taken
    std::vector<Shot> shots;       // flying now
    // The gun in hand, for `gunLasts` seconds (a won gun's shots run out, a
    // timed gun's time), and the one it goes back to then.
    Gun gun, then;
    double gunLasts = 1e9;
    // The shield a shield block puts on (none while it has not been seen).
    float shield = 0, shieldAt = 0;
    // The top of the ground under x, or none over a pit.
    std::optional<float> groundAt(float x) const;
};

// The runner as a jump sees it: where its feet are, how fast it runs, the
// speed a jump starts with and how hard gravity pulls it back.
struct Runner {
    rd::Vec2 feet;
    float speed = 6, jumpSpeed = 17, gravity = 54;
    int lives = 3;
    // The shield around it, if it has one: a circle of this radius about
    // the point `shieldAt` above the feet.
    float shield = 0, shieldAt = 0;
};

// How a course of action goes over the next seconds.
struct Outcome {
    bool safe = true;
    double harmAt = 1e9;  // seconds from now to the first harm
    int lives = 0;        // lives the touches on the way cost
    bool fatal = false;   // it ends the run: a fall, a wall, or the last life
    double endsAt = 1e9;  // seconds from now to a fall or a wall
    bool block = false;   // it takes a question block
    // Whether this outcome is to be preferred to `other`.
    bool betterThan(const Outcome& other) const;
};

// Running along the ground for `horizon` seconds.
Outcome runOn(const Sight& sight, const Runner& runner, double horizon);
// Running for `delay` seconds, then jumping, until a little after landing.
Outcome jumpAfter(const Sight& sight, const Runner& runner, double delay);

}  // namespace rundown::bot
