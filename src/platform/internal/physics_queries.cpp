// Queries: the colliders under a circle, and the first one a line meets,
// against a layer mask, with ties going to the collider that entered the
// world first.
#include "platform/internal/physics_world.h"

#include <algorithm>
#include <cmath>

#include "platform/internal/physics_geometry.h"

namespace rd::physics_internal {

bool World::queryAccepts(const Collider* c, LayerMask mask) const {
    return c && mask.contains(c->state_->layer) && (settings_.queriesHitTriggers || !c->trigger_) &&
           c->isActiveAndEnabled();
}

namespace {

// Gathers the colliders under a circle: all of them, or only the one that
// entered the world first.
struct CircleProbe : b2QueryCallback {
    const World* world;
    LayerMask mask;
    b2CircleShape circle;
    b2Transform identity;
    // When set, every match is gathered here; when null, only the earliest is kept in first.
    std::vector<Collider*>* all = nullptr;
    Collider* first = nullptr;
    uint64_t firstOrder = 0;
    bool ReportFixture(b2Fixture* f) override {
        Collider* c = World::colliderOf(f);
        if (!world->queryAccepts(c, mask)) return true;
        // An earlier collider has already matched, so the costlier overlap test can't change the
        // answer.
        if (!all && first && World::orderOf(first) < World::orderOf(c)) return true;
        // The tree reports fixtures whose boxes overlap, so the shapes themselves are still
        // tested.
        for (int32 i = 0; i < f->GetShape()->GetChildCount(); ++i)
            if (shapesOverlap(&circle, 0, identity, f->GetShape(), i, f->GetBody()->GetTransform())) {
                if (all) {
                    // A collider can own several fixtures, each reported on its own, but it is
                    // listed once.
                    if (std::find(all->begin(), all->end(), c) == all->end()) all->push_back(c);
                } else {
                    first = c;
                }
                break;
            }
        // True keeps the query going: the tree's order says nothing about which collider entered
        // first.
        return true;
    }
};

}  // namespace

// Returns false on a non-finite circle without writing to the outputs, so callers start them out
// empty or null.
bool World::probeCircle(Vec2 center, float radius, LayerMask mask, std::vector<Collider*>* all, Collider** first) {
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(radius)) return false;
    sync(mask);
    CircleProbe probe;
    probe.world = this;
    probe.mask = mask;
    probe.circle.m_p = {center.x, center.y};
    // A negative radius probes a single point.
    probe.circle.m_radius = std::max(radius, 0.0f);
    probe.identity.SetIdentity();
    probe.all = all;
    b2AABB box;
    probe.circle.ComputeAABB(&box, probe.identity, 0);
    world_->QueryAABB(&probe, box);
    if (first) *first = probe.first;
    return true;
}

std::vector<Collider*> World::overlapCircleAll(Vec2 center, float radius, LayerMask mask) {
    std::vector<Collider*> out;
    probeCircle(center, radius, mask, &out, nullptr);
    std::sort(out.begin(), out.end(),
              [](const Collider* x, const Collider* y) { return x->state_->order < y->state_->order; });
    return out;
}

Collider* World::overlapCircle(Vec2 center, float radius, LayerMask mask) {
    Collider* first = nullptr;
    probeCircle(center, radius, mask, nullptr, &first);
    return first;
}

LineHit World::lineCast(Vec2 from, Vec2 to, LayerMask mask) {
    LineHit hit;
    // A hit without a collider means the line met nothing.
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y)) return hit;
    sync(mask);
    b2Vec2 p1(from.x, from.y), p2(to.x, to.y);
    b2Vec2 d = p2 - p1;
    float length = d.Length();

    // A cast that starts inside a collider hits it where it starts.
    struct Inside : b2QueryCallback {
        const World* world;
        LayerMask mask;
        b2Vec2 point;
        Collider* best = nullptr;
        bool ReportFixture(b2Fixture* f) override {
            Collider* c = colliderOf(f);
            if (!world->queryAccepts(c, mask) || !f->TestPoint(point)) return true;
            if (!best || c->state_->order < best->state_->order) best = c;
            return true;
        }
    } inside;
    inside.world = this;
    inside.mask = mask;
    inside.point = p1;
    b2AABB box;
    // The tree takes a box, so the start point gets a tiny one; TestPoint then decides exactly.
    box.lowerBound = p1 - b2Vec2(1e-4f, 1e-4f);
    box.upperBound = p1 + b2Vec2(1e-4f, 1e-4f);
    world_->QueryAABB(&inside, box);
    if (inside.best) {
        hit.collider = inside.best;
        hit.point = from;
        // There is no surface to take a normal from, so it points back along the cast, or is zero
        // when the cast has no length.
        hit.normal = length > 0 ? Vec2{-d.x / length, -d.y / length} : Vec2{};
        return hit;
    }
    // Comes after the inside test, so a cast of no length can still hit what it starts in. Box2D's
    // ray cast asserts on a zero-length ray.
    if (!(length > 1e-6f)) return hit;

    struct Closest : b2RayCastCallback {
        const World* world;
        LayerMask mask;
        Collider* best = nullptr;
        // Above the largest fraction a ray can report, 1, so the first accepted fixture is taken.
        float fraction = 2;
        b2Vec2 point, normal;
        float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float frac) override {
            Collider* c = colliderOf(f);
            // -1 tells Box2D to ignore this fixture and leave the ray at its present length; 0
            // would end the cast.
            if (!world->queryAccepts(c, mask)) return -1;  // look through it
            if (frac < fraction || (frac == fraction && best && c->state_->order < best->state_->order)) {
                best = c;
                fraction = frac;
                point = p;
                normal = n;
            }
            // Shortens the ray to this hit, so fixtures farther along are skipped. Fixtures arrive
            // in no order of distance, hence the comparison above.
            return frac;
        }
    } closest;
    closest.world = this;
    closest.mask = mask;
    world_->RayCast(&closest, p1, p2);
    if (!closest.best) return hit;
    hit.collider = closest.best;
    hit.point = {closest.point.x, closest.point.y};
    hit.normal = {closest.normal.x, closest.normal.y};
    hit.fraction = closest.fraction;
    // The fraction runs along the whole line: 0.25 of a cast 10 long is a distance of 2.5.
    hit.distance = closest.fraction * length;
    return hit;
}

}  // namespace rd::physics_internal
