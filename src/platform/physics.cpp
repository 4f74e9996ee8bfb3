/*
 * Implements the component side of 2D physics: rigid bodies and colliders hold the values read
 * from data or set by code and pass changes on to a World, which owns the Box2D side. A component
 * registers with the current World when its object becomes active and leaves it on deactivation or
 * destruction, so a setter stores the value first and then notifies the World only if there is one
 * to notify. Colliders describe their shape through outline(), which bounds() also uses. Settings
 * come from the project's physics section, and installPhysics must run before components or
 * queries find a World.
 */
#include "physics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine.h"
#include "internal/physics_world.h"
#include "log.h"

namespace rd {

using physics_internal::World;

namespace {

// The world a component is registered with, if any.
template <class State>
World* live(const State* s) {
    // The flag decides, not the pointer: a world is handed out only while the component is
    // registered. Being a template, it serves both the body's and the collider's state.
    return s->registered ? s->world : nullptr;
}

// Setters use this to drop NaN and infinity before they are stored or reach Box2D.
bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// During loading, the context's own lookup wins if it has one; otherwise the running engine's
// project answers. With neither, the result is -1, which callers treat as an unknown layer.
int layerIndexByName(const std::string& name, const LoadContext* ctx) {
    if (ctx && ctx->layerLookup) return ctx->layerByName(name);
    Engine* e = Engine::current();
    return e ? e->project().layerIndex(name) : -1;
}

// What the data may give a body or a collider. The view is 10 units tall, so
// a shape larger than kMaxExtent is no part of this world, and Box2D, tuned for
// objects of a few metres, loses its footing long before the float does.
constexpr float kMaxExtent = 1000;
constexpr float kMaxMass = 1e6f;
constexpr float kMaxFactor = 1000;        // gravity scale, damping, friction
constexpr size_t kMaxPolygonPoints = 64;  // concave outlines are cut into triangles, at a cost growing as n^3

// %g keeps messages short: 1000 prints as "1000", while 1e6 prints as "1e+06".
std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(v));
    return buf;
}
std::string range(float lo, float hi) { return number(lo) + " to " + number(hi); }

// Checks for the registry: each returns what is wrong with a value, or nothing.
auto between(float lo, float hi, const char* what) {
    // The returned check keeps its own copies of the limits but only the pointer to the text, so
    // `what` has to outlive it, as a string literal does. NaN fails both comparisons and is
    // reported like any value out of range. For 0 to 1000 and "a friction", -1 gives "expected a
    // friction from 0 to 1000".
    return [=](float v) -> std::string {
        return v >= lo && v <= hi ? std::string() : std::string("expected ") + what + " from " + range(lo, hi);
    };
}
auto above(float lo, float hi, const char* what) {
    // Unlike between(), the lower limit itself is refused: a mass or a radius of 0 is an error,
    // while the upper limit is still accepted.
    return [=](float v) -> std::string {
        return v > lo && v <= hi
                   ? std::string()
                   : std::string("expected ") + what + " above " + number(lo) + " and at most " + number(hi);
    };
}
// Written as "is inside" rather than "is outside" so that a NaN coordinate fails the test.
bool withinWorld(Vec2 p) { return std::fabs(p.x) <= kMaxExtent && std::fabs(p.y) <= kMaxExtent; }
std::string offsetCheck(Vec2 v) {
    return withinWorld(v) ? std::string() : "expected an offset within " + range(-kMaxExtent, kMaxExtent);
}
std::string sizeCheck(Vec2 v) {
    return v.x > 0 && v.y > 0 && v.x <= kMaxExtent && v.y <= kMaxExtent
               ? std::string()
               : "expected a width and a height above 0 and at most " + number(kMaxExtent);
}
// Checked on the whole component, so that an outline given no points at all is caught too.
auto outlineCheck(size_t fewest, size_t most, const char* what) {
    return [=](const std::vector<Vec2>& points) -> std::string {
        // The count is tested before the points, so an outline that is far too long is refused
        // without walking through it. Two points with limits 3 and 64 end in "3 to 64, found 2".
        if (points.size() < fewest || points.size() > most)
            return std::string(what) + " needs \"points\": " + std::to_string(fewest) + " to " + std::to_string(most) +
                   ", found " + std::to_string(points.size());
        for (Vec2 p : points)
            if (!withinWorld(p))
                return std::string(what) + " needs \"points\" within " + range(-kMaxExtent, kMaxExtent);
        return {};
    };
}

}  // namespace

// ---- Layer masks and body types in data ----

LayerMask LayerMask::of(std::initializer_list<std::string> names) {
    LayerMask m;
    // An unknown name comes back as -1, and layer(-1) is the empty mask, so it leaves the result
    // unchanged. The null context means the lookup goes to the running engine.
    for (const auto& n : names) m = m | layer(layerIndexByName(n, nullptr));
    return m;
}

void FieldCodec<LayerMask>::read(const Value& v, LayerMask& out, LoadContext& ctx) {
    // Adds one named layer to the mask or reports why it can't. An error leaves the mask as it
    // was, so the remaining names in a list are still read and each bad one gets its own message.
    auto one = [&](const Value& item, LayerMask& m) {
        if (!item.isString()) return ctx.error(item.path, "expected a layer name");
        int n = layerIndexByName(item.text, &ctx);
        if (n < 0) return ctx.error(item.path, "unknown layer '" + item.text + "'");
        m = m | LayerMask::layer(n);
    };
    LayerMask m;
    if (v.isString()) {
        one(v, m);
    } else if (v.isArray()) {
        for (const auto& item : v.items) one(item, m);
    } else {
        // Returning here leaves `out` at its earlier value; a list with some bad names still
        // assigns the good ones below.
        return ctx.error(v.path, std::string("expected a list of layer names, found ") + Value::kindName(v.kind));
    }
    out = m;
}

void FieldCodec<BodyType>::read(const Value& v, BodyType& out, LoadContext& ctx) {
    if (v.isString()) {
        if (v.text == "dynamic") return void(out = BodyType::Dynamic);
        if (v.text == "kinematic") return void(out = BodyType::Kinematic);
        if (v.text == "static") return void(out = BodyType::Static);
    }
    // Reached for a non-string as well as for an unknown word; `out` keeps the value it had.
    ctx.error(v.path, "expected \"dynamic\", \"kinematic\" or \"static\"");
}

// ---- RigidBody ----

void RigidBody::describe(Describe<RigidBody>& d) {
    d.field("bodyType", &RigidBody::type_)
        .field("mass", &RigidBody::mass_, above(0, kMaxMass, "a mass"))
        .field("gravityScale", &RigidBody::gravityScale_, between(-kMaxFactor, kMaxFactor, "a gravity scale"))
        .field("simulated", &RigidBody::simulated_)
        .field("fixedRotation", &RigidBody::fixedRotation_)
        .field("continuous", &RigidBody::continuous_)
        .field("linearDamping", &RigidBody::linearDamping_, between(0, kMaxFactor, "a damping"))
        .field("angularDamping", &RigidBody::angularDamping_, between(0, kMaxFactor, "a damping"));
}

RigidBody::RigidBody() : state_(new physics_internal::BodyState) {}

RigidBody::~RigidBody() {
    // Must come before the delete: live() reads state_, and the world has to let go of the body
    // while its bookkeeping still exists.
    if (World* w = live(state_)) w->removeBody(this);
    delete state_;
}

void RigidBody::onActiveChanged(bool active) {
    if (active) {
        if (!state_->registered)
            if (World* w = World::current()) w->addBody(this);
    } else if (World* w = live(state_)) {
        // Removal comes before the reset, so whatever velocity it may leave in velocity_ is
        // overwritten.
        w->removeBody(this);
        // A pooled object comes back at rest.
        velocity_ = {};
    }
}

// Enabling and disabling count as a change of simulation, not of registration: the body stays
// registered, unlike a collider, which is added and removed here.
void RigidBody::onEnabledChanged() {
    if (World* w = live(state_)) w->bodySimulationChanged(this);
}

void RigidBody::onDestroyed() {
    if (World* w = live(state_)) w->removeBody(this);
}

void RigidBody::setBodyType(BodyType type) {
    if (type_ == type) return;
    type_ = type;
    if (World* w = live(state_)) w->bodyTypeChanged(this);
}

void RigidBody::setSimulated(bool simulated) {
    if (simulated_ == simulated) return;
    simulated_ = simulated;
    if (World* w = live(state_)) w->bodySimulationChanged(this);
}

void RigidBody::setGravityScale(float scale) {
    if (!std::isfinite(scale)) return;
    gravityScale_ = scale;
    // `record` is tested rather than registration because the call needs an actual Box2D body;
    // without one, only the stored value changes.
    if (state_->record) state_->record->body->SetGravityScale(scale);
}

// While a Box2D body exists its own velocity is the answer, since stepping changes it without
// going through setVelocity. The stored copy counts only when there is no body.
Vec2 RigidBody::velocity() const {
    if (state_->record) {
        const b2Vec2& v = state_->record->body->GetLinearVelocity();
        return {v.x, v.y};
    }
    return velocity_;
}

void RigidBody::setVelocity(Vec2 v) {
    if (!finite(v)) return;
    // A static body doesn't move, so the request is dropped entirely and isn't kept for a later
    // change of type.
    if (type_ == BodyType::Static) return;
    velocity_ = v;
    if (state_->record) state_->record->body->SetLinearVelocity({v.x, v.y});
}

void RigidBody::setMass(float mass) {
    // Zero is refused along with negative values, because a dynamic body needs a positive mass.
    if (!std::isfinite(mass) || mass <= 0) return;
    mass_ = mass;
    if (World* w = live(state_)) w->bodyMassChanged(this);
}

void RigidBody::setFixedRotation(bool fixed) {
    if (fixedRotation_ == fixed) return;
    fixedRotation_ = fixed;
    if (state_->record) {
        state_->record->body->SetFixedRotation(fixed);
        // Has to follow SetFixedRotation, which makes Box2D recompute the mass data from the
        // fixtures; the world then gets the chance to apply the component's mass again.
        state_->world->bodyMassChanged(this);
    }
}

bool RigidBody::inWorld() const { return state_->world && state_->world->bodyInWorld(this); }

// ---- Colliders ----

void Collider::describe(Describe<Collider>& d) {
    d.field("isTrigger", &Collider::trigger_)
        .field("offset", &Collider::offset_, offsetCheck)
        .field("friction", &Collider::friction_, between(0, kMaxFactor, "a friction"))
        .field("bounciness", &Collider::bounciness_, between(0, kMaxFactor, "a bounciness"));
}

Collider::Collider() : state_(new physics_internal::ColliderState) {}

Collider::~Collider() {
    if (World* w = live(state_)) w->removeCollider(this);
    // Goes to the current world even if this collider was not registered, as this is the last
    // moment its address is valid. Both calls come before the delete because they may still need
    // state_.
    if (World* w = World::current()) w->colliderFreed(this);
    delete state_;
}

void Collider::onActiveChanged(bool active) {
    if (active) {
        // A collider enters the world only when it is enabled and its object is active. This
        // covers activation of an enabled collider; onEnabledChanged covers the other order, and
        // the registered test prevents adding it twice.
        if (!state_->registered && enabled())
            if (World* w = World::current()) w->addCollider(this);
    } else if (World* w = live(state_)) {
        w->removeCollider(this);
    }
}

void Collider::onEnabledChanged() {
    if (enabled()) {
        // The object may be missing or inactive when the flag changes; the collider then waits for
        // onActiveChanged(true).
        if (!state_->registered && object() && object()->activeInHierarchy())
            if (World* w = World::current()) w->addCollider(this);
    } else if (World* w = live(state_)) {
        w->removeCollider(this);
    }
}

void Collider::onDestroyed() {
    if (World* w = live(state_)) w->removeCollider(this);
}

void Collider::shapeChanged() {
    // Set even when no world is told, so the change is still marked when the collider is
    // registered later.
    state_->shapeDirty = true;
    if (World* w = live(state_)) w->colliderShapeChanged(this);
}

void Collider::setTrigger(bool trigger) {
    if (trigger_ == trigger) return;
    trigger_ = trigger;
    if (World* w = live(state_)) w->colliderTriggerChanged(this);
}

void Collider::setFriction(float friction) {
    // Zero is valid here, unlike for mass: it means a surface without friction.
    if (!std::isfinite(friction) || friction < 0) return;
    friction_ = friction;
    if (World* w = live(state_)) w->colliderMaterialChanged(this);
}

void Collider::setBounciness(float bounciness) {
    if (!std::isfinite(bounciness) || bounciness < 0) return;
    bounciness_ = bounciness;
    if (World* w = live(state_)) w->colliderMaterialChanged(this);
}

Rect Collider::bounds() const {
    SceneObject* o = object();
    if (!o) return {};
    Affine m = o->worldMatrix();
    std::vector<ShapePiece> pieces;
    outline(pieces);
    // The lengths of the transformed x and y axes are the two scales, whatever the rotation. A
    // circle stays a circle and takes the larger: under scale (2, 3) a radius of 0.5 becomes 1.5.
    float scale = std::max(std::sqrt(m.a * m.a + m.b * m.b), std::sqrt(m.c * m.c + m.d * m.d));
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    auto add = [&](Vec2 p, float r) {
        minX = std::min(minX, p.x - r);
        minY = std::min(minY, p.y - r);
        maxX = std::max(maxX, p.x + r);
        maxY = std::max(maxY, p.y + r);
    };
    for (const auto& piece : pieces) {
        if (piece.kind == ShapePiece::Kind::Circle) add(m.apply(piece.center), piece.radius * scale);
        else
            for (Vec2 p : piece.points) add(m.apply(p), 0);
    }
    // With no point added the limits are still +infinity and -infinity, and subtracting them would
    // give an infinite negative size. The object's origin with zero size is returned instead.
    if (!(minX <= maxX) || !(minY <= maxY)) {
        Vec2 p = m.apply({0, 0});
        return {p.x, p.y, 0, 0};
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

RigidBody* Collider::attachedRigidBody() const {
    // Once the collider is attached, its body's record settles the answer, which may be null.
    // Before that, the nearest rigid body is searched for, starting at the collider's own object
    // and going up through its parents.
    if (state_->body) return state_->body->rigid;
    for (SceneObject* p = object(); p; p = p->parent())
        if (RigidBody* rb = p->get<RigidBody>()) return rb;
    return nullptr;
}

bool Collider::inWorld() const { return state_->world && state_->world->colliderInWorld(this); }

void BoxCollider::describe(Describe<BoxCollider>& d) {
    d.inherit<Collider>().field("size", &BoxCollider::size_, sizeCheck);
}

void BoxCollider::setSize(Vec2 size) {
    if (!finite(size)) return;
    size_ = size;
    shapeChanged();
}

void BoxCollider::outline(std::vector<ShapePiece>& out) const {
    // Box2D cannot hold a box thinner than its welding distance.
    float hx = std::max(std::abs(size_.x) * 0.5f, 0.005f), hy = std::max(std::abs(size_.y) * 0.5f, 0.005f);
    Vec2 c = offset();
    ShapePiece p;
    p.kind = ShapePiece::Kind::Polygon;
    // The corners run counter-clockwise from the lower left. Size (2, 0) with offset (1, 0) gives
    // half extents 1 and 0.005, so x runs from 0 to 2 and y from -0.005 to 0.005. A negative size
    // gives the same box as a positive one.
    p.points = {{c.x - hx, c.y - hy}, {c.x + hx, c.y - hy}, {c.x + hx, c.y + hy}, {c.x - hx, c.y + hy}};
    out.push_back(std::move(p));
}

void CircleCollider::describe(Describe<CircleCollider>& d) {
    d.inherit<Collider>().field("radius", &CircleCollider::radius_, above(0, kMaxExtent, "a radius"));
}

void CircleCollider::setRadius(float radius) {
    if (!std::isfinite(radius)) return;
    // The sign is dropped rather than refused, so -2 is stored as 2.
    radius_ = std::abs(radius);
    shapeChanged();
}

void CircleCollider::outline(std::vector<ShapePiece>& out) const {
    ShapePiece p;
    p.kind = ShapePiece::Kind::Circle;
    p.center = offset();
    p.radius = std::abs(radius_);
    out.push_back(std::move(p));
}

void PolygonCollider::describe(Describe<PolygonCollider>& d) {
    d.inherit<Collider>().field("points", &PolygonCollider::points_).check([](const PolygonCollider& c) {
        return outlineCheck(3, kMaxPolygonPoints, "a polygon collider")(c.points_);
    });
}

void PolygonCollider::outline(std::vector<ShapePiece>& out) const {
    // Fewer than three points enclose nothing, so no piece is added and bounds() falls back to the
    // object's origin.
    if (points_.size() < 3) return;
    ShapePiece p;
    p.kind = ShapePiece::Kind::Polygon;
    for (Vec2 v : points_)
        if (finite(v)) p.points.push_back(v + offset());
    out.push_back(std::move(p));
}

// ---- Settings ----

void PhysicsSettings::setLayersInteract(int a, int b, bool interact) {
    // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined, so the range is
    // checked before any shift.
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return;
    if (interact) {
        // Both rows change together to keep the matrix symmetric, so the order of the arguments
        // never matters. For layers 2 and 5, collides[2] gains bit 5 (32) and collides[5] gains
        // bit 2 (4).
        collides[a] |= 1u << b;
        collides[b] |= 1u << a;
    } else {
        collides[a] &= ~(1u << b);
        collides[b] &= ~(1u << a);
    }
}

// Starts from the defaults and replaces only what is valid. A bad entry adds a message and reading
// goes on, so one pass reports the problems of the whole section and the result is usable either
// way.
PhysicsSettings PhysicsSettings::read(const Value* section, const std::vector<std::string>& layers,
                                      std::vector<std::string>& errors) {
    PhysicsSettings s;
    if (!section) return s;
    const std::string file = "project.json: ";
    auto err = [&](const Value& v, const std::string& m) { errors.push_back(file + v.path + ": " + m); };
    if (!section->isObject()) {
        err(*section, "expected an object");
        return s;
    }
    // Success is the return value, because `out` has a special value of its own: -1 stands for
    // every layer. An empty name matches no layer.
    auto layerIndex = [&](const Value& v, int& out) {
        if (!v.isString()) {
            err(v, "expected a layer name");
            return false;
        }
        if (v.text == "*") {
            out = -1;
            return true;
        }
        for (size_t i = 0; i < layers.size(); ++i)
            if (!v.text.empty() && layers[i] == v.text) {
                out = static_cast<int>(i);
                return true;
            }
        err(v, "unknown layer '" + v.text + "'");
        return false;
    };
    for (const auto& [key, v] : section->members) {
        if (key == "gravity") {
            // The limit applies to the size of each component, so either sign is allowed, and NaN
            // fails it.
            auto part = [](const Value& n) { return n.isNumber() && std::fabs(n.number) <= kMaxFactor; };
            if (v.isArray() && v.items.size() == 2 && part(v.items[0]) && part(v.items[1]))
                s.gravity = {float(v.items[0].number), float(v.items[1].number)};
            else err(v, "expected [x, y], each from " + range(-kMaxFactor, kMaxFactor));
        } else if (key == "ignoreCollisions") {
            if (!v.isArray()) {
                err(v, "expected a list of layer pairs [\"A\", \"B\"]");
                continue;
            }
            for (const auto& pair : v.items) {
                if (!pair.isArray() || pair.items.size() != 2) {
                    err(pair, "expected a layer pair [\"A\", \"B\"]");
                    continue;
                }
                int a = 0, b = 0;
                if (!layerIndex(pair.items[0], a) || !layerIndex(pair.items[1], b)) continue;
                // A negative index matches every layer on its side. ["*", layer 3] gives a = -1
                // and b = 3, so 32 pairs are cleared: bit 3 in every row and, by symmetry, the
                // whole of row 3.
                for (int i = 0; i < 32; ++i)
                    for (int j = 0; j < 32; ++j)
                        if ((a < 0 || a == i) && (b < 0 || b == j)) s.setLayersInteract(i, j, false);
            }
        } else if (key == "queriesHitTriggers") {
            if (v.kind == Value::Kind::Bool) s.queriesHitTriggers = v.boolean;
            else err(v, "expected true or false");
        } else if (key == "velocityIterations" || key == "positionIterations") {
            // `integral` refuses fractions such as 2.5, and the range is checked before the
            // conversion to int.
            if (v.isNumber() && v.integral && v.number >= 1 && v.number <= 100)
                (key == "velocityIterations" ? s.velocityIterations : s.positionIterations) = int(v.number);
            else err(v, "expected a whole number from 1 to 100");
        } else {
            // Unknown keys are errors, so a misspelled setting is reported instead of silently
            // leaving the default.
            err(v, "unknown physics setting '" + key + "'");
        }
    }
    return s;
}

// ---- Queries ----

namespace Physics {

// Without a world the queries return their empty result instead of failing, so callers need no
// check of their own.
Collider* overlapCircle(Vec2 center, float radius, LayerMask mask) {
    World* w = World::current();
    return w ? w->overlapCircle(center, radius, mask) : nullptr;
}

bool checkCircle(Vec2 center, float radius, LayerMask mask) { return overlapCircle(center, radius, mask) != nullptr; }

std::vector<Collider*> overlapCircleAll(Vec2 center, float radius, LayerMask mask) {
    World* w = World::current();
    return w ? w->overlapCircleAll(center, radius, mask) : std::vector<Collider*>{};
}

LineHit lineCast(Vec2 from, Vec2 to, LayerMask mask) {
    World* w = World::current();
    return w ? w->lineCast(from, to, mask) : LineHit{};
}

Vec2 gravity() {
    World* w = World::current();
    // Without a world this reports the built-in default, not the project's setting.
    return w ? w->settings().gravity : PhysicsSettings().gravity;
}

void setGravity(Vec2 g) {
    // Without a world the value is dropped; nothing keeps it for a world installed later.
    if (World* w = World::current()) w->setGravity(g);
}

bool layersInteract(int a, int b) {
    World* w = World::current();
    return w ? w->settings().layersInteract(a, b) : PhysicsSettings().layersInteract(a, b);
}

void setLayersInteract(int a, int b, bool interact) {
    if (World* w = World::current()) w->setLayersInteract(a, b, interact);
}

}  // namespace Physics

// ---- The engine part ----

void registerPhysicsTypes(Registry& registry) {
    // Collider itself is not added because it is abstract; its fields reach the concrete types
    // through inherit<Collider>() in their describe().
    registry.add<RigidBody>("RigidBody");
    registry.add<BoxCollider>("BoxCollider");
    registry.add<CircleCollider>("CircleCollider");
    registry.add<PolygonCollider>("PolygonCollider");
}

void installPhysics(Engine& engine, const AppOptions& /*options*/) {
    // Clears an earlier installation first, so installing again replaces the world and the data
    // check instead of adding a second of each.
    removePhysics(engine);
    std::vector<std::string> errors;
    PhysicsSettings settings =
        PhysicsSettings::read(engine.project().section("physics"), engine.project().layers, errors);
    // Errors are only logged here; the world is still created, with defaults in place of the bad
    // values.
    for (const auto& e : errors) Log::line(e);
    // The data check counts them: a game whose physics section is wrong does not start.
    engine.setDataCheck("physics", [&engine](std::vector<std::string>& out) {
        PhysicsSettings::read(engine.project().section("physics"), engine.project().layers, out);
    });
    auto* world = new World(engine, settings);
    engine.addSystem(world);
}

void removePhysics(Engine& engine) {
    engine.removeDataCheck("physics");
    if (World* w = World::current()) {
        // The system is taken off the engine before it is deleted, so the engine isn't left with a
        // pointer to a freed world. The delete belongs here because installPhysics created it with
        // new.
        engine.removeSystem(w);
        delete w;
    }
}

}  // namespace rd
