#include "game/autoplay_sight.h"

#include <algorithm>
#include <cmath>

namespace rundown::bot {

namespace {
constexpr double kStep = 1.0 / 60.0;  // the physics step the runner moves by
// The runner's body (its box and the circle at its feet), a little wider than
// it is so that a near miss counts as a touch; its feet, which spikes hurt.
constexpr float kHalfWidth = 0.3f + 0.08f, kHeight = 1.5f + 0.08f;
constexpr float kFeetHalfWidth = 0.25f, kFeetTop = 0.2f;
// The runner stops dead when the point ahead of it at this height meets ground.
constexpr float kWallAhead = 0.5f, kWallHeight = 0.9f;
// After landing, harm this soon cannot be jumped again; harm within the
// longer look is met with a next jump.
constexpr double kAfterLanding = 0.1, kLookAfterLanding = 0.6;
// The height of a zombie's feet, the part of it that hurts a runner in the air.
constexpr float kZombieFeet = 0.3f;

bool overlaps(const rd::Rect& a, const rd::Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.top() && b.y < a.top();
}

// Where the threat's box is `t` seconds from now. What falls stops on the ground.
rd::Rect boxAt(const Sight& sight, const Threat& threat, double t) {
    rd::Rect b = threat.box;
    b.x += threat.velocity.x * float(t);
    const std::optional<float> floor = sight.groundAt(b.x + b.w / 2);
    const bool resting = floor && std::fabs(threat.box.y - *floor) < 0.05f && threat.velocity.y <= 0;
    if (resting) return b;
    const float ft = float(t);
    b.y += threat.velocity.y * ft - 0.5f * threat.gravity * ft * ft;
    if (floor && threat.box.y >= *floor - 0.05f) b.y = std::max(b.y, *floor);
    return b;
}

// What befalls the runner along one course of action: each thing met is met
// once (a touch costs a life, a stomp costs nothing), and a fall or a wall
// ends it.
struct Tally {
    std::vector<uint64_t> met;
    int lives = 0;
    double firstHarm = 1e9;
    std::optional<double> endsAt;  // a fall or a wall

    bool hasMet(uint64_t id) const { return std::find(met.begin(), met.end(), id) != met.end(); }
    Outcome outcome(int livesLeft) const {
        Outcome o;
        o.lives = lives;
        o.fatal = endsAt.has_value() || lives >= livesLeft;
        o.safe = lives == 0 && !endsAt;
        o.endsAt = endsAt.value_or(1e9);
        o.harmAt = std::min(firstHarm, o.endsAt);
        return o;
    }
};

// The runner with its feet at (x, y), `t` seconds from now, meets what it
// touches. A zombie's body hurts only a runner on the ground: one in the air
// meets only its feet, and coming down on its head stomps it.
void meet(const Sight& sight, float x, float y, double t, bool airborne, bool falling, Tally& tally) {
    const rd::Rect body{x - kHalfWidth, y, 2 * kHalfWidth, kHeight};
    const rd::Rect feet{x - kFeetHalfWidth, y - 0.05f, 2 * kFeetHalfWidth, kFeetTop + 0.05f};
    for (const Threat& threat : sight.threats) {
        if (tally.hasMet(threat.id)) continue;
        rd::Rect box = boxAt(sight, threat, t);
        if (threat.kind == Threat::Zombie && airborne) {
            const rd::Rect head{box.x - 0.1f, box.top() - 0.15f, box.w + 0.2f, 0.6f};
            if (falling && overlaps(feet, head)) {
                tally.met.push_back(threat.id);
                continue;
            }
            box.h = std::min(box.h, kZombieFeet);
        }
        if (overlaps(threat.feetOnly() ? feet : body, box)) {
            tally.met.push_back(threat.id);
            ++tally.lives;
            tally.firstHarm = std::min(tally.firstHarm, t);
        }
    }
}

// The runner's point ahead, at wall height, inside a piece's side.
bool atWall(const Sight& sight, float x, float y) {
    const std::optional<float> top = sight.groundAt(x + kWallAhead);
    const float probe = y + kWallHeight;
    return top && probe < *top - 0.02f && probe > *top - 3.0f;
}

// Runs on the ground from (x, y) for `seconds`, starting `t0` seconds from
// now; false when it ends in a pit or at a wall.
bool runFrom(const Sight& sight, float speed, float x, float y, double t0, double seconds, Tally& tally) {
    for (double t = kStep; t <= seconds + 1e-9; t += kStep) {
        const float at = x + speed * float(t);
        const std::optional<float> top = sight.groundAt(at);
        if (!top || *top > y + kWallHeight - 0.05f) {
            tally.endsAt = t0 + t;
            return false;
        }
        y = *top;
        meet(sight, at, y, t0 + t, false, false, tally);
    }
    return true;
}

// From the feet at (x, y) `t0` seconds from now: run for `delay`, jump, land,
// and run on. A landing with harm soon after is as good as its best next
// jump, looked for `depth` jumps deep.
Outcome jumpFrom(const Sight& sight, const Runner& runner, float x, float y, double t0, double delay, int depth,
                 Tally tally) {
    if (!runFrom(sight, runner.speed, x, y, t0, delay, tally)) return tally.outcome(runner.lives);
    const int steps = int(delay / kStep + 0.5);
    x += runner.speed * float(steps * kStep);
    if (std::optional<float> top = sight.groundAt(x)) y = *top;
    float vy = runner.jumpSpeed;
    float lowest = y;
    for (const Ground& g : sight.ground) lowest = std::min(lowest, g.top);
    double t = t0 + steps * kStep;
    for (int i = 0; i < 240; ++i) {
        t += kStep;
        const float prevY = y;
        vy -= runner.gravity * float(kStep);
        y += vy * float(kStep);
        x += runner.speed * float(kStep);
        if (atWall(sight, x, y) || y < lowest - 3) break;  // a wall, or down a pit
        meet(sight, x, y, t, true, vy < 0, tally);
        if (vy >= 0) continue;
        const std::optional<float> top = sight.groundAt(x);
        if (!top || y > *top) continue;
        if (prevY < *top - 0.1f) break;  // came at the piece from the side
        if (depth == 0) {
            runFrom(sight, runner.speed, x, *top, t, kAfterLanding, tally);
            return tally.outcome(runner.lives);
        }
        Tally after = tally;
        runFrom(sight, runner.speed, x, *top, t, kLookAfterLanding, after);
        Outcome best = after.outcome(runner.lives);
        if (after.lives == tally.lives && !after.endsAt) return best;
        const double until = std::min(after.firstHarm, after.endsAt.value_or(1e9));
        for (double d = kStep; t + d < until; d += 2 * kStep) {
            const Outcome next = jumpFrom(sight, runner, x, *top, t, d, depth - 1, tally);
            if (next.betterThan(best)) best = next;
            if (best.lives == tally.lives && !best.fatal) break;
        }
        return best;
    }
    tally.endsAt = t;
    return tally.outcome(runner.lives);
}
}  // namespace

std::optional<float> Sight::groundAt(float x) const {
    std::optional<float> top;
    for (const Ground& g : ground) {
        if (g.left > x) break;
        if (x > g.right) continue;
        float here = g.top;
        if (g.ramp > 0 && x < g.left + g.ramp) here -= g.rise * (1 - (x - g.left) / g.ramp);
        top = top ? std::max(*top, here) : here;
    }
    return top;
}

bool Outcome::betterThan(const Outcome& other) const {
    if (safe != other.safe) return safe;
    if (fatal != other.fatal) return !fatal;
    if (lives != other.lives) return lives < other.lives;
    return harmAt > other.harmAt;
}

Outcome runOn(const Sight& sight, const Runner& runner, double horizon) {
    Tally tally;
    runFrom(sight, runner.speed, runner.feet.x, runner.feet.y, 0, horizon, tally);
    return tally.outcome(runner.lives);
}

Outcome jumpAfter(const Sight& sight, const Runner& runner, double delay) {
    return jumpFrom(sight, runner, runner.feet.x, runner.feet.y, 0, delay, 1, {});
}

}  // namespace rundown::bot
