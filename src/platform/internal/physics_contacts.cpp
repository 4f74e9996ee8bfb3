// Contact pairing: the pairs touching after a step (Box2D's contacts, and our
// own trigger tests between bodies Box2D never pairs), compared with the
// step before into entry and exit events, delivered in order with both
// partners checked again between calls; and the exits of partners that left
// the world between steps.
#include "platform/internal/physics_world.h"

#include <algorithm>

namespace rd::physics_internal {

namespace {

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
    leaveExits_.erase(
        std::remove_if(leaveExits_.begin(), leaveExits_.end(), [c](const LeaveExit& e) { return e.left == c; }),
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
    return c && c->state_->registered && c->state_->world == this && c->state_->order == order && c->state_->body &&
           c->state_->body->body->IsEnabled() && c->isActiveAndEnabled();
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

}  // namespace rd::physics_internal
