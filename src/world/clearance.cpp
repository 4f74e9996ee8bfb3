#include "world/clearance.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "enemies/zombies.h"
#include "pickups/hazards.h"
#include "pickups/spikes.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "player/player_mover.h"
#include "run/common.h"
#include "world/map.h"

namespace rundown::clearance {

namespace {
// Half the runner's width at its widest, the circle at its feet.
constexpr float kRunnerHalf = 0.3f;
// Room for a press a frame early or late, and for a landing at a pit's edge.
constexpr float kMargin = 0.5f;
// A jump over an obstacle clears its top by this much.
constexpr float kOver = 0.1f;
// The pace rises every few seconds: what is placed far ahead is met a step or
// two faster than the runner goes now.
constexpr float kPaceAhead = 1.1f;
// The runner's height, and how far a step up from one piece to the next
// throws it above its run.
constexpr float kRunnerHeight = 1.5f, kBump = 0.4f;
// A bird keeps coming as the runner lands: more room about where they meet.
constexpr float kFlyingRoom = 1.0f;
// A dropped zombie lands at least this far ahead of the runner.
constexpr float kDropAhead = 2.5f;
// Ground this near one height is level: a zombie stands on it.
constexpr float kLevel = 0.02f;
// How far a place is moved at a time.
constexpr float kStep = 0.25f;

struct Span {
    float a = 0, b = 0;
};

struct Jump {
    float length = 0;  // from take-off to landing
    float speed = 0, up = 0, gravity = 1;
    // How far the runner goes from take-off before its feet are `height` up
    // (and how far before landing they come down through it again); none
    // when a jump never gets that high.
    std::optional<float> leadTo(float height) const {
        const float d = up * up - 2 * gravity * height;
        if (d < 0) return std::nullopt;
        return speed * (up - std::sqrt(d)) / gravity;
    }
};

Jump jumpNow() {
    Jump j;
    const PlayerMover* pm = PlayerMover::playerMove.get();
    const rd::RigidBody* body = pm && pm->object() ? pm->object()->get<rd::RigidBody>() : nullptr;
    j.speed = std::max(pm ? pm->playerSpeed : 6.0f, 1.0f) * kPaceAhead;
    j.up = pm ? pm->playerJumpForce : 17.0f;
    j.gravity = std::max(std::fabs(rd::Physics::gravity().y) * (body ? body->gravityScale() : 1.0f), 1.0f);
    j.length = j.speed * 2 * j.up / j.gravity;
    return j;
}

// The ground laid so far: the tops of the pieces, and the pits between them.
struct Ground {
    std::vector<rd::Rect> pieces;  // by left end
    std::vector<Span> pits;
    float end = -1e30f;  // where the laid ground ends

    explicit Ground(float upTo) {
        // What lies ahead is laid now, so that a place is judged on the ground it will have.
        if (Demo* map = Demo::mapDemo.get())
            for (int guard = 0; guard < 16 && map->newestEnd() < upTo; ++guard) map->GenMap();
        for (Obj* o : rd::findObjectsOfType<Obj>())
            if (const rd::Collider* c = o->object()->get<rd::Collider>()) pieces.push_back(c->bounds());
        std::sort(pieces.begin(), pieces.end(), [](const rd::Rect& l, const rd::Rect& r) { return l.x < r.x; });
        for (const rd::Rect& p : pieces) {
            if (end > -1e29f && p.x > end + 0.01f) pits.push_back({end, p.x});
            end = std::max(end, p.right());
        }
    }
    float topAt(float x) const { return highestBetween(x, x); }
    float highestBetween(float from, float to) const {
        float top = -1e30f;
        for (const rd::Rect& p : pieces)
            if (p.x <= to && from <= p.right()) top = std::max(top, p.top());
        return top;
    }
};

// The hit box of a roadside obstacle, the picture it stands in.
std::optional<rd::Rect> obstacleBox(const rd::SceneObject& o) {
    const rd::SceneObject* pic = o.find("Picture");
    const rd::Collider* c = pic ? pic->get<rd::Collider>() : nullptr;
    if (!c || !c->enabled()) return std::nullopt;
    return c->bounds();
}

// Where a spinning ball's centre may not be, next to an obstacle that has to
// be jumped: a jump over it would meet the ball on the way up or down.
std::optional<Span> ballKeepsOff(const rd::Rect& obstacle, float ballHalf, const Jump& jump, const Ground& ground) {
    const std::optional<float> lead = jump.leadTo(obstacle.top() - ground.topAt(obstacle.x + obstacle.w / 2) + kOver);
    if (!lead) return std::nullopt;  // no jump clears it: it is passed some other way
    const float reach = kRunnerHalf + *lead + ballHalf + kRunnerHalf + kMargin;
    return Span{obstacle.x - reach, obstacle.right() + reach};
}

// Whether something at the height of a jump, `half` wide each side of `x`,
// leaves a way past the pits and the roadside obstacles (and with
// `everyObstacle`, the spikes and fireballs too).
bool ballClear(float x, float half, const Jump& jump, const Ground& ground, bool everyObstacle) {
    // The runner passes under the ball on the ground: a pit there, or just
    // before or after it, has its jump meet the ball.
    const float keep = half + kRunnerHalf + kMargin;
    if (x + keep > ground.end) return false;
    for (const Span& pit : ground.pits)
        if (x + keep > pit.a && x - keep < pit.b) return false;
    auto keepsOff = [&](const rd::Rect& box) {
        const std::optional<Span> off = ballKeepsOff(box, half, jump, ground);
        return off && x > off->a && x < off->b;
    };
    for (CayThong* t : rd::findObjectsOfType<CayThong>())
        if (const std::optional<rd::Rect> box = obstacleBox(*t->object()); box && keepsOff(*box)) return false;
    if (!everyObstacle) return true;
    // What else lies on the ground to be jumped: spikes, and fireballs
    // (where they come down).
    for (SpikeBase* spike : rd::findObjectsOfType<SpikeBase>())
        if (const rd::Collider* c = spike->object()->get<rd::Collider>(); c && c->enabled() && keepsOff(c->bounds()))
            return false;
    for (CauLua1* f : rd::findObjectsOfType<CauLua1>())
        if (const rd::Collider* c = f->object()->get<rd::Collider>(); c && c->enabled()) {
            rd::Rect down = c->bounds();
            const float top = ground.topAt(down.x + down.w / 2);
            if (top < -1e29f) continue;
            down.y = top;
            if (keepsOff(down)) return false;
        }
    return true;
}

// Whether an obstacle with its box at `box` and a pit can both be jumped:
// one jump over both, or one after the other with room to land between.
bool jumpsBoth(const rd::Rect& box, const Span& pit, const Jump& jump, float lead) {
    const float offFrom = std::min(pit.a, box.x - kRunnerHalf - lead);
    const float landFrom = std::max(pit.b + kMargin, box.right() + kRunnerHalf + lead);
    if (landFrom - offFrom <= jump.length - kMargin) return true;
    if (box.right() < pit.a) return pit.a - (box.right() + kRunnerHalf + lead) >= 2 * kMargin;
    return box.x - kRunnerHalf - lead - (pit.b + kMargin) >= kMargin;
}

bool obstacleClear(const rd::Rect& box, const rd::SceneObject& self, const Jump& jump, const Ground& ground) {
    if (box.right() + jump.length > ground.end) return false;
    const float height = box.top() - ground.topAt(box.x + box.w / 2) + kOver;
    const std::optional<float> lead = jump.leadTo(height);
    if (!lead) return true;  // no jump clears it anyway: nothing to keep it from
    for (const Span& pit : ground.pits)
        if (pit.b > box.x - jump.length && pit.a < box.right() + jump.length && !jumpsBoth(box, pit, jump, *lead))
            return false;
    for (FireBall* f : rd::findObjectsOfType<FireBall>()) {
        if (f->object() == &self) continue;
        const rd::Collider* c = f->object()->get<rd::Collider>();
        if (!c) continue;
        const rd::Rect ball = c->bounds();
        if (const std::optional<Span> off = ballKeepsOff(box, ball.w / 2, jump, ground)) {
            const float at = ball.x + ball.w / 2;
            if (at > off->a && at < off->b) return false;
        }
    }
    return true;
}
}  // namespace

float placeForDrop(const rd::SceneObject& zombie, float to) {
    const rd::Vec3 at = zombie.position();
    const PlayerMover* pm = PlayerMover::playerMove.get();
    const rd::RigidBody* body = zombie.get<rd::RigidBody>();
    const zombieMove* walk = zombie.get<zombieMove>();
    if (!pm || !pm->object() || !body) return at.x;
    const Ground ground(to + 1);
    const float below = ground.topAt(at.x);
    const float g = std::fabs(rd::Physics::gravity().y) * body->gravityScale();
    if (below < -1e29f || at.y <= below || g <= 0) return at.x;  // through a pit, or there already
    const float fall = std::sqrt(2 * (at.y - below) / g);
    const float runner = pm->object()->position().x + std::max(pm->playerSpeed, 0.0f) * fall;
    const float walked = walk ? walk->zombieSpeed * fall : 0;
    return std::min(std::max(at.x, runner + kDropAhead - walked), std::max(at.x, to));
}

float placeForProbe(const rd::SceneObject& probe, const rd::SceneObject& zombie, float viewRight) {
    const rd::Vec3 at = probe.position();
    const PlayerMover* pm = PlayerMover::playerMove.get();
    const rd::RigidBody* body = probe.get<rd::RigidBody>();
    const rd::RigidBody* zombieBody = zombie.get<rd::RigidBody>();
    const rd::Collider* probeBox = probe.get<rd::Collider>();
    const rd::Collider* zombieBox = zombie.get<rd::Collider>();
    if (!pm || !pm->object() || !body || !zombieBody || !probeBox || !zombieBox) return at.x;
    const float g = std::fabs(rd::Physics::gravity().y);
    const float gProbe = g * body->gravityScale(), gZombie = g * zombieBody->gravityScale();
    if (gProbe <= 0 || gZombie <= 0) return at.x;
    const float runner = pm->object()->position().x, pace = std::max(pm->playerSpeed, 0.0f);
    // The zombie comes out where the probe's centre stands, a radius above the
    // ground, and drops from there onto its feet, walking at the runner.
    const float radius = probeBox->bounds().h / 2;
    const rd::Rect z = zombieBox->bounds();
    const rd::Vec3 zAt = zombie.position();
    // It comes out facing the runner, whichever way it faced when put away.
    const bool mirrored = zombie.lossyScale().x < 0;
    const float zLeft = mirrored ? zAt.x - z.right() : z.x - zAt.x;
    const float zRight = mirrored ? zAt.x - z.x : z.right() - zAt.x;
    const float settle = std::sqrt(2 * std::max(radius + (z.y - zAt.y), 0.0f) / gZombie);
    const zombieMove* walk = zombie.get<zombieMove>();
    const float walked = walk ? -std::fabs(walk->zombieSpeed) * settle : 0;
    // The longest fall that brings a zombie: below the view, the probe is put away.
    const float longest = std::sqrt(2 * std::max(at.y - screenBottom(), 0.0f) / gProbe);
    const Ground laid(viewRight + pace * longest + 1);  // the ground it may come down on, laid first
    const rd::LayerMask groundMask = rd::LayerMask::of({"Ground"});
    auto surface = [&](float x) -> std::optional<float> {
        const rd::LineHit hit = rd::Physics::lineCast({x, at.y}, {x, screenBottom()}, groundMask);
        if (!hit) return std::nullopt;
        return hit.point.y;
    };
    for (float x = at.x; x + zRight + kMargin <= viewRight + pace * longest; x += kStep) {
        const std::optional<float> top = surface(x);
        if (!top || at.y <= *top + radius) continue;  // a pit, or ground as high as the probe
        // On level ground, with room to land before it walks off: one that
        // comes out on a piece's sloped end, or over a pit's edge or a step
        // down, slides off and comes down later, nearer the runner.
        const float from = x + zLeft + walked - kMargin, to = x + zRight;
        bool level = true;
        for (int i = 0; i <= 4 && level; ++i) {
            const std::optional<float> y = surface(from + (to - from) * float(i) / 4);
            level = y && std::fabs(*y - *top) < kLevel;
        }
        if (!level) continue;
        const float fall = std::sqrt(2 * (at.y - *top - radius) / gProbe);
        // In view as it comes out, the view having followed the runner.
        if (x + zRight + kMargin > viewRight + pace * fall) continue;
        if (x + walked >= runner + pace * (fall + settle) + kDropAhead) return x;
    }
    return at.x;
}

rd::Vec2 placeForBird(const rd::SceneObject& bird, float speed, float to) {
    rd::Vec2 at = bird.position().xy();
    const PlayerMover* pm = PlayerMover::playerMove.get();
    if (!pm || !pm->object()) return at;
    // Its box, every part of it that hurts, from where it stands.
    std::optional<rd::Rect> box;
    auto grow = [&box](const rd::SceneObject& o) {
        const rd::Collider* c = o.get<rd::Collider>();
        if (!c || !c->enabled()) return;
        const rd::Rect b = c->bounds();
        if (!box) box = b;
        const float x0 = std::min(box->x, b.x), y0 = std::min(box->y, b.y);
        box = rd::Rect{x0, y0, std::max(box->right(), b.right()) - x0, std::max(box->top(), b.top()) - y0};
    };
    grow(bird);
    for (const rd::SceneObject* child : bird.children()) grow(*child);
    const float half = box ? box->w / 2 : 0.5f, bottom = box ? box->y - at.y : -0.5f;
    const float runner = pm->object()->position().x, pace = std::max(pm->playerSpeed, 0.0f);
    if (pace - speed <= 0 || at.x <= runner) return at;
    const Jump jump = jumpNow();
    const Ground ground(runner + (to - runner) * pace / (pace - speed) + jump.length * 2);
    auto meeting = [&](float from) { return runner + pace * (from - runner) / (pace - speed); };
    for (float d = 0; at.x + d <= to; d += kStep)
        if (ballClear(meeting(at.x + d), half + kFlyingRoom, jump, ground, true)) {
            at.x += d;
            break;
        }
    // Above a runner on the ground where they meet, even one thrown up by a step.
    const float meets = meeting(at.x), keep = half + kRunnerHalf + kMargin;
    const float top = ground.highestBetween(meets - keep, meets + keep);
    if (top > -1e29f) at.y = std::max(at.y, top + kRunnerHeight + kBump - bottom);
    return at;
}

rd::Vec2 placeForBall(const rd::SceneObject& ball, float from, float to) {
    const rd::Collider* c = ball.get<rd::Collider>();
    const rd::Rect box = c ? c->bounds() : rd::Rect{ball.position().x - 0.5f, ball.position().y - 0.5f, 1, 1};
    const float half = box.w / 2;
    rd::Vec2 at = ball.position().xy();
    const Jump jump = jumpNow();
    const Ground ground(to + jump.length * 2);
    for (float d = 0; d <= to - from; d += kStep) {
        if (at.x + d <= to && ballClear(at.x + d, half, jump, ground, false)) {
            at.x += d;
            break;
        }
        if (d > 0 && at.x - d >= from && ballClear(at.x - d, half, jump, ground, false)) {
            at.x -= d;
            break;
        }
    }
    // Above a runner on the ground, even one thrown up by a step: it closes
    // the air, never the run along the ground.
    const float keep = half + kRunnerHalf + kMargin;
    const float top = ground.highestBetween(at.x - keep, at.x + keep);
    const float bottom = box.y - ball.position().y;  // of its box, from its centre
    if (top > -1e29f) at.y = std::max(at.y, top + kRunnerHeight + kBump - bottom);
    return at;
}

float placeForObstacle(const rd::SceneObject& obstacle, float to) {
    const std::optional<rd::Rect> box = obstacleBox(obstacle);
    const float x = obstacle.position().x;
    if (!box) return x;
    const Jump jump = jumpNow();
    const Ground ground(to + box->w + jump.length * 2);
    for (float d = 0; x + d <= to; d += kStep) {
        rd::Rect moved = *box;
        moved.x += d;
        if (obstacleClear(moved, obstacle, jump, ground)) return x + d;
    }
    return x;
}

}  // namespace rundown::clearance
