#include "physics_world.h"

#include <algorithm>
#include <cmath>

#include "physics_geometry.h"

namespace rd::physics_internal {

namespace {

World* gCurrent = nullptr;

// Layers set from code outside 0..31 count as the default layer.
int safeLayer(int layer) { return layer >= 0 && layer < 32 ? layer : 0; }

uint64_t pairKey(int s1, int s2, bool trigger) {
    uint64_t lo = static_cast<uint64_t>(std::min(s1, s2)), hi = static_cast<uint64_t>(std::max(s1, s2));
    return (lo << 33) | (hi << 1) | (trigger ? 1u : 0u);
}
int keyLow(uint64_t k) { return static_cast<int>(k >> 33); }
int keyHigh(uint64_t k) { return static_cast<int>((k >> 1) & 0xffffffffu); }
bool keyTrigger(uint64_t k) { return (k & 1u) != 0; }

void sortUnique(std::vector<uint64_t>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

// ---- Layer filter ----

bool World::LayerFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    const Collider* ca = colliderOf(a);
    const Collider* cb = colliderOf(b);
    return ca && cb && settings_.layersInteract(layerOf(ca), layerOf(cb));
}

// ---- World ----

World::World(Engine& /*engine*/, const PhysicsSettings& settings)
    : settings_(settings), filter_(settings_),
      world_(std::make_unique<b2World>(b2Vec2(settings.gravity.x, settings.gravity.y))) {
    world_->SetContactFilter(&filter_);
    gCurrent = this;
}

World::~World() {
    // Components outlive the world when the part is removed before the scene:
    // they forget it, and nothing of Box2D is touched after this.
    for (Collider* c : slots_) {
        if (!c) continue;
        c->state_->world = nullptr;
        c->state_->body = nullptr;
        c->state_->fixtures.clear();
        c->state_->registered = false;
        c->state_->pending = false;
        c->state_->slot = -1;
    }
    for (RigidBody* rb : rigidBodies_) {
        rb->state_->world = nullptr;
        rb->state_->record = nullptr;
        rb->state_->registered = false;
    }
    records_.clear();
    world_.reset();
    if (gCurrent == this) gCurrent = nullptr;
}

World* World::current() { return gCurrent; }

// ---- Components coming and going ----

int World::allocSlot(Collider* c) {
    if (!freeSlots_.empty()) {
        int s = freeSlots_.back();
        freeSlots_.pop_back();
        slots_[static_cast<size_t>(s)] = c;
        return s;
    }
    slots_.push_back(c);
    return static_cast<int>(slots_.size() - 1);
}

void World::addCollider(Collider* c) {
    if (c->state_->registered) return;
    c->state_->world = this;
    c->state_->registered = true;
    c->state_->slot = allocSlot(c);
    c->state_->order = nextOrder_++;
    c->state_->layer = safeLayer(c->object()->layer());
    c->state_->pending = true;
    c->state_->shapeDirty = true;
    pendingColliders_.push_back(c);
}

void World::removeCollider(Collider* c) {
    if (!c->state_->registered || c->state_->world != this) return;
    detach(c);
    if (c->state_->pending) pendingColliders_.erase(std::remove(pendingColliders_.begin(), pendingColliders_.end(), c),
                                             pendingColliders_.end());
    if (c->state_->moved) movers_.erase(std::remove(movers_.begin(), movers_.end(), c), movers_.end());
    reattach_.erase(std::remove(reattach_.begin(), reattach_.end(), c), reattach_.end());
    purgePairs(c->state_->slot);
    slots_[static_cast<size_t>(c->state_->slot)] = nullptr;
    freeSlots_.push_back(c->state_->slot);
    c->state_->slot = -1;
    c->state_->pending = false;
    c->state_->moved = false;
    c->state_->registered = false;
    c->state_->world = nullptr;
}

void World::addBody(RigidBody* rb) {
    if (rb->state_->registered) return;
    rb->state_->world = this;
    rb->state_->registered = true;
    rigidBodies_.push_back(rb);
    pendingBodies_.push_back(rb);
    // Colliders already in the world below this body join it instead of the
    // static bodies they had.
    std::vector<SceneObject*> stack{rb->object()};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        if (!o->alive()) continue;
        for (const auto& comp : o->components())
            if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->alive() && c->state_->registered && c->state_->world == this)
                if (c->state_->body && (!c->state_->body->rigid || (c->state_->body->rigid != rb &&
                                                      rb->object()->isDescendantOf(c->state_->body->rigid->object())))) {
                    detach(c);
                    if (!c->state_->pending) {
                        c->state_->pending = true;
                        pendingColliders_.push_back(c);
                    }
                }
        for (SceneObject* ch : o->children()) stack.push_back(ch);
    }
}

void World::removeBody(RigidBody* rb) {
    if (!rb->state_->registered || rb->state_->world != this) return;
    if (BodyRecord* rec = rb->state_->record) {
        // The colliders that moved with it look for a body again (usually
        // they are leaving too: they sit on the same object or below it).
        std::vector<Collider*> cs = rec->colliders;
        for (Collider* c : cs) {
            detach(c);
            if (c->state_->registered && !c->state_->pending) {
                c->state_->pending = true;
                pendingColliders_.push_back(c);
            }
        }
        destroyRecord(rec);
    }
    pendingBodies_.erase(std::remove(pendingBodies_.begin(), pendingBodies_.end(), rb), pendingBodies_.end());
    rigidBodies_.erase(std::remove(rigidBodies_.begin(), rigidBodies_.end(), rb), rigidBodies_.end());
    rb->state_->record = nullptr;
    rb->state_->registered = false;
    rb->state_->world = nullptr;
}

void World::colliderShapeChanged(Collider* c) { c->state_->shapeDirty = true; }

void World::colliderTriggerChanged(Collider* c) {
    for (b2Fixture* f : c->state_->fixtures) {
        f->SetSensor(c->trigger_);
        f->SetDensity(c->trigger_ ? 0.0f : 1.0f);
    }
    if (c->state_->body) {
        applyMass(c->state_->body);
        if (c->state_->body->body->GetType() != b2_dynamicBody) wakeTouching(c->state_->body);
    }
    markMoved(c);
}

void World::colliderMaterialChanged(Collider* c) {
    for (b2Fixture* f : c->state_->fixtures) {
        f->SetFriction(c->friction_);
        f->SetRestitution(c->bounciness_);
    }
    if (!c->state_->body) return;
    for (b2ContactEdge* ce = c->state_->body->body->GetContactList(); ce; ce = ce->next) {
        ce->contact->ResetFriction();
        ce->contact->ResetRestitution();
    }
}

static b2BodyType toBox2d(BodyType t) {
    switch (t) {
        case BodyType::Dynamic: return b2_dynamicBody;
        case BodyType::Kinematic: return b2_kinematicBody;
        case BodyType::Static: return b2_staticBody;
    }
    return b2_dynamicBody;
}

void World::bodyTypeChanged(RigidBody* rb) {
    BodyRecord* rec = rb->state_->record;
    if (!rec) return;
    rec->body->SetType(toBox2d(rb->type_));
    applyMass(rec);
    // Pairs move between Box2D's contacts and our own trigger tests.
    markMoved(rec);
    if (rb->type_ != BodyType::Dynamic) wakeTouching(rec);
}

void World::bodySimulationChanged(RigidBody* rb) {
    BodyRecord* rec = rb->state_->record;
    if (!rec) return;
    bool on = rb->simulated_ && rb->enabled();
    if (rec->body->IsEnabled() == on) return;
    if (!on) {
        // Out of the world: its partners hear the pairs end (the body itself
        // hears nothing), and they start again with entry events once it is back.
        for (Collider* c : rec->colliders) purgePairs(c->state_->slot);
        rec->body->SetEnabled(false);
    } else {
        rec->body->SetEnabled(true);
        markMoved(rec);
    }
}

void World::bodyMassChanged(RigidBody* rb) {
    if (rb->state_->record) applyMass(rb->state_->record);
}

bool World::colliderInWorld(const Collider* c) {
    processPending();
    return c->state_->registered && !c->state_->pending && c->state_->body && !c->state_->fixtures.empty() && c->state_->body->body->IsEnabled();
}

bool World::bodyInWorld(const RigidBody* rb) {
    processPending();
    return rb->state_->record && rb->state_->record->body->IsEnabled();
}

// ---- Bodies and fixtures ----

void World::processPending() {
    if (!pendingBodies_.empty()) {
        std::vector<RigidBody*> list;
        list.swap(pendingBodies_);
        for (RigidBody* rb : list)
            if (rb->state_->registered && !rb->state_->record) createRecord(rb);
    }
    if (!pendingColliders_.empty()) {
        std::vector<Collider*> list;
        list.swap(pendingColliders_);
        for (Collider* c : list)
            if (c->state_->registered && c->state_->pending) {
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
        def.angularVelocity = rb->angularVelocity_;
    }
    def.enabled = rb->simulated_ && rb->enabled();
    rec->body = world_->CreateBody(&def);
    rec->body->GetUserData().pointer = reinterpret_cast<uintptr_t>(rec.get());
    rec->version = rec->owner->transformVersion();
    rec->position = def.position;
    rec->angle = def.angle;
    rec->shape = shapeOf(m, def.angle);
    rb->state_->record = rec.get();
    BodyRecord* made = rec.get();
    records_.push_back(std::move(rec));
    applyMass(made);
}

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

BodyRecord* World::resolveRecord(Collider* c) {
    for (SceneObject* p = c->object(); p; p = p->parent())
        for (const auto& comp : p->components())
            if (auto* rb = dynamic_cast<RigidBody*>(comp.get()); rb && rb->alive() && rb->state_->registered && rb->state_->world == this) {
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
    c->state_->chain.clear();
    for (SceneObject* p = c->object(); p; p = p->parent()) c->state_->chain.push_back(p->id().serial);
    c->state_->version = c->object()->transformVersion();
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
    destroyFixtures(c);
    rec->colliders.erase(std::remove(rec->colliders.begin(), rec->colliders.end(), c), rec->colliders.end());
    auto& bucket = byLayer_[c->state_->layer];
    bucket.erase(std::remove(bucket.begin(), bucket.end(), c), bucket.end());
    c->state_->body = nullptr;
    if (!rec->rigid && rec->colliders.empty()) destroyRecord(rec);
    else if (rec->rigid) applyMass(rec);
}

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

Affine World::toBodySpace(const BodyRecord* rec, const Collider* c) const {
    return bodyFrame(rec->body->GetTransform()).inverse() * c->object()->worldMatrix();
}

void World::destroyFixtures(Collider* c) {
    if (c->state_->body)
        for (b2Fixture* f : c->state_->fixtures) c->state_->body->body->DestroyFixture(f);
    c->state_->fixtures.clear();
}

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
    auto add = [&](const b2Shape& shape) {
        def.shape = &shape;
        c->state_->fixtures.push_back(rec->body->CreateFixture(&def));
    };
    forEachShape(pieces, rel, add);
}

void World::applyMass(BodyRecord* rec) {
    if (!rec->rigid || rec->body->GetType() != b2_dynamicBody) return;
    b2Body* body = rec->body;
    body->ResetMassData();
    b2MassData md;
    body->GetMassData(&md);
    // The data gives the mass; the shapes give where it sits and how it turns.
    float m = rec->rigid->mass_ > 0 ? rec->rigid->mass_ : 1.0f;
    float centroidal = m * 0.1f;
    if (md.mass > 0) {
        centroidal = (md.I - md.mass * b2Dot(md.center, md.center)) * (m / md.mass);
        if (!(centroidal > 1e-9f)) centroidal = m * 1e-3f;
    } else {
        md.center.SetZero();
    }
    md.mass = m;
    // Box2D takes the inertia about the body's origin and asserts that what is
    // left about the centre stays positive, also after rounding far from the origin.
    float offset = m * b2Dot(md.center, md.center);
    md.I = centroidal + offset;
    for (int guard = 0; guard < 64 && !(md.I - m * b2Dot(md.center, md.center) > 0); ++guard) {
        centroidal = centroidal * 2 + offset * 1e-6f + 1e-6f;
        md.I = centroidal + offset;
    }
    body->SetMassData(&md);
}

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
    if (!rec->body->IsEnabled()) return;
    for (Collider* c : rec->colliders)
        for (b2Fixture* f : c->state_->fixtures)
            for (int32 i = 0; i < f->GetShape()->GetChildCount(); ++i) world_->QueryAABB(&waker, f->GetAABB(i));
}

void World::markMoved(Collider* c) {
    if (c->state_->moved || !c->state_->registered) return;
    c->state_->moved = true;
    movers_.push_back(c);
}

void World::markMoved(BodyRecord* rec) {
    for (Collider* c : rec->colliders) markMoved(c);
}

bool World::chainValid(const Collider* c) const {
    size_t i = 0;
    for (const SceneObject* p = c->object(); p; p = p->parent(), ++i)
        if (i >= c->state_->chain.size() || c->state_->chain[i] != p->id().serial) return false;
    return i == c->state_->chain.size();
}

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
    if (localMoved && o != rec->owner && !chainValid(c)) {
        reattach_.push_back(c);  // moved under another parent: maybe another body
        return false;
    }
    if (!c->state_->shapeDirty && !localMoved) return false;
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
                if (syncCollider(c, syncRecord(rec), false)) {
                    applyMass(rec);
                    if (rec->body->GetType() != b2_dynamicBody) wakeTouching(rec);
                }
            }
        }
    }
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
        processPending();
    }
}

void World::setLayer(Collider* c, int layer) {
    if (c->state_->body) {
        auto& old = byLayer_[c->state_->layer];
        old.erase(std::remove(old.begin(), old.end(), c), old.end());
    }
    c->state_->layer = layer;
    if (c->state_->body) byLayer_[layer].push_back(c);
}

// ---- The step ----

void World::physicsStep(double dt) {
    sync();
    world_->Step(static_cast<float>(dt), settings_.velocityIterations, settings_.positionIterations);
    writeBack();
    collectPairs();
    diffAndQueue();
    deliver();
}

void World::writeBack() {
    for (const auto& r : records_) {
        BodyRecord* rec = r.get();
        b2Body* body = rec->body;
        if (!rec->rigid || body->GetType() == b2_staticBody || !body->IsEnabled() || !body->IsAwake()) continue;
        const b2Vec2& p = body->GetPosition();
        float a = body->GetAngle();
        bool moved = p != rec->position, turned = a != rec->angle;
        if (!moved && !turned) continue;
        SceneObject* o = rec->owner;
        if (moved) o->setPosition({p.x, p.y, o->position().z});
        if (turned) {
            // Under a mirrored parent a turn to the left is a turn to the right locally.
            SceneObject* parent = o->parent();
            Affine pm = parent ? parent->worldMatrix() : Affine{};
            float sign = pm.a * pm.d - pm.b * pm.c < 0 ? -1.0f : 1.0f;
            Vec3 rot = o->rotation();
            o->setRotation({rot.x, rot.y, rot.z + sign * (a - rec->angle) / kDegToRad});
        }
        rec->position = p;
        rec->angle = a;
        // Only the owner's own version moved: every collider's part below it stays.
        rec->version = o->transformVersion();
        for (Collider* c : rec->colliders) c->state_->version = rec->version + c->state_->localVersion;
        if (body->GetType() == b2_kinematicBody) markMoved(rec);
    }
}

void World::collectPairs() {
    current_.clear();
    for (b2Contact* k = world_->GetContactList(); k; k = k->GetNext()) {
        if (!k->IsTouching()) continue;
        const Collider* a = colliderOf(k->GetFixtureA());
        const Collider* b = colliderOf(k->GetFixtureB());
        current_.push_back(pairKey(a->state_->slot, b->state_->slot, a->trigger_ || b->trigger_));
    }
    updateOwnPairs();
    current_.insert(current_.end(), ownPairs_.begin(), ownPairs_.end());
    sortUnique(current_);
}

void World::updateOwnPairs() {
    // Box2D pairs nothing without a dynamic body, but a trigger area reports
    // every overlap: static and kinematic pairs are tested here, again only
    // when one side has moved or changed.
    if (movers_.empty()) return;
    ownPairs_.erase(std::remove_if(ownPairs_.begin(), ownPairs_.end(),
                                   [this](uint64_t k) {
                                       return slots_[static_cast<size_t>(keyLow(k))]->state_->moved ||
                                              slots_[static_cast<size_t>(keyHigh(k))]->state_->moved;
                                   }),
                    ownPairs_.end());
    struct Finder : b2QueryCallback {
        World* world;
        Collider* self;
        b2Fixture* fixture;
        int32 child;
        std::vector<uint64_t>* out;
        bool ReportFixture(b2Fixture* g) override {
            Collider* other = colliderOf(g);
            b2Body* gb = g->GetBody();
            if (other == self || gb == fixture->GetBody() || gb->GetType() == b2_dynamicBody) return true;
            if (!self->trigger_ && !other->trigger_) return true;
            if (!world->settings_.layersInteract(self->state_->layer, other->state_->layer)) return true;
            for (int32 j = 0; j < g->GetShape()->GetChildCount(); ++j)
                if (b2TestOverlap(fixture->GetShape(), child, g->GetShape(), j, fixture->GetBody()->GetTransform(),
                                  gb->GetTransform())) {
                    out->push_back(pairKey(self->state_->slot, other->state_->slot, true));
                    break;
                }
            return true;
        }
    } finder;
    finder.world = this;
    finder.out = &ownPairs_;
    for (Collider* m : movers_) {
        if (!m->state_->registered || !m->state_->body || !m->state_->body->body->IsEnabled() ||
            m->state_->body->body->GetType() == b2_dynamicBody)
            continue;
        finder.self = m;
        for (b2Fixture* f : m->state_->fixtures)
            for (int32 i = 0; i < f->GetShape()->GetChildCount(); ++i) {
                finder.fixture = f;
                finder.child = i;
                world_->QueryAABB(&finder, f->GetAABB(i));
            }
    }
    for (Collider* m : movers_) m->state_->moved = false;
    movers_.clear();
    sortUnique(ownPairs_);
}

void World::purgePairs(int slot) {
    if (slot < 0) return;
    auto involves = [slot](uint64_t k) { return keyLow(k) == slot || keyHigh(k) == slot; };
    // The partner that stays is told once, after the step (or at the end of
    // the frame), unless it never heard of the entry in the first place.
    Collider* left = slots_[static_cast<size_t>(slot)];
    for (uint64_t k : previous_) {
        if (!involves(k) || !left) continue;
        int other = keyLow(k) == slot ? keyHigh(k) : keyLow(k);
        Collider* stays = slots_[static_cast<size_t>(other)];
        if (!stays || !heardEntry(stays, left)) continue;
        leaveExits_.push_back({keyTrigger(k) ? EventKind::TriggerExit : EventKind::CollisionExit, Ref<Collider>(stays),
                               stays->state_->order, left});
    }
    previous_.erase(std::remove_if(previous_.begin(), previous_.end(), involves), previous_.end());
    ownPairs_.erase(std::remove_if(ownPairs_.begin(), ownPairs_.end(), involves), ownPairs_.end());
}

bool World::heardEntry(const Collider* partner, const Collider* left) const {
    for (size_t j = deliverIndex_; j < delivering_.size(); ++j) {
        const Event& e = delivering_[j];
        if (e.kind != EventKind::TriggerEnter && e.kind != EventKind::CollisionEnter) continue;
        const Collider* a = e.a.get();
        const Collider* b = e.b.get();
        if (!((a == partner && b == left) || (a == left && b == partner))) continue;
        // The event being dispatched reaches its first side, then its second.
        return j == deliverIndex_ && (partner == a || partner == deliveringTo_);
    }
    return true;  // its entry came with an earlier step
}

void World::colliderFreed(Collider* c) {
    leaveExits_.erase(std::remove_if(leaveExits_.begin(), leaveExits_.end(),
                                     [c](const LeaveExit& e) { return e.left == c; }),
                      leaveExits_.end());
}

void World::deliverLeaveExits() {
    // A handler may hide another partner, which queues more: take them in turns.
    for (int round = 0; round < 8 && !leaveExits_.empty(); ++round) {
        std::vector<LeaveExit> exits;
        exits.swap(leaveExits_);
        for (const LeaveExit& e : exits) {
            Collider* stays = e.stays.get();
            if (!usable(stays, e.order)) continue;
            SceneObject* o = stays->object();
            for (size_t i = 0; i < o->components().size(); ++i) {
                auto* b = dynamic_cast<Behaviour*>(o->components()[i].get());
                if (!b || !b->alive() || !b->isActiveAndEnabled()) continue;
                if (!usable(stays, e.order)) break;
                if (e.kind == EventKind::TriggerExit) b->receiveTriggerExit(e.left);
                else b->receiveCollisionExit(e.left);
            }
        }
    }
}

void World::diffAndQueue() {
    events_.clear();
    auto queue = [this](EventKind kind, uint64_t k) {
        Collider* a = slots_[static_cast<size_t>(keyLow(k))];
        Collider* b = slots_[static_cast<size_t>(keyHigh(k))];
        events_.push_back({kind, Ref<Collider>(a), Ref<Collider>(b), a->state_->order, b->state_->order});
    };
    size_t i = 0, j = 0;
    while (i < previous_.size() || j < current_.size()) {
        if (j == current_.size() || (i < previous_.size() && previous_[i] < current_[j])) {
            queue(keyTrigger(previous_[i]) ? EventKind::TriggerExit : EventKind::CollisionExit, previous_[i]);
            ++i;
        } else if (i == previous_.size() || current_[j] < previous_[i]) {
            queue(keyTrigger(current_[j]) ? EventKind::TriggerEnter : EventKind::CollisionEnter, current_[j]);
            ++j;
        } else {
            ++i;
            ++j;
        }
    }
    previous_.swap(current_);
    // Exits first, so that an object leaving one area and entering the next
    // hears it in that order; then entries, then solid hits. Within each, in
    // the order the colliders entered the world, the earlier one hearing first.
    for (Event& e : events_)
        if (e.orderB < e.orderA) {
            std::swap(e.a, e.b);
            std::swap(e.orderA, e.orderB);
        }
    std::sort(events_.begin(), events_.end(), [](const Event& x, const Event& y) {
        if (x.kind != y.kind) return static_cast<int>(x.kind) < static_cast<int>(y.kind);
        return x.orderA != y.orderA ? x.orderA < y.orderA : x.orderB < y.orderB;
    });
}

bool World::usable(const Collider* c, uint64_t order) const {
    return c && c->state_->registered && c->state_->world == this && c->state_->order == order && c->state_->body && c->state_->body->body->IsEnabled() &&
           c->isActiveAndEnabled();
}

void World::dispatch(EventKind kind, Collider* self, uint64_t selfOrder, Collider* other, uint64_t otherOrder) {
    SceneObject* o = self->object();
    // By index: a handler may add components to its own object.
    for (size_t i = 0; i < o->components().size(); ++i) {
        auto* b = dynamic_cast<Behaviour*>(o->components()[i].get());
        if (!b || !b->alive() || !b->isActiveAndEnabled()) continue;
        if (!usable(self, selfOrder) || !usable(other, otherOrder)) return;
        switch (kind) {
            case EventKind::TriggerEnter: b->receiveTriggerEnter(other); break;
            case EventKind::TriggerExit: b->receiveTriggerExit(other); break;
            case EventKind::CollisionExit: b->receiveCollisionExit(other); break;
            case EventKind::CollisionEnter: b->receiveCollisionEnter(other); break;
        }
    }
}

void World::deliver() {
    if (!events_.empty()) {
        delivering_.swap(events_);
        events_.clear();
        for (deliverIndex_ = 0; deliverIndex_ < delivering_.size(); ++deliverIndex_) {
            const Event& e = delivering_[deliverIndex_];
            Collider* a = e.a.get();
            Collider* b = e.b.get();
            if (!usable(a, e.orderA) || !usable(b, e.orderB)) continue;
            deliveringTo_ = a;
            dispatch(e.kind, a, e.orderA, b, e.orderB);
            if (!usable(a, e.orderA) || !usable(b, e.orderB)) continue;
            deliveringTo_ = b;
            dispatch(e.kind, b, e.orderB, a, e.orderA);
        }
        delivering_.clear();
        deliverIndex_ = 0;
        deliveringTo_ = nullptr;
    }
    deliverLeaveExits();
}

// ---- Settings ----

void World::setGravity(Vec2 g) {
    if (!std::isfinite(g.x) || !std::isfinite(g.y)) return;
    settings_.gravity = g;
    world_->SetGravity({g.x, g.y});
    for (const auto& r : records_)
        if (r->body->GetType() == b2_dynamicBody) r->body->SetAwake(true);
}

void World::setLayersInteract(int a, int b, bool interact) {
    settings_.setLayersInteract(a, b, interact);
    for (Collider* c : slots_) {
        if (!c) continue;
        for (b2Fixture* f : c->state_->fixtures) f->Refilter();
        markMoved(c);
    }
}

// ---- Queries ----

bool World::queryAccepts(const Collider* c, LayerMask mask) const {
    return c && mask.contains(c->state_->layer) && (settings_.queriesHitTriggers || !c->trigger_) && c->isActiveAndEnabled();
}

namespace {

// Gathers the colliders under a circle: all of them, or only the one that
// entered the world first.
struct CircleProbe : b2QueryCallback {
    const World* world;
    LayerMask mask;
    b2CircleShape circle;
    b2Transform identity;
    std::vector<Collider*>* all = nullptr;
    Collider* first = nullptr;
    uint64_t firstOrder = 0;
    bool ReportFixture(b2Fixture* f) override {
        Collider* c = World::colliderOf(f);
        if (!world->queryAccepts(c, mask)) return true;
        if (!all && first && World::orderOf(first) < World::orderOf(c)) return true;
        for (int32 i = 0; i < f->GetShape()->GetChildCount(); ++i)
            if (shapesOverlap(&circle, 0, identity, f->GetShape(), i, f->GetBody()->GetTransform())) {
                if (all) {
                    if (std::find(all->begin(), all->end(), c) == all->end()) all->push_back(c);
                } else {
                    first = c;
                }
                break;
            }
        return true;
    }
};

}  // namespace

bool World::probeCircle(Vec2 center, float radius, LayerMask mask, std::vector<Collider*>* all, Collider** first) {
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(radius)) return false;
    sync(mask);
    CircleProbe probe;
    probe.world = this;
    probe.mask = mask;
    probe.circle.m_p = {center.x, center.y};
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
    std::sort(out.begin(), out.end(), [](const Collider* x, const Collider* y) { return x->state_->order < y->state_->order; });
    return out;
}

Collider* World::overlapCircle(Vec2 center, float radius, LayerMask mask) {
    Collider* first = nullptr;
    probeCircle(center, radius, mask, nullptr, &first);
    return first;
}

LineHit World::lineCast(Vec2 from, Vec2 to, LayerMask mask) {
    LineHit hit;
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
    box.lowerBound = p1 - b2Vec2(1e-4f, 1e-4f);
    box.upperBound = p1 + b2Vec2(1e-4f, 1e-4f);
    world_->QueryAABB(&inside, box);
    if (inside.best) {
        hit.collider = inside.best;
        hit.point = from;
        hit.normal = length > 0 ? Vec2{-d.x / length, -d.y / length} : Vec2{};
        return hit;
    }
    if (!(length > 1e-6f)) return hit;

    struct Closest : b2RayCastCallback {
        const World* world;
        LayerMask mask;
        Collider* best = nullptr;
        float fraction = 2;
        b2Vec2 point, normal;
        float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float frac) override {
            Collider* c = colliderOf(f);
            if (!world->queryAccepts(c, mask)) return -1;  // look through it
            if (frac < fraction || (frac == fraction && best && c->state_->order < best->state_->order)) {
                best = c;
                fraction = frac;
                point = p;
                normal = n;
            }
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
    hit.distance = closest.fraction * length;
    return hit;
}

}  // namespace rd::physics_internal
