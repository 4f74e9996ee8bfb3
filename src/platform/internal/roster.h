// A system's list of the components registered with it. Adding and removing
// take constant time (the last entry takes the place of the one that leaves);
// each component keeps the system it is on and its place in the list, in the
// two members the roster is given.
#pragma once

#include <cstddef>
#include <vector>

namespace rd::internal {

template <class T, class S, S* T::*With, size_t T::*Slot>
class Roster {
public:
    void add(T* c, S* system) {
        if (c->*With == system) return;
        if (S* other = c->*With) other->remove(c);
        c->*With = system;
        c->*Slot = items_.size();
        items_.push_back(c);
    }
    void remove(T* c, S* system) {
        if (c->*With != system) return;
        size_t i = c->*Slot;
        items_[i] = items_.back();
        items_[i]->*Slot = i;
        items_.pop_back();
        c->*With = nullptr;
    }
    // The system is going: every component forgets it.
    void release() {
        for (T* c : items_) c->*With = nullptr;
        items_.clear();
    }
    const std::vector<T*>& items() const { return items_; }

private:
    std::vector<T*> items_;
};

}  // namespace rd::internal
