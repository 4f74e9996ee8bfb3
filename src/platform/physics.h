// The physics layer: rigid bodies, colliders and trigger areas on scene objects,
// layers with their collision matrix, contact events after each world step, and
// the circle-overlap and line-cast queries the game's ground, wall and probe tests use.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "math.h"
#include "object.h"
#include "registry.h"

namespace rd {

struct AppOptions;
class Engine;
class RigidBody;

namespace physics_internal {
class World;
struct BodyState;
struct ColliderState;
}  // namespace physics_internal

// A set of layers by number (bit n = layer n). Read from data as a list of
// layer names from project.json, e.g. ["Ground", "Zombie"].
struct LayerMask {
    uint32_t bits = 0;

    constexpr LayerMask() = default;
    constexpr explicit LayerMask(uint32_t b) : bits(b) {}
    constexpr explicit LayerMask(int b) : bits(static_cast<uint32_t>(b)) {}
    static constexpr LayerMask all() { return LayerMask(0xffffffffu); }
    static constexpr LayerMask layer(int n) { return n >= 0 && n < 32 ? LayerMask(1u << n) : LayerMask(); }
    // Layers of the live engine's project by name; unknown names add nothing.
    static LayerMask of(std::initializer_list<std::string> names);

    constexpr int value() const { return static_cast<int>(bits); }
    constexpr bool contains(int layer) const { return layer >= 0 && layer < 32 && ((bits >> layer) & 1u); }
    constexpr bool empty() const { return bits == 0; }
    constexpr LayerMask operator|(LayerMask o) const { return LayerMask(bits | o.bits); }
    constexpr bool operator==(const LayerMask&) const = default;
};

template <>
struct FieldCodec<LayerMask> {
    static const char* name() { return "layer mask"; }
    static void read(const Value& v, LayerMask& out, LoadContext& ctx);
};

// Dynamic bodies fall and are pushed; kinematic ones move only by their
// velocity; static ones stay where their transform puts them.
enum class BodyType { Dynamic, Kinematic, Static };

template <>
struct FieldCodec<BodyType> {
    static const char* name() { return "body type"; }
    static void read(const Value& v, BodyType& out, LoadContext& ctx);
};

// Makes its object (and the colliders on it and on its children) one moving
// body. Objects with colliders and no rigid body are static; code moves them
// through their transform. A moved transform moves the body before the next
// step; the body's pose is written back to the transform after each step.
// Data: "bodyType" ("dynamic", "kinematic", "static"), "mass" (default 1),
// "gravityScale" (1), "simulated" (true), "fixedRotation", "continuous",
// "linearDamping", "angularDamping". Disabling the component acts as not simulated.
class RigidBody : public Component {
public:
    BodyType bodyType() const { return type_; }
    void setBodyType(BodyType type);
    bool isKinematic() const { return type_ == BodyType::Kinematic; }
    // Kinematic, or dynamic again.
    void setKinematic(bool kinematic) { setBodyType(kinematic ? BodyType::Kinematic : BodyType::Dynamic); }

    // Off: the body and its colliders are out of the world entirely (no
    // contacts, not found by queries) and the body keeps its place.
    bool simulated() const { return simulated_; }
    void setSimulated(bool simulated);

    float gravityScale() const { return gravityScale_; }
    void setGravityScale(float scale);
    // World units per second.
    Vec2 velocity() const;
    void setVelocity(Vec2 v);
    float mass() const { return mass_; }
    void setMass(float mass);
    bool fixedRotation() const { return fixedRotation_; }
    void setFixedRotation(bool fixed);
    // Continuous collision also against other moving bodies (against static
    // ones it is always on).
    bool continuous() const { return continuous_; }
    float linearDamping() const { return linearDamping_; }
    // Whether the body is in the world now (active, enabled, simulated).
    bool inWorld() const;

    static void describe(Describe<RigidBody>& d);
    RigidBody();
    ~RigidBody() override;

protected:
    void onActiveChanged(bool active) override;
    void onEnabledChanged() override;
    void onDestroyed() override;

private:
    friend class physics_internal::World;
    BodyType type_ = BodyType::Dynamic;
    float mass_ = 1;
    float gravityScale_ = 1;
    bool simulated_ = true;
    bool fixedRotation_ = false;
    bool continuous_ = false;
    float linearDamping_ = 0;
    float angularDamping_ = 0.05f;
    Vec2 velocity_;  // kept while the body is not in the world

    // The physics layer's bookkeeping: its world, its Box2D body.
    physics_internal::BodyState* state_;
};

// One piece of a collider's outline in its object's space: a circle or a
// polygon (a concave one is cut into convex parts).
struct ShapePiece {
    enum class Kind { Circle, Polygon } kind = Kind::Polygon;
    Vec2 center;
    float radius = 0;
    std::vector<Vec2> points;
};

// The common part of every collider: trigger flag, offset, friction and
// bounciness, world bounds. Contacts go to the behaviours of the collider's own
// object, each time with the other collider (and through it its object and tag).
// A collider that is disabled, or whose object is inactive, is out of the world:
// each partner it touched hears an exit once, after the step (the collider that
// left hears nothing), and its pairs begin again with entries when it is back.
// Colliders of one body never meet each other, nor do two on one static object.
// Data: "isTrigger", "offset" [x, y], "friction" (default 0.4), "bounciness" (0).
class Collider : public Component {
public:
    bool isTrigger() const { return trigger_; }
    void setTrigger(bool trigger);
    Vec2 offset() const { return offset_; }
    float friction() const { return friction_; }
    void setFriction(float friction);
    float bounciness() const { return bounciness_; }
    void setBounciness(float bounciness);

    // The world-space bounding box of the outline, from the object's transform
    // as it is now (scale included).
    Rect bounds() const;
    // The rigid body this collider moves with (on its object or an ancestor), if any.
    RigidBody* attachedRigidBody() const;
    // Whether the collider takes part in contacts and queries now.
    bool inWorld() const;

    // The outline in the object's own space, offset included.
    virtual void outline(std::vector<ShapePiece>& out) const = 0;

    static void describe(Describe<Collider>& d);
    Collider();
    ~Collider() override;

protected:
    // Called by setters of the shape's own fields.
    void shapeChanged();
    void onActiveChanged(bool active) override;
    void onEnabledChanged() override;
    void onDestroyed() override;

private:
    friend class physics_internal::World;
    bool trigger_ = false;
    Vec2 offset_;
    float friction_ = 0.4f;
    float bounciness_ = 0;

    // The physics layer's bookkeeping: its body, fixtures, slot, layer and versions.
    physics_internal::ColliderState* state_;
};

// Data: "size" [w, h], in the object's space (its scale applies).
class BoxCollider : public Collider {
public:
    Vec2 size() const { return size_; }
    void setSize(Vec2 size);
    void outline(std::vector<ShapePiece>& out) const override;
    static void describe(Describe<BoxCollider>& d);

private:
    Vec2 size_{1, 1};
};

// Data: "radius"; under an uneven scale the larger of the two applies.
class CircleCollider : public Collider {
public:
    float radius() const { return radius_; }
    void setRadius(float radius);
    void outline(std::vector<ShapePiece>& out) const override;
    static void describe(Describe<CircleCollider>& d);

private:
    float radius_ = 0.5f;
};

// A closed outline of any simple polygon (convex or not; concave ones are cut
// into triangles), points in the object's space. Data: "points" [[x, y], ...].
class PolygonCollider : public Collider {
public:
    const std::vector<Vec2>& points() const { return points_; }
    void outline(std::vector<ShapePiece>& out) const override;
    static void describe(Describe<PolygonCollider>& d);

private:
    std::vector<Vec2> points_;
};

// What a line cast hit first; `collider` is null when it hit nothing.
struct LineHit {
    Collider* collider = nullptr;
    Vec2 point;
    Vec2 normal;
    float distance = 0;  // from the start, world units
    float fraction = 0;  // of the way from start to end
    explicit operator bool() const { return collider != nullptr; }
};

// The physics settings of project.json's "physics" section:
//   "gravity": [x, y]                    default [0, -9.81]
//   "ignoreCollisions": [["A", "B"], ...]  layer pairs that never touch
//                                        (every other pair does; "*" stands for every layer)
//   "queriesHitTriggers": bool           default true
//   "velocityIterations", "positionIterations": solver passes, default 8 and 3
struct PhysicsSettings {
    Vec2 gravity{0, -9.81f};
    uint32_t collides[32];  // collides[a] bit b: layers a and b interact
    bool queriesHitTriggers = true;
    int velocityIterations = 8;
    int positionIterations = 3;

    PhysicsSettings() {
        for (auto& c : collides) c = 0xffffffffu;
    }
    bool layersInteract(int a, int b) const {
        return a >= 0 && a < 32 && b >= 0 && b < 32 && ((collides[a] >> b) & 1u);
    }
    void setLayersInteract(int a, int b, bool interact);
    // Reads the section (null: defaults); errors name the file's JSON path.
    static PhysicsSettings read(const Value* section, const std::vector<std::string>& layers,
                                std::vector<std::string>& errors);
};

// Queries against the live world. They see transforms moved by code since the
// last step, and ignore disabled colliders, inactive objects and bodies out of
// the simulation.
namespace Physics {
// The first collider (in the order colliders entered the world) overlapping the circle.
Collider* overlapCircle(Vec2 center, float radius, LayerMask mask = LayerMask::all());
bool checkCircle(Vec2 center, float radius, LayerMask mask = LayerMask::all());
std::vector<Collider*> overlapCircleAll(Vec2 center, float radius, LayerMask mask = LayerMask::all());
// The closest hit on the segment from `from` to `to`. A start inside a collider
// hits it at distance 0.
LineHit lineCast(Vec2 from, Vec2 to, LayerMask mask = LayerMask::all());
Vec2 gravity();
void setGravity(Vec2 g);
bool layersInteract(int a, int b);
void setLayersInteract(int a, int b, bool interact);
}  // namespace Physics

// The engine part's hooks (see engine_parts.cpp).
void registerPhysicsTypes(Registry& registry);
void installPhysics(Engine& engine, const AppOptions& options);
void removePhysics(Engine& engine);

}  // namespace rd
