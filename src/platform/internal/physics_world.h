// The physics system behind physics.h: rigid bodies and colliders register
// with it while they are active. It runs in the frame's fixed physics steps
// (the world step, then the contacts delivered) and at the end of the frame
// (exits heard by the partners of colliders that left). One Box2D world, the
// bodies and fixtures made from our components, the transform sync both ways,
// and the contact bookkeeping that turns Box2D's contacts (and our own trigger
// tests between bodies Box2D never pairs) into entry and exit events.
#pragma once

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"

namespace rd::physics_internal {

class World;
struct BodyRecord;

// A rigid body's place in the physics layer.
struct BodyState {
    World* world = nullptr;
    BodyRecord* record = nullptr;
    bool registered = false;
};

// A collider's place in the physics layer.
struct ColliderState {
    World* world = nullptr;
    BodyRecord* body = nullptr;
    std::vector<b2Fixture*> fixtures;
    std::vector<uint64_t> chain;  // serials of the object and its ancestors when attached
    Affine toBody;                // object space to body space when the fixtures were built
    uint64_t version = 0;         // transform version the fixtures were built or synced at
    uint64_t localVersion = 0;    // the part of it below the body's owner
    uint64_t order = 0;           // registration order: ties in queries go to the earlier one
    int slot = -1;
    int layer = 0;
    bool registered = false;
    bool shapeDirty = true;
    bool pending = false;
    bool moved = false;
};

// One Box2D body: a rigid body's, or the static body of an object that has
// colliders and no rigid body of its own or above it.
struct BodyRecord {
    b2Body* body = nullptr;
    SceneObject* owner = nullptr;
    RigidBody* rigid = nullptr;
    std::vector<Collider*> colliders;
    uint64_t version = 0;  // owner's transform version the body was synced to
    b2Vec2 position{0, 0};  // pose at that sync, or as last written back
    float angle = 0;
    Affine shape;           // the owner's scale, mirror and skew: its world matrix without the frame
};

// Layers set from code outside 0..31 count as the default layer.
inline int safeLayer(int layer) { return layer >= 0 && layer < 32 ? layer : 0; }

inline b2BodyType toBox2d(BodyType t) {
    switch (t) {
        case BodyType::Dynamic: return b2_dynamicBody;
        case BodyType::Kinematic: return b2_kinematicBody;
        case BodyType::Static: return b2_staticBody;
    }
    return b2_dynamicBody;
}

class World : public System {
public:
    World(Engine& engine, const PhysicsSettings& settings);
    ~World() override;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World* current();

    void physicsStep(double dt) override;
    // Exits of partners that left outside a step reach their stayers here,
    // before the frame's destroyed objects are freed.
    void endOfFrame() override { deliverLeaveExits(); }
    // With the old scene gone and nothing left in it, the world starts afresh:
    // a scene plays the same whatever scenes came before it (a run recorded
    // after the menus replays on an engine that never showed them).
    void sceneUnloaded() override;

    // ---- Components ----
    void addCollider(Collider* c);
    void removeCollider(Collider* c);
    // The collider's memory is going: nothing may point at it any longer.
    void colliderFreed(Collider* c);
    void colliderShapeChanged(Collider* c);
    void colliderTriggerChanged(Collider* c);
    void colliderMaterialChanged(Collider* c);
    void addBody(RigidBody* rb);
    void removeBody(RigidBody* rb);
    void bodyTypeChanged(RigidBody* rb);
    void bodySimulationChanged(RigidBody* rb);
    void bodyMassChanged(RigidBody* rb);
    bool colliderInWorld(const Collider* c);
    bool bodyInWorld(const RigidBody* rb);

    // ---- Queries ----
    Collider* overlapCircle(Vec2 center, float radius, LayerMask mask);
    std::vector<Collider*> overlapCircleAll(Vec2 center, float radius, LayerMask mask);
    LineHit lineCast(Vec2 from, Vec2 to, LayerMask mask);

    const PhysicsSettings& settings() const { return settings_; }
    void setGravity(Vec2 g);
    void setLayersInteract(int a, int b, bool interact);

    // Brings Box2D up to date with the scene: new components, transforms and
    // shapes changed by code. Runs before every step (everything) and every
    // query (the colliders on the query's layers).
    void sync(LayerMask mask = LayerMask::all());
    b2World& box2d() { return *world_; }

    static Collider* colliderOf(b2Fixture* f) { return reinterpret_cast<Collider*>(f->GetUserData().pointer); }
    static int layerOf(const Collider* c) { return c->state_->layer; }
    static uint64_t orderOf(const Collider* c) { return c->state_->order; }
    bool queryAccepts(const Collider* c, LayerMask mask) const;

private:
    class LayerFilter : public b2ContactFilter {
    public:
        explicit LayerFilter(const PhysicsSettings& s) : settings_(s) {}
        bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;

    private:
        const PhysicsSettings& settings_;
    };

    enum class EventKind { TriggerExit, CollisionExit, TriggerEnter, CollisionEnter };
    struct Event {
        EventKind kind;
        Ref<Collider> a, b;
        uint64_t orderA, orderB;
    };
    // A pair ended because `left` went out of the world (deactivated, disabled,
    // destroyed, taken out of the simulation): only the partner that stays hears it.
    struct LeaveExit {
        EventKind kind;
        Ref<Collider> stays;
        uint64_t order;
        Collider* left;  // not a Ref: a destroyed collider is still in memory until the sweep
    };

    // Bodies and fixtures (physics_bodies.cpp).
    void processPending();
    void createRecord(RigidBody* rb);
    BodyRecord* staticRecordFor(SceneObject* obj);
    BodyRecord* resolveRecord(Collider* c);
    void attach(Collider* c);
    void detach(Collider* c);
    void destroyRecord(BodyRecord* rec);
    void buildFixtures(Collider* c);
    void destroyFixtures(Collider* c);
    void applyMass(BodyRecord* rec);
    // Moves the body to its owner when code moved the owner; true when the
    // owner's scale or mirroring changed too, so every shape on it is stale.
    bool refresh(BodyRecord* rec);
    uint64_t syncRecord(BodyRecord* rec);
    bool syncCollider(Collider* c, uint64_t ownerVersion, bool checkLayer);
    void setLayer(Collider* c, int layer);
    bool teleport(BodyRecord* rec);
    void wakeTouching(BodyRecord* rec);
    void markMoved(Collider* c);
    void markMoved(BodyRecord* rec);
    bool chainValid(const Collider* c) const;
    Affine toBodySpace(const BodyRecord* rec, const Collider* c) const;

    int allocSlot(Collider* c);
    // The step (physics_step.cpp).
    void writeBack();
    // Contacts (physics_contacts.cpp).
    void purgePairs(int slot);
    void collectPairs();
    void updateOwnPairs();
    void diffAndQueue();
    void deliver();
    void deliverLeaveExits();
    // Whether `partner` has been told of its entry into the pair it shares with `left`.
    bool heardEntry(const Collider* partner, const Collider* left) const;
    bool usable(const Collider* c, uint64_t order) const;
    void dispatch(EventKind kind, Collider* self, uint64_t selfOrder, Collider* other, uint64_t otherOrder);

    // Queries (physics_queries.cpp).
    bool probeCircle(Vec2 center, float radius, LayerMask mask, std::vector<Collider*>* all, Collider** first);

    PhysicsSettings settings_;
    LayerFilter filter_;
    std::unique_ptr<b2World> world_;

    std::vector<std::unique_ptr<BodyRecord>> records_;  // in creation order
    std::vector<RigidBody*> pendingBodies_;
    std::vector<Collider*> pendingColliders_;
    std::vector<RigidBody*> rigidBodies_;  // every registered rigid body
    std::vector<Collider*> slots_;        // registered colliders by slot; null where free
    std::vector<int> freeSlots_;
    std::vector<Collider*> movers_;       // colliders on non-dynamic bodies to re-test for triggers
    std::vector<Collider*> byLayer_[32];  // attached colliders by the layer they were last synced with
    uint64_t nextOrder_ = 1;

    // Touching pairs, as sorted keys: low slot, high slot, trigger bit.
    std::vector<uint64_t> previous_, current_, ownPairs_;
    std::vector<Event> events_;
    std::vector<Event> delivering_;       // the events being delivered now
    size_t deliverIndex_ = 0;             // the one being dispatched
    const Collider* deliveringTo_ = nullptr;
    std::vector<LeaveExit> leaveExits_;
    std::vector<Collider*> reattach_;
};

}  // namespace rd::physics_internal
