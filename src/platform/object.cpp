/*
 * Keeps living objects findable by id, and keeps the scene tree's active flags and transforms
 * consistent. Constructing an Object takes a slot in the handle table and markDead gives it back,
 * so an id resolves until then and not afterwards. setActive and setParent both recompute activity
 * through propagateActive, then hand the changed objects to the Engine in one call. Only local
 * transforms are stored; world values are worked out by walking up the parents, and each transform
 * change bumps a version counter.
 */
#include "object.h"

#include <algorithm>

#include "behaviour.h"
#include "engine.h"

namespace rd {

// ---- Handle table ----
namespace {
struct HandleEntry {
    Object* object = nullptr;
    uint64_t serial = 0;
};
std::vector<HandleEntry>& table() {
    static std::vector<HandleEntry> t(1);  // index 0 stays empty
    return t;
}
std::vector<uint32_t>& freeSlots() {
    static std::vector<uint32_t> f;
    return f;
}
// Serials start at 1 because 0 marks an empty slot, and none is handed out twice. If slot 5 is
// freed by serial 12 and reused by serial 13, an old id {5, 12} no longer matches.
uint64_t gNextSerial = 1;
}  // namespace

Object* handles::lookup(ObjectId id) {
    if (id.serial == 0) return nullptr;
    auto& t = table();
    if (id.index >= t.size()) return nullptr;
    const HandleEntry& e = t[id.index];
    return e.serial == id.serial ? e.object : nullptr;
}

Object::Object() {
    auto& t = table();
    uint32_t index;
    if (!freeSlots().empty()) {
        index = freeSlots().back();
        freeSlots().pop_back();
    } else {
        // Read before emplace_back, so it is the index of the new entry. t refers to the vector
        // itself, so growth does not invalidate it.
        index = static_cast<uint32_t>(t.size());
        t.emplace_back();
    }
    id_ = {index, gNextSerial++};
    t[index] = {this, id_.serial};
}

Object::~Object() { markDead(); }

void Object::markDead() {
    // markDead can run before the destructor does. Without this test the slot would be freed twice
    // and two later objects would share it.
    if (!alive_) return;
    alive_ = false;
    table()[id_.index] = {};
    freeSlots().push_back(id_.index);
}

// ---- Component ----
void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    // Changed before the hook runs, because hooks such as the collider's read enabled().
    enabled_ = enabled;
    onEnabledChanged();
}

bool Component::isActiveAndEnabled() const { return enabled_ && alive() && object_ && object_->activeInHierarchy(); }

// ---- SceneObject ----
SceneObject::SceneObject(std::string name) : name_(std::move(name)) {}

SceneObject::~SceneObject() {
    // Components first: their handles die with them.
    components_.clear();
}

void SceneObject::setActive(bool active) {
    if (activeSelf_ == active || !alive()) return;
    activeSelf_ = active;
    // A root has no parent flag to follow, so membership of the world takes its place.
    bool parentActive = parent_ ? parent_->activeInHierarchy_ : inWorld_;
    std::vector<SceneObject*> changed;
    propagateActive(parentActive, changed);
    // The list is empty when an object is switched on beneath an inactive parent: its own flag
    // changes, but nothing becomes active.
    if (engine_ && !changed.empty()) engine_->activationChanged(changed, activeInHierarchy_);
}

// A living child's state depends on this flag and its own, so an unchanged flag ends the walk.
// Parents enter the list before their children, and the entries share one new state, which is why
// the callers pass a single flag with the list.
void SceneObject::propagateActive(bool parentActive, std::vector<SceneObject*>& changed) {
    bool now = parentActive && activeSelf_ && alive();
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    changed.push_back(this);
    for (SceneObject* c : children_)
        if (c->alive()) c->propagateActive(now, changed);
}

void SceneObject::setParent(SceneObject* parent, bool keepWorld) {
    // The descendant test keeps the tree free of loops, which would make the walks up parent_
    // endless.
    if (parent == parent_ || parent == this || (parent && parent->isDescendantOf(this))) return;
    // World values must be read before the links change, since they are computed through the old
    // parent.
    Vec3 worldPos = position();
    Vec3 worldRot = rotation();
    Vec3 worldScale = lossyScale();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (keepWorld) {
        Vec3 ps = parent_ ? parent_->lossyScale() : Vec3{1, 1, 1};
        // A zero parent scale cannot be divided out, so the world value is kept. Otherwise world
        // scale 6 under parent scale 2 becomes local scale 3.
        auto div = [](float a, float b) { return b == 0 ? a : a / b; };
        localScale_ = {div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)};
        localRotation_ = worldRot - (parent_ ? parent_->rotation() : Vec3{});
        // Needs the new parent_ in place, because it inverts that parent's world matrix.
        setPosition(worldPos);
    }
    touchTransform();
    bool parentActive = parent_ ? parent_->activeInHierarchy_ : inWorld_;
    std::vector<SceneObject*> changed;
    propagateActive(parentActive, changed);
    if (engine_ && !changed.empty()) engine_->activationChanged(changed, activeInHierarchy_);
}

// Goes down one level per name: for "a/b" it takes "a" among the direct children, moves start to
// 2, then takes "b" among the children of "a". The first living match wins, and a missing name
// ends the search with null.
SceneObject* SceneObject::find(const std::string& path) const {
    const SceneObject* at = this;
    size_t start = 0;
    while (at && start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const SceneObject* next = nullptr;
        for (SceneObject* c : at->children_)
            if (c->alive() && c->name_ == part) {
                next = c;
                break;
            }
        at = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<SceneObject*>(at == this ? nullptr : at);
}

// The walk starts at the object itself, so an object counts as its own descendant.
bool SceneObject::isDescendantOf(const SceneObject* ancestor) const {
    for (const SceneObject* p = this; p; p = p->parent_)
        if (p == ancestor) return true;
    return false;
}

void SceneObject::setLocalPosition(Vec3 p) {
    localPosition_ = p;
    touchTransform();
}
void SceneObject::setLocalRotation(Vec3 r) {
    localRotation_ = r;
    touchTransform();
}
void SceneObject::setLocalScale(Vec3 s) {
    localScale_ = s;
    touchTransform();
}

Affine SceneObject::localMatrix() const {
    // Rotation about x or y by 180 degrees mirrors the picture; in between it
    // foreshortens, as an orthographic camera sees it.
    float rz = localRotation_.z * kDegToRad;
    float sx = localScale_.x * std::cos(localRotation_.y * kDegToRad);
    float sy = localScale_.y * std::cos(localRotation_.x * kDegToRad);
    float c = std::cos(rz), s = std::sin(rz);
    // The first pair is where the x axis lands, the second where the y axis lands. A z rotation of
    // 90 with scale (2, 1) gives about (0, 2) and (-1, 0).
    return {c * sx, s * sx, -s * sy, c * sy, localPosition_.x, localPosition_.y};
}

Affine SceneObject::worldMatrix() const {
    Affine m = localMatrix();
    for (const SceneObject* p = parent_; p; p = p->parent_) m = p->localMatrix() * m;
    return m;
}

// Depth is only added up the chain, without the parent's scale or rotation: parent z 5 and local z
// 1 give 6.
Vec3 SceneObject::position() const {
    if (!parent_) return localPosition_;
    Vec2 p = parent_->worldMatrix().apply(localPosition_.xy());
    return {p.x, p.y, parent_->position().z + localPosition_.z};
}

void SceneObject::setPosition(Vec3 p) {
    if (!parent_) {
        localPosition_ = p;
    } else {
        Vec2 l = parent_->worldMatrix().inverse().apply(p.xy());
        localPosition_ = {l.x, l.y, p.z - parent_->position().z};
    }
    touchTransform();
}

Vec3 SceneObject::rotation() const {
    Vec3 r = localRotation_;
    // The sum is not wrapped: 200 under 200 reads as 400 degrees.
    for (const SceneObject* p = parent_; p; p = p->parent_) r = r + p->localRotation_;
    return r;
}

void SceneObject::setRotation(Vec3 r) {
    localRotation_ = r - (parent_ ? parent_->rotation() : Vec3{});
    touchTransform();
}

Vec3 SceneObject::lossyScale() const {
    Vec3 s = localScale_;
    for (const SceneObject* p = parent_; p; p = p->parent_)
        s = {s.x * p->localScale_.x, s.y * p->localScale_.y, s.z * p->localScale_.z};
    return s;
}

uint64_t SceneObject::transformVersion() const {
    // Versions only grow, so the sum up the chain grows whenever any link moves.
    uint64_t v = 0;
    for (const SceneObject* p = this; p; p = p->parent_) v += p->version_;
    return v;
}

Component* SceneObject::addComponent(std::unique_ptr<Component> component, const TypeInfo* type) {
    Component* c = component.get();
    c->object_ = this;
    c->type_ = type;
    components_.push_back(std::move(component));
    // Runs last, so the hook can already use object(), type() and the component list.
    c->onAttach();
    return c;
}

}  // namespace rd
