// Scene objects and the components they carry: names, tags, layers, active
// flags, the parent/child hierarchy and the transform.
#pragma once

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "math.h"
#include "ref.h"

namespace rd {

class SceneObject;
class Engine;
namespace internal {
class SceneLoader;
}  // namespace internal
struct TypeInfo;

// The engine's own tags: what an object is tagged when its data names none,
// and the camera the screen is drawn through.
inline constexpr const char* kUntagged = "Untagged";
inline constexpr const char* kMainCameraTag = "MainCamera";

// Anything a Ref can point at.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectId id() const { return id_; }
    // False from the moment the object is destroyed; its Refs read empty then.
    bool alive() const { return alive_; }

protected:
    void markDead();

private:
    ObjectId id_;
    bool alive_ = true;
};

// Something attached to a scene object: an engine part (collider, sprite
// renderer, ...) or a game behaviour.
class Component : public Object {
public:
    SceneObject* object() const { return object_; }
    const TypeInfo* type() const { return type_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Active in the hierarchy and enabled.
    bool isActiveAndEnabled() const;

protected:
    // Engine parts hook into these; game behaviours use the Behaviour steps.
    virtual void onAttach() {}
    virtual void onActiveChanged(bool /*active*/) {}
    virtual void onEnabledChanged() {}
    virtual void onDestroyed() {}

private:
    friend class SceneObject;
    friend class Engine;
    SceneObject* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
};

class SceneObject : public Object {
public:
    explicit SceneObject(std::string name = {});
    ~SceneObject() override;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(const std::string& tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void setLayer(int layer) { layer_ = layer; }
    // Only shown: it takes no part in play (a ghost of an earlier run), so the
    // state hash leaves it and everything below it out.
    bool showOnly() const { return showOnly_; }
    void setShowOnly(bool on) { showOnly_ = on; }

    // Own flag and the flag of the whole chain up to the root.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    // Hierarchy. Children are kept in order; dead children are skipped.
    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_; }
    // keepWorld: the object stays where it is in the world; otherwise its
    // local position, rotation and scale are kept under the new parent.
    void setParent(SceneObject* parent, bool keepWorld = true);
    // A direct child by name, or a path of names separated by '/'.
    SceneObject* find(const std::string& path) const;
    bool isDescendantOf(const SceneObject* ancestor) const;
    bool destroyed() const { return !alive(); }

    // Transform. Rotation is in degrees about x, y and z.
    Vec3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vec3 p);
    Vec3 localRotation() const { return localRotation_; }
    void setLocalRotation(Vec3 r);
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s);
    Vec3 position() const;
    void setPosition(Vec3 p);
    Vec3 rotation() const;  // world rotation (angles add up the chain)
    void setRotation(Vec3 r);
    Vec3 lossyScale() const;
    void translate(Vec3 delta) { setPosition(position() + delta); }
    Affine localMatrix() const;
    Affine worldMatrix() const;
    // Bumped whenever this object's or an ancestor's transform changes.
    uint64_t transformVersion() const;

    // Components.
    template <class T>
    T* get() const {
        for (const auto& c : components_)
            if (c->alive())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getAll() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (c->alive())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // This object first, then its descendants depth first.
    template <class T>
    T* getInChildren(bool includeInactive = false) const {
        if (includeInactive || activeInHierarchy_)
            if (T* t = get<T>()) return t;
        for (SceneObject* c : children_)
            if (c->alive())
                if (T* t = c->getInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    Component* addComponent(std::unique_ptr<Component> component, const TypeInfo* type);

    Engine* engine() const { return engine_; }

private:
    friend class Engine;
    friend class internal::SceneLoader;
    void propagateActive(bool parentActive, std::vector<SceneObject*>& changed);
    void touchTransform() { ++version_; }

    std::string name_;
    std::string tag_ = kUntagged;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;  // true once placed in a live scene
    bool inWorld_ = false;            // belongs to the engine's world
    bool keepOnLoad_ = false;
    bool showOnly_ = false;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Vec3 localPosition_;
    Vec3 localRotation_;
    Vec3 localScale_{1, 1, 1};
    uint64_t version_ = 1;
    Engine* engine_ = nullptr;
};

}  // namespace rd
