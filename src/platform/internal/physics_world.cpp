// The physics system's bookkeeping: the one Box2D world and the layer filter
// it pairs fixtures through, rigid bodies and colliders joining and leaving
// it, their settings changed from code, and the world's own settings.
#include "platform/internal/physics_world.h"

#include <algorithm>
#include <cmath>

namespace rd::physics_internal {

namespace {
World* gCurrent = nullptr;
}  // namespace

// ---- Layer filter ----

// Box2D asks it of every pair its broad phase finds.
// cppcheck-suppress unusedFunction
bool World::LayerFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    // Only the layers decide. Triggers must pass here as well, because their pairs with dynamic
    // bodies come from Box2D's sensor contacts.
    const Collider* ca = colliderOf(a);
    const Collider* cb = colliderOf(b);
    return ca && cb && settings_.layersInteract(layerOf(ca), layerOf(cb));
}

// ---- World ----

World::World(Engine& /*engine*/, const PhysicsSettings& settings)
    : settings_(settings), filter_(settings_),
      world_(std::make_unique<b2World>(b2Vec2(settings.gravity.x, settings.gravity.y))) {
    // Box2D keeps the pointer, so the filter has to live as long as the b2World.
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

void World::sceneUnloaded() {
    leaveExits_.clear();
    const bool empty = records_.empty() && rigidBodies_.empty() && pendingBodies_.empty() &&
                       pendingColliders_.empty() &&
                       std::all_of(slots_.begin(), slots_.end(), [](const Collider* c) { return c == nullptr; });
    if (!empty) return;
    // Box2D's tree and contact lists remember the bodies they held (proxy ids
    // are reused), and the order of pairs follows them; so do our slots.
    world_ = std::make_unique<b2World>(b2Vec2(settings_.gravity.x, settings_.gravity.y));
    world_->SetContactFilter(&filter_);
    slots_.clear();
    freeSlots_.clear();
    movers_.clear();
    for (auto& layer : byLayer_) layer.clear();
    nextOrder_ = 1;
    previous_.clear();
    current_.clear();
    ownPairs_.clear();
    events_.clear();
    reattach_.clear();
}

// ---- Components coming and going ----

int World::allocSlot(Collider* c) {
    // A collider keeps its slot while registered, since pair keys hold the number. A freed slot is
    // used again, so removeCollider() must clear its pairs first.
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

// ---- Settings ----

void World::setGravity(Vec2 g) {
    // A bad value is ignored and the old gravity stays.
    if (!std::isfinite(g.x) || !std::isfinite(g.y)) return;
    settings_.gravity = g;
    world_->SetGravity({g.x, g.y});
    // Box2D does not wake sleeping bodies when gravity changes, so they would go on resting in
    // mid-air or on the wrong side.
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
}  // namespace rd::physics_internal
