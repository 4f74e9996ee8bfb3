// Bodies and fixtures: the Box2D body behind each rigid body (or an object's
// static one), the fixtures built from a collider's outline in its body's
// space, mass, and keeping Box2D in step with transforms and shapes changed
// by code, before every step and every query.
#include "platform/internal/physics_world.h"

#include <algorithm>
#include <cmath>

#include "platform/internal/physics_geometry.h"

namespace rd::physics_internal {

// Each queue is swapped into a local list first, so whatever is queued while the loop runs lands
// in the member vector for a later call and cannot invalidate the iteration.
void World::processPending() {
    if (!pendingBodies_.empty()) {
        std::vector<RigidBody*> list;
        list.swap(pendingBodies_);
        // The record test skips a body listed twice, or one that resolveRecord has already given a
        // record because a collider needed it early.
        for (RigidBody* rb : list)
            if (rb->state_->registered && !rb->state_->record) createRecord(rb);
    }
    if (!pendingColliders_.empty()) {
        std::vector<Collider*> list;
        list.swap(pendingColliders_);
        for (Collider* c : list)
            if (c->state_->registered && c->state_->pending) {
                // Clearing the flag before attaching means a collider listed twice is attached
                // once.
                c->state_->pending = false;
                attach(c);
            }
    }
}

void World::createRecord(RigidBody* rb) {
    auto rec = std::make_unique<BodyRecord>();
    rec->owner = rb->object();
    rec->rigid = rb;
    Affine m = rec->owner->worldMatrix();
    // Box2D asserts that a new body's position and angle are finite, so a broken matrix is
    // replaced by a default one.
    if (!finite(m)) m = {};
    b2BodyDef def;
    def.type = toBox2d(rb->type_);
    def.position = {m.tx, m.ty};
    def.angle = frameAngle(m);
    def.gravityScale = rb->gravityScale_;
    def.fixedRotation = rb->fixedRotation_;
    def.bullet = rb->continuous_;
    def.linearDamping = rb->linearDamping_;
    def.angularDamping = rb->angularDamping_;
    if (rb->type_ != BodyType::Static) {
        def.linearVelocity = {rb->velocity_.x, rb->velocity_.y};
    }
    def.enabled = rb->simulated_ && rb->enabled();
    rec->body = world_->CreateBody(&def);
    // The raw pointer stays good while records_ grows, because the vector moves its unique_ptrs
    // and not the records they own.
    rec->body->GetUserData().pointer = reinterpret_cast<uintptr_t>(rec.get());
    rec->version = rec->owner->transformVersion();
    rec->position = def.position;
    rec->angle = def.angle;
    rec->shape = shapeOf(m, def.angle);
    rb->state_->record = rec.get();
    BodyRecord* made = rec.get();
    records_.push_back(std::move(rec));
    // No fixtures exist yet, so this sets a provisional mass; attach calls applyMass again once a
    // collider's shapes are there.
    applyMass(made);
}

// Colliders on one object with no rigid body above them share one static body, found by owner.
// detach destroys it when the last of them leaves.
BodyRecord* World::staticRecordFor(SceneObject* obj) {
    for (const auto& r : records_)
        if (!r->rigid && r->owner == obj) return r.get();
    auto rec = std::make_unique<BodyRecord>();
    rec->owner = obj;
    Affine m = obj->worldMatrix();
    if (!finite(m)) m = {};
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position = {m.tx, m.ty};
    def.angle = frameAngle(m);
    rec->body = world_->CreateBody(&def);
    rec->body->GetUserData().pointer = reinterpret_cast<uintptr_t>(rec.get());
    rec->version = obj->transformVersion();
    rec->position = def.position;
    rec->angle = def.angle;
    rec->shape = shapeOf(m, def.angle);
    BodyRecord* out = rec.get();
    records_.push_back(std::move(rec));
    return out;
}

// Walks from the collider's own object towards the root, so the nearest live, registered rigid
// body of this world wins. Its record is made here if it is still queued.
BodyRecord* World::resolveRecord(Collider* c) {
    for (SceneObject* p = c->object(); p; p = p->parent())
        for (const auto& comp : p->components())
            if (auto* rb = dynamic_cast<RigidBody*>(comp.get());
                rb && rb->alive() && rb->state_->registered && rb->state_->world == this) {
                if (!rb->state_->record) createRecord(rb);
                return rb->state_->record;
            }
    return staticRecordFor(c->object());
}

void World::attach(Collider* c) {
    BodyRecord* rec = resolveRecord(c);
    // Shapes are built against the body where the owner is now.
    if (refresh(rec))
        for (Collider* other : rec->colliders) other->state_->shapeDirty = true;
    c->state_->body = rec;
    rec->colliders.push_back(c);
    // The serials from the object up to its root are kept so that chainValid can later tell a
    // change of parents from a plain move.
    c->state_->chain.clear();
    for (SceneObject* p = c->object(); p; p = p->parent()) c->state_->chain.push_back(p->id().serial);
    c->state_->version = c->object()->transformVersion();
    // The difference of the two versions stands for the placement relative to the body. Versions
    // 12 and 5 store 7; if both rise by one to 13 and 6 it is still 7, and syncCollider leaves the
    // fixtures alone.
    c->state_->localVersion = c->state_->version - rec->version;
    c->state_->layer = safeLayer(c->object()->layer());
    byLayer_[c->state_->layer].push_back(c);
    buildFixtures(c);
    if (rec->rigid) applyMass(rec);
    if (rec->body->GetType() != b2_dynamicBody) wakeTouching(rec);
    markMoved(c);
}

void World::detach(Collider* c) {
    BodyRecord* rec = c->state_->body;
    if (!rec) return;
    // This must come before the body pointer is cleared, since destroyFixtures reaches the Box2D
    // body through it.
    destroyFixtures(c);
    rec->colliders.erase(std::remove(rec->colliders.begin(), rec->colliders.end(), c), rec->colliders.end());
    auto& bucket = byLayer_[c->state_->layer];
    bucket.erase(std::remove(bucket.begin(), bucket.end(), c), bucket.end());
    c->state_->body = nullptr;
    // For a static record this frees rec, so callers must not use a record after detaching its
    // last collider.
    if (!rec->rigid && rec->colliders.empty()) destroyRecord(rec);
    else if (rec->rigid) applyMass(rec);
}

// Destroying a Box2D body frees its fixtures too, so the colliders' fixture pointers are dropped
// here and not destroyed one by one. The colliders stay registered but have no body, and rec is
// gone on return.
void World::destroyRecord(BodyRecord* rec) {
    for (Collider* c : rec->colliders) {
        c->state_->fixtures.clear();  // they go with the body
        auto& bucket = byLayer_[c->state_->layer];
        bucket.erase(std::remove(bucket.begin(), bucket.end(), c), bucket.end());
        c->state_->body = nullptr;
    }
    rec->colliders.clear();
    world_->DestroyBody(rec->body);
    if (rec->rigid) rec->rigid->state_->record = nullptr;
    records_.erase(std::remove_if(records_.begin(), records_.end(),
                                  [rec](const std::unique_ptr<BodyRecord>& r) { return r.get() == rec; }),
                   records_.end());
}

// A Box2D body has only a position and an angle, so any scale in the collider's matrix stays in
// this result and goes into the fixtures. With an unrotated body at (10, 0) and a collider at (12,
// 0), the offset is (2, 0).
Affine World::toBodySpace(const BodyRecord* rec, const Collider* c) const {
    return bodyFrame(rec->body->GetTransform()).inverse() * c->object()->worldMatrix();
}

void World::destroyFixtures(Collider* c) {
    if (c->state_->body)
        for (b2Fixture* f : c->state_->fixtures) c->state_->body->body->DestroyFixture(f);
    c->state_->fixtures.clear();
}

// Rebuilds from nothing and leaves mass to the caller, which must run applyMass afterwards. With a
// placement that is not finite the collider has no fixtures until the next rebuild, and the dirty
// flag is already cleared, so it is not retried on every sync.
void World::buildFixtures(Collider* c) {
    destroyFixtures(c);
    BodyRecord* rec = c->state_->body;
    c->state_->shapeDirty = false;
    if (!rec) return;
    Affine rel = toBodySpace(rec, c);
    c->state_->toBody = rel;
    if (!finite(rel)) return;
    std::vector<ShapePiece> pieces;
    c->outline(pieces);
    b2FixtureDef def;
    def.friction = c->friction_;
    def.restitution = c->bounciness_;
    // Trigger areas add no mass: a wide pick-up circle must not move the
    // character's centre of mass.
    def.density = c->trigger_ ? 0.0f : 1.0f;
    def.isSensor = c->trigger_;
    def.userData.pointer = reinterpret_cast<uintptr_t>(c);
    // CreateFixture clones the shape, so the reference need only last for the call.
    auto add = [&](const b2Shape& shape) {
        def.shape = &shape;
        c->state_->fixtures.push_back(rec->body->CreateFixture(&def));
    };
    forEachShape(pieces, rel, add);
}

// Box2D recomputes the mass from the shapes whenever a fixture with density is added or destroyed,
// which undoes the value set here, so this must follow every such change.
void World::applyMass(BodyRecord* rec) {
    if (!rec->rigid || rec->body->GetType() != b2_dynamicBody) return;
    b2Body* body = rec->body;
    body->ResetMassData();
    b2MassData md;
    body->GetMassData(&md);
    // The data gives the mass; the shapes give where it sits and how it turns.
    float m = rec->rigid->mass_ > 0 ? rec->rigid->mass_ : 1.0f;
    // Used when no shape has mass, as with triggers alone: the centre goes to the body's origin
    // and a mass of 2 gets an inertia of 0.2.
    float centroidal = m * 0.1f;
    if (md.mass > 0) {
        // Takes the inertia from the origin to the centre of mass, then scales it to the wanted
        // mass. A 2 by 2 box centred at (3, 0) has mass 4 and inertia 38.67 about the origin; less
        // 36 that is 2.67, and for a mass of 2 it becomes 1.33.
        centroidal = (md.I - md.mass * b2Dot(md.center, md.center)) * (m / md.mass);
        // Written as a negation so that NaN also takes the fallback.
        if (!(centroidal > 1e-9f)) centroidal = m * 1e-3f;
    } else {
        md.center.SetZero();
    }
    md.mass = m;
    // Box2D takes the inertia about the body's origin and asserts that what is
    // left about the centre stays positive, also after rounding far from the origin.
    float offset = m * b2Dot(md.center, md.center);
    md.I = centroidal + offset;
    // Far from the origin the offset can swallow the centroidal part. With an offset of 1e8 and a
    // centroidal value of 1, the float sum is still 1e8 and the difference 0; one round raises the
    // value to about 102, which survives the rounding.
    for (int guard = 0; guard < 64 && !(md.I - m * b2Dot(md.center, md.center) > 0); ++guard) {
        centroidal = centroidal * 2 + offset * 1e-6f + 1e-6f;
        md.I = centroidal + offset;
    }
    body->SetMassData(&md);
}

// True means the shapes no longer fit and must be rebuilt, not merely that the body moved. The
// caller marks the colliders dirty.
bool World::refresh(BodyRecord* rec) {
    uint64_t v = rec->owner->transformVersion();
    if (v == rec->version) return false;
    rec->version = v;
    return teleport(rec);
}

bool World::teleport(BodyRecord* rec) {
    Affine m = rec->owner->worldMatrix();
    if (!finite(m)) return false;
    b2Vec2 p(m.tx, m.ty);
    float angle = frameAngle(m);
    Affine shape = shapeOf(m, angle);
    bool reshaped = !close(shape, rec->shape);
    rec->shape = shape;
    const b2Transform& xf = rec->body->GetTransform();
    // A new version with the same pose, as after a pure rescale, must not wake a sleeping body.
    if (p == xf.p && std::abs(angleDelta(angle, rec->body->GetAngle())) < 1e-6f) return reshaped;
    rec->body->SetTransform(p, angle);
    rec->position = p;
    rec->angle = angle;
    if (rec->body->GetType() == b2_dynamicBody) {
        rec->body->SetAwake(true);
    } else {
        wakeTouching(rec);
        markMoved(rec);
    }
    return reshaped;
}

void World::wakeTouching(BodyRecord* rec) {
    // Box2D leaves sleeping bodies alone when a static or kinematic one is
    // put against them; wake them so their contacts are looked at.
    struct Waker : b2QueryCallback {
        bool ReportFixture(b2Fixture* f) override {
            b2Body* b = f->GetBody();
            if (b->GetType() == b2_dynamicBody && !b->IsAwake()) b->SetAwake(true);
            return true;
        }
    } waker;
    // A disabled body's fixtures have no broad-phase boxes, so GetAABB must not be asked for them.
    // The query goes by boxes, so bodies that are near without touching are woken as well.
    if (!rec->body->IsEnabled()) return;
    for (Collider* c : rec->colliders)
        for (b2Fixture* f : c->state_->fixtures)
            for (int32 i = 0; i < f->GetShape()->GetChildCount(); ++i) world_->QueryAABB(&waker, f->GetAABB(i));
}

void World::markMoved(Collider* c) {
    // The flag keeps a collider from entering movers_ twice.
    if (c->state_->moved || !c->state_->registered) return;
    c->state_->moved = true;
    movers_.push_back(c);
}

void World::markMoved(BodyRecord* rec) {
    for (Collider* c : rec->colliders) markMoved(c);
}

// Both order and length must match. A stored chain of 7, 3, 1 fails at the second entry if the
// parent is now 4, and fails on length if the root was removed.
bool World::chainValid(const Collider* c) const {
    size_t i = 0;
    for (const SceneObject* p = c->object(); p; p = p->parent(), ++i)
        if (i >= c->state_->chain.size() || c->state_->chain[i] != p->id().serial) return false;
    return i == c->state_->chain.size();
}

// Returns the owner's version for syncCollider to compare with. A repeated call for the same
// record ends at the version test, so calling it once per collider is cheap.
uint64_t World::syncRecord(BodyRecord* rec) {
    uint64_t v = rec->owner->transformVersion();
    if (v == rec->version) return v;
    // A static body's owner is the collider's own object: moved under a rigid
    // body, it belongs to that body now.
    if (!rec->rigid)
        for (Collider* c : rec->colliders)
            if (!chainValid(c)) reattach_.push_back(c);
    rec->version = v;
    if (teleport(rec))
        for (Collider* c : rec->colliders) c->state_->shapeDirty = true;
    return v;
}

// Returns true when fixtures were rebuilt, and the caller then owes the body applyMass and, if it
// is not dynamic, wakeTouching.
bool World::syncCollider(Collider* c, uint64_t ownerVersion, bool checkLayer) {
    BodyRecord* rec = c->state_->body;
    SceneObject* o = c->object();
    if (checkLayer && safeLayer(o->layer()) != c->state_->layer) {
        setLayer(c, safeLayer(o->layer()));
        for (b2Fixture* f : c->state_->fixtures) f->Refilter();
        markMoved(c);
    }
    uint64_t cv = o == rec->owner ? ownerVersion : o->transformVersion();
    if (cv == c->state_->version && !c->state_->shapeDirty) return false;
    // When only the owner moved, the shape rides along on the body.
    bool localMoved = cv - ownerVersion != c->state_->localVersion;
    c->state_->version = cv;
    c->state_->localVersion = cv - ownerVersion;
    // Colliders on the owner itself are left out: a rigid body on the same object is always the
    // nearest, and syncRecord checks the static case.
    if (localMoved && o != rec->owner && !chainValid(c)) {
        reattach_.push_back(c);  // moved under another parent: maybe another body
        return false;
    }
    if (!c->state_->shapeDirty && !localMoved) return false;
    // The versions can change while the placement ends up the same, for example when an object is
    // moved and put back.
    if (!c->state_->shapeDirty && close(toBodySpace(rec, c), c->state_->toBody)) return false;
    buildFixtures(c);
    markMoved(c);
    return true;
}

void World::sync(LayerMask mask) {
    processPending();
    if (mask == LayerMask::all()) {
        for (size_t r = 0; r < records_.size(); ++r) {
            BodyRecord* rec = records_[r].get();
            if (!rec->body->IsEnabled()) continue;  // synced when it comes back
            uint64_t v = syncRecord(rec);
            bool rebuilt = false;
            // The call stands left of the || so that it runs for every collider, even after one
            // has been rebuilt.
            for (Collider* c : rec->colliders) rebuilt = syncCollider(c, v, true) || rebuilt;
            if (rebuilt) {
                applyMass(rec);
                if (rec->body->GetType() != b2_dynamicBody) wakeTouching(rec);
            }
        }
    } else {
        // A query only needs what it can hit: the colliders on its layers.
        for (int layer = 0; layer < 32; ++layer) {
            if (!mask.contains(layer)) continue;
            for (Collider* c : byLayer_[layer]) {
                BodyRecord* rec = c->state_->body;
                if (!rec->body->IsEnabled()) continue;
                // Layers are not checked here because setLayer would edit the bucket this loop
                // walks. Colliders of the same body on other layers may be marked dirty by
                // syncRecord and stay so until a sync covers them.
                if (syncCollider(c, syncRecord(rec), false)) {
                    applyMass(rec);
                    if (rec->body->GetType() != b2_dynamicBody) wakeTouching(rec);
                }
            }
        }
    }
    // Detaching edits records_, the collider lists and the layer buckets, so it waits until the
    // loops over them have ended.
    if (!reattach_.empty()) {
        std::vector<Collider*> list;
        list.swap(reattach_);
        for (Collider* c : list) {
            if (!c->state_->registered || !c->state_->body) continue;
            detach(c);
            if (!c->state_->pending) {
                c->state_->pending = true;
                pendingColliders_.push_back(c);
            }
        }
        // Attaches them again at once, so the step or query that follows finds them on their new
        // body.
        processPending();
    }
}

void World::setLayer(Collider* c, int layer) {
    if (c->state_->body) {
        // The old bucket is found through the stored layer, so the removal must come before the
        // layer is overwritten.
        auto& old = byLayer_[c->state_->layer];
        old.erase(std::remove(old.begin(), old.end(), c), old.end());
    }
    c->state_->layer = layer;
    if (c->state_->body) byLayer_[layer].push_back(c);
}

}  // namespace rd::physics_internal
