// Handles between objects. Every engine object has an id in one process-wide
// table; a Ref keeps the id, never the pointer, so once its target is destroyed
// it reads empty instead of dangling.
#pragma once

#include <cstdint>
#include <utility>

namespace rd {

class Object;

struct ObjectId {
    uint32_t index = 0;
    uint64_t serial = 0;  // never reused, also across engines; 0 means none
    constexpr bool operator==(const ObjectId&) const = default;
};

namespace handles {
Object* lookup(ObjectId id);
}

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : id_(target ? target->id() : ObjectId{}) {}

    T* get() const { return static_cast<T*>(handles::lookup(id_)); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    void reset() { id_ = {}; }
    ObjectId id() const { return id_; }

    // Calls a member function on the target; does nothing when it is gone.
    template <class F, class... Args>
    void call(F&& f, Args&&... args) const {
        if (T* t = get()) (t->*f)(std::forward<Args>(args)...);
    }

private:
    ObjectId id_;
};

}  // namespace rd
