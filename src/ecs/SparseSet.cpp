// The non-template halves of the storages: the sparse set every component storage derives from, the entity
// storage and the signal lists. See ecs/Registry.cpp for the design of the whole.
#include "ecs/SparseSet.h"

#include "ecs/Registry.h"
#include "ecs/Signal.h"
#include "ecs/Storage.h"

#include <algorithm>
#include <cassert>

namespace entt {

// --- sigh ---------------------------------------------------------------------------------------------------------

void sigh::run(registry& owner, entity value) {
    ++publishing;
    // Listeners connected during the run are appended and wait for the next publish; disconnected ones are nulled
    // and skipped. The entry is copied before the call since the call may grow the list.
    for (std::size_t i = 0, count = calls.size(); i < count; ++i) {
        const delegate call = calls[i];
        if (call.thunk) {
            call.thunk(call.instance, owner, value);
        }
    }
    if (--publishing == 0 && dirty) {
        compact();
    }
}

bool sigh::empty() const noexcept {
    return size() == 0;
}

std::size_t sigh::size() const noexcept {
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [](const delegate& call) { return call.thunk != nullptr; }));
}

void sigh::connect(delegate call) {
    disconnect(call);
    calls.push_back(call);
}

void sigh::disconnect(delegate call) {
    for (delegate& entry : calls) {
        if (entry.thunk == call.thunk && entry.instance == call.instance) {
            entry.thunk = nullptr;
            dirty = true;
        }
    }
    if (publishing == 0 && dirty) {
        compact();
    }
}

void sigh::disconnect_instance(const void* instance) {
    for (delegate& entry : calls) {
        if (entry.thunk && entry.instance == instance) {
            entry.thunk = nullptr;
            dirty = true;
        }
    }
    if (publishing == 0 && dirty) {
        compact();
    }
}

void sigh::clear() noexcept {
    for (delegate& entry : calls) {
        entry.thunk = nullptr;
    }
    dirty = true;
    if (publishing == 0) {
        compact();
    }
}

void sigh::compact() {
    calls.erase(std::remove_if(calls.begin(), calls.end(), [](const delegate& call) { return !call.thunk; }),
                calls.end());
    dirty = false;
}

// --- basic_sparse_set ---------------------------------------------------------------------------------------------

basic_sparse_set::~basic_sparse_set() {
    for (std::uint32_t* page : sparse) {
        if (page != absent_page()) {
            delete[] page;
        }
    }
}

const void* basic_sparse_set::value(entity value) const {
    return contains(value) ? value_at(index(value)) : nullptr;
}

void* basic_sparse_set::value(entity value) {
    return contains(value) ? const_cast<void*>(value_at(index(value))) : nullptr;
}

basic_sparse_set::iterator basic_sparse_set::push(entity value, const void* source) {
    if (value == null || contains(value)) {
        return end();
    }
    reserve_one(value);
    if (!construct_value(source)) {
        return end();
    }
    append(value);
    notify_construct(value);
    return find(value);
}

bool basic_sparse_set::remove(entity value) {
    std::uint32_t position = position_of(value);
    if (position == NoPosition) {
        return false;
    }
    if (owner && destruction.listening()) {
        destruction.publish(*owner, value);
        // A listener may have removed the entity itself, or moved it by removing another one.
        position = position_of(value);
        if (position == NoPosition) {
            return true;
        }
    }
    pop_value(position);
    pop_entity(position);
    return true;
}

void basic_sparse_set::erase(entity value) {
    assert(contains(value) && "erase: the entity is not in the storage");
    remove(value);
}

void basic_sparse_set::clear() {
    // One element at a time from the back: each listener sees its component in place, and the walk survives
    // listeners that remove other elements.
    while (!packed.empty()) {
        remove(packed.back());
    }
}

const void* basic_sparse_set::value_at(size_type) const noexcept {
    return nullptr;
}

bool basic_sparse_set::construct_value(const void*) {
    return true;
}

void basic_sparse_set::pop_value(size_type) noexcept {}

void basic_sparse_set::grow_for(entity value) {
    const size_type page = to_entity(value) / SparsePage;
    if (sparse[page] == absent_page()) {
        auto* made = new std::uint32_t[SparsePage];
        std::fill_n(made, SparsePage, NoPosition);
        sparse[page] = made;
    }
    reserve_one_more(packed);
}

void basic_sparse_set::pop_entity(size_type position) noexcept {
    const entity gone = packed[position];
    const entity last = packed.back();
    packed[position] = last;
    const std::uint32_t lastIndex = to_entity(last);
    sparse[lastIndex / SparsePage][lastIndex % SparsePage] = static_cast<std::uint32_t>(position);
    const std::uint32_t goneIndex = to_entity(gone);
    sparse[goneIndex / SparsePage][goneIndex % SparsePage] = NoPosition;
    packed.pop_back();
}

// --- basic_storage<entity> ----------------------------------------------------------------------------------------

bool basic_storage<entity>::add_slot() {
    if (packed.size() >= IndexMask) {
        return false;
    }
    const auto index = static_cast<std::uint32_t>(packed.size());
    reserve_one_more(positions);
    reserve_one_more(packed);
    packed.push_back(make_entity(index, 0));
    positions.push_back(index);
    return true;
}

bool basic_storage<entity>::erase(entity value) {
    if (!contains(value)) {
        return false;
    }
    if (owner) {
        destruction.publish(*owner, value);
    }
    if (!contains(value)) {
        return true; // a listener released it already
    }
    const std::uint32_t index = to_entity(value);
    const std::uint32_t position = positions[index];
    const std::uint32_t lastPosition = static_cast<std::uint32_t>(live - 1);
    const entity last = packed[lastPosition];
    packed[position] = last;
    positions[to_entity(last)] = position;
    packed[lastPosition] = make_entity(index, next_version(to_version(value)));
    positions[index] = lastPosition;
    --live;
    return true;
}

} // namespace entt
