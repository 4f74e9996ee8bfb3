// The world step: everything brought up to date, Box2D stepped, the poses of
// moving bodies written back to their objects, then the contacts paired and
// their events delivered.
#include "platform/internal/physics_world.h"

#include "platform/internal/physics_geometry.h"

namespace rd::physics_internal {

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

}  // namespace rd::physics_internal
