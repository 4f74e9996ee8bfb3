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
    // How far the speed of now carries it, slowed by the air.
    const double c = threat.damping;
    const float carried = c > 1e-4 ? float((1 - std::exp(-c * t)) / c) : float(t);
    b.x += threat.velocity.x * carried;
    const std::optional<float> floor = sight.groundAt(b.x + b.w / 2);
    // At rest on the ground: a fireball rests on a small foot inside it, the
    // part that burns reaching a little below the ground's top.
    const bool sunk =
        floor && threat.box.y < *floor && threat.box.top() > *floor && std::fabs(threat.velocity.y) < 0.5f;
    const bool resting = floor && (std::fabs(threat.box.y - *floor) < 0.05f || sunk) && threat.velocity.y <= 0;
    if (resting) return b;
    const float ft = float(t);
    const float pulled = c > 1e-4 ? float(threat.gravity / c * (ft - carried)) : 0.5f * threat.gravity * ft * ft;
    b.y += threat.velocity.y * carried - pulled;
    if (floor && threat.box.y >= *floor - 0.05f) b.y = std::max(b.y, *floor);
    return b;
}

// A shot the course fires, and when.
struct Fired {
    rd::Rect box;
    float speed = 0;
    double at = 0;
};
// A hit area is counted on only where it overlaps by this much: near its
// edges a thing may slip past between two physics steps.
constexpr float kHitMargin = 0.12f;
// Shots older than this have left the screen.
constexpr double kShotLife = 1.5;

// What befalls the runner along one course of action: each thing met is met
// once (a touch costs a life, a stomp costs nothing), a thing shot or swept
// away by the shield is met no more, and a fall or a wall ends it.
struct Tally {
    std::vector<uint64_t> gone;
    std::vector<Fired> fired;
    bool block = false;
    double shieldFrom = 1e9;  // a shield block's shield is on from then
    double nextShot = 1e9;
    int lives = 0;
    double firstHarm = 1e9;
    std::optional<double> endsAt;  // a fall or a wall

    explicit Tally(const Sight& sight) : nextShot(sight.gun.firstShot) {}
    bool isGone(uint64_t id) const { return std::find(gone.begin(), gone.end(), id) != gone.end(); }
    Outcome outcome(int livesLeft) const {
        Outcome o;
        o.lives = lives;
        o.fatal = endsAt.has_value() || lives >= livesLeft;
        o.safe = lives == 0 && !endsAt;
        o.endsAt = endsAt.value_or(1e9);
        o.harmAt = std::min(firstHarm, o.endsAt);
        o.block = block;
        return o;
    }
};

bool circleTouches(rd::Vec2 c, float r, const rd::Rect& b) {
    const float dx = std::max({b.x - c.x, 0.0f, c.x - b.right()}), dy = std::max({b.y - c.y, 0.0f, c.y - b.top()});
    return dx * dx + dy * dy < r * r;
}

const Gun& gunAt(const Sight& sight, double t) { return t < sight.gunLasts ? sight.gun : sight.then; }

rd::Rect shrunk(const rd::Rect& r) {
    return {r.x + kHitMargin, r.y + kHitMargin, std::max(0.0f, r.w - 2 * kHitMargin),
            std::max(0.0f, r.h - 2 * kHitMargin)};
}

// Whether the shots are over `box` at `t`, with the runner's feet at (x, y).
bool shotAt(const Sight& sight, const Tally& tally, float x, float y, double t, const rd::Rect& box) {
    const Gun& gun = gunAt(sight, t);
    if (gun.kind == Gun::Flash && t >= sight.gun.firstShot) {
        const rd::Rect zone{x + gun.box.x, y + gun.box.y, gun.box.w, gun.box.h};
        if (overlaps(shrunk(zone), box)) return true;
    }
    for (const Fired& f : tally.fired) {
        if (t < f.at || t - f.at > kShotLife) continue;
        rd::Rect b = f.box;
        b.x += f.speed * float(t - f.at);
        if (overlaps(shrunk(b), box)) return true;
    }
    for (const Shot& s : sight.shots) {
        if (t > kShotLife) break;
        const rd::Rect b{s.box.x + s.velocity.x * float(t), s.box.y + s.velocity.y * float(t), s.box.w, s.box.h};
        if (overlaps(shrunk(b), box)) return true;
    }
    return false;
}

// The runner with its feet at (x, y), `t` seconds from now, meets what it
// touches. A zombie's body hurts only a runner on the ground: one in the air
// meets only its feet, and coming down on its head stomps it. What the shots
// reach without touching the runner first is gone, from the next step on.
void meet(const Sight& sight, const Runner& runner, float x, float y, double t, bool airborne, bool falling,
          Tally& tally) {
    for (; tally.nextShot <= t + 1e-9; tally.nextShot += sight.gun.every)
        if (const Gun& gun = gunAt(sight, tally.nextShot); gun.kind == Gun::Flying)
            tally.fired.push_back({{x + gun.box.x, y + gun.box.y, gun.box.w, gun.box.h}, gun.speed, tally.nextShot});
    const rd::Rect body{x - kHalfWidth, y, 2 * kHalfWidth, kHeight};
    const rd::Rect feet{x - kFeetHalfWidth, y - 0.05f, 2 * kFeetHalfWidth, kFeetTop + 0.05f};
    if (!tally.block)
        for (const Block& b : sight.blocks) {
            if (!overlaps(shrunk(b.box), body)) continue;
            tally.block = true;
            if (b.shield && sight.shield > 0) tally.shieldFrom = t;
            if (!b.shield)
                for (const Threat& threat : sight.threats)
                    if (threat.wiped && !tally.isGone(threat.id)) tally.gone.push_back(threat.id);
        }
    const float shield = runner.shield > 0 ? runner.shield : t >= tally.shieldFrom ? sight.shield : 0;
    const float shieldAt = runner.shield > 0 ? runner.shieldAt : sight.shieldAt;
    for (const Threat& threat : sight.threats) {
        if (tally.isGone(threat.id)) continue;
        rd::Rect box = boxAt(sight, threat, t);
        if (shield > 0 && threat.shieldable && circleTouches({x, y + shieldAt}, shield, box)) {
            tally.gone.push_back(threat.id);
            continue;
        }
        const rd::Rect whole = box;
        if (threat.kind == Threat::Zombie && airborne) {
            const rd::Rect head{box.x - 0.1f, box.top() - 0.15f, box.w + 0.2f, 0.6f};
            if (falling && overlaps(feet, head)) {
                tally.gone.push_back(threat.id);
                continue;
            }
            box.h = std::min(box.h, kZombieFeet);
        }
        if (overlaps(threat.feetOnly() ? feet : body, box)) {
            tally.gone.push_back(threat.id);
            ++tally.lives;
            tally.firstHarm = std::min(tally.firstHarm, t);
        } else if (threat.enemy() && shotAt(sight, tally, x, y, t, whole)) {
            tally.gone.push_back(threat.id);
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
bool runFrom(const Sight& sight, const Runner& runner, float x, float y, double t0, double seconds, Tally& tally) {
    for (double t = kStep; t <= seconds + 1e-9; t += kStep) {
        const float at = x + runner.speed * float(t);
        const std::optional<float> top = sight.groundAt(at);
        if (!top || *top > y + kWallHeight - 0.05f) {
            tally.endsAt = t0 + t;
            return false;
        }
        y = *top;
        meet(sight, runner, at, y, t0 + t, false, false, tally);
    }
    return true;
}

// From the feet at (x, y) `t0` seconds from now: run for `delay`, jump, land,
// and run on. A landing with harm soon after is as good as its best next
// jump, looked for `depth` jumps deep.
Outcome jumpFrom(const Sight& sight, const Runner& runner, float x, float y, double t0, double delay, int depth,
                 Tally tally) {
    if (!runFrom(sight, runner, x, y, t0, delay, tally)) return tally.outcome(runner.lives);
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
        meet(sight, runner, x, y, t, true, vy < 0, tally);
        if (vy >= 0) continue;
        const std::optional<float> top = sight.groundAt(x);
        if (!top || y > *top) continue;
        if (prevY < *top - 0.1f) break;  // came at the piece from the side
        if (depth == 0) {
            runFrom(sight, runner, x, *top, t, kAfterLanding, tally);
            return tally.outcome(runner.lives);
        }
        Tally after = tally;
        runFrom(sight, runner, x, *top, t, kLookAfterLanding, after);
        Outcome best = after.outcome(runner.lives);
        if (after.lives == tally.lives && !after.endsAt) return best;
        const double until = std::min(after.firstHarm, after.endsAt.value_or(1e9));
        // The next press comes on the frame after the landing, and lifts off on the one after that.
        for (double d = 2 * kStep; t + d < until; d += 2 * kStep) {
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
    if (block != other.block) return block;
    return harmAt > other.harmAt;
}

Outcome runOn(const Sight& sight, const Runner& runner, double horizon) {
    Tally tally(sight);
    runFrom(sight, runner, runner.feet.x, runner.feet.y, 0, horizon, tally);
    return tally.outcome(runner.lives);
}

Outcome jumpAfter(const Sight& sight, const Runner& runner, double delay) {
    return jumpFrom(sight, runner, runner.feet.x, runner.feet.y, 0, delay, 1, Tally(sight));
}

}  // namespace rundown::bot
