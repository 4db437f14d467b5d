/// Component storages: `basic_storage<T>` holds the components of one type for a registry, and
/// `basic_storage<entt::entity>` holds the registry's entities themselves.
///
/// `basic_storage<T>` is a sparse set (ecs/SparseSet.h, where the iteration order and the iterator rules are
/// written down) plus the components, kept in pages of `PageSize` elements in the same order as the packed
/// entities. A component never moves except when a removal swaps the last one into the freed place, so a reference
/// from get() stays valid across additions of other entities. Signals: construction fires after the component is
/// in place (listeners can read it), update fires after a patch or replace, destruction fires before the component
/// is removed (listeners can still read it).
///
/// `basic_storage<entt::entity>` keeps every slot ever handed out in one packed list: the first `in_use()` are the
/// live entities, the rest released handles that already carry their next version. Releasing swaps the entity to
/// the end of the live part; creating takes the first released handle, i.e. the one released last. Its walk covers
/// the live entities from the last to the first, with the same iterator rules as a component storage.
///
/// Storages are made and owned by the registry. Threads: the thread that owns the registry only.
#pragma once

#include "ecs/Signal.h"
#include "ecs/SparseSet.h"

#include <cassert>
#include <functional>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace entt {

/// A range over a storage or a view whose elements are tuples (entity, components...).
template <typename Iterator> class iterable_adaptor {
public:
    iterable_adaptor(Iterator first, Iterator last) : first(first), last(last) {}
    Iterator begin() const { return first; }
    Iterator end() const { return last; }

private:
    Iterator first;
    Iterator last;
};

/// Makes a component in place: braces for aggregates (so `emplace<Position>(e, 1.f, 2.f)` works), parentheses
/// otherwise.
template <typename Type, typename... Args> Type* construct_component(void* where, Args&&... args) {
    if constexpr (std::is_aggregate_v<Type>) {
        return ::new (where) Type{std::forward<Args>(args)...};
    } else {
        return ::new (where) Type(std::forward<Args>(args)...);
    }
}

template <typename Type> class basic_storage final : public basic_sparse_set {
    static_assert(!std::is_const_v<Type> && !std::is_reference_v<Type> && !std::is_pointer_v<Type>,
                  "a component is a plain value type");

public:
    using value_type = Type;
    static constexpr size_type PageSize = 1024; // components per page

    /// Walks (entity, component&) from the last packed element to the first.
    template <typename Value> class each_iterator {
    public:
        using value_type = std::tuple<entity, Value&>;
        using difference_type = std::ptrdiff_t;

        each_iterator() = default;
        each_iterator(basic_sparse_set::iterator it, const basic_storage* storage) : it(it), storage(storage) {}
        value_type operator*() const { return value_type{*it, const_cast<Value&>(storage->element(it.index()))}; }
        each_iterator& operator++() {
            ++it;
            return *this;
        }
        bool operator==(const each_iterator& other) const { return it == other.it; }

    private:
        basic_sparse_set::iterator it;
        const basic_storage* storage = nullptr;
    };

    explicit basic_storage(registry* owner = nullptr) : basic_sparse_set(typeid(Type), owner) {}

    ~basic_storage() override {
        for (size_type position = 0; position < size(); ++position) {
            std::destroy_at(&element(position));
        }
        for (Type* page : pages) {
            std::allocator<Type>{}.deallocate(page, PageSize);
        }
    }

    /// Adds a component made from the arguments and fires the construction signal. Precondition: the entity has
    /// none yet (when it has, the existing component is returned unchanged and no signal fires). If making the
    /// component throws, the storage is left as it was.
    template <typename... Args> Type& emplace(entity value, Args&&... args) {
        if (contains(value)) {
            assert(!"emplace: the entity already has this component");
            return get(value);
        }
        reserve_one(value);
        Type& made = *construct_component<Type>(slot(size()), std::forward<Args>(args)...);
        append(value);
        if (owner && construction.listening()) {
            construction.publish(*owner, value);
            return get(value); // the listeners ran: check that the component is still there
        }
        return made;
    }

    /// Runs each function on the entity's component, then fires the update signal.
    template <typename... Func> Type& patch(entity value, Func&&... func) {
        Type& component = get(value);
        (std::invoke(std::forward<Func>(func), component), ...);
        notify_update(value);
        return get(value);
    }

    /// The entity's component (precondition: contains(value)).
    Type& get(entity value) {
        assert(contains(value));
        return element(index(value));
    }
    const Type& get(entity value) const {
        assert(contains(value));
        return element(index(value));
    }

    Type* try_get(entity value) { return contains(value) ? &element(index(value)) : nullptr; }
    const Type* try_get(entity value) const { return contains(value) ? &element(index(value)) : nullptr; }

    /// (entity, component&) tuples in iteration order, for `for (auto [e, c] : storage.each())`.
    iterable_adaptor<each_iterator<Type>> each() {
        return {each_iterator<Type>{begin(), this}, each_iterator<Type>{end(), this}};
    }
    iterable_adaptor<each_iterator<const Type>> each() const {
        return {each_iterator<const Type>{begin(), this}, each_iterator<const Type>{end(), this}};
    }

    sink on_construct() noexcept { return sink{construction}; }
    sink on_update() noexcept { return sink{update}; }
    sink on_destroy() noexcept { return sink{destruction}; }

    /// The component at a packed position (0 = first packed, visited last).
    Type& element(size_type position) noexcept { return pages[position / PageSize][position % PageSize]; }
    const Type& element(size_type position) const noexcept { return pages[position / PageSize][position % PageSize]; }

protected:
    const void* value_at(size_type position) const noexcept override { return &element(position); }

    bool construct_value(const void* source) override {
        if (source) {
            if constexpr (std::is_copy_constructible_v<Type>) {
                ::new (slot(size())) Type(*static_cast<const Type*>(source));
                return true;
            }
        } else if constexpr (std::is_default_constructible_v<Type>) {
            construct_component<Type>(slot(size()));
            return true;
        }
        return false;
    }

    void pop_value(size_type position) noexcept override {
        const size_type last = size() - 1;
        if (position != last) {
            std::destroy_at(&element(position));
            ::new (&element(position)) Type(std::move(element(last)));
        }
        std::destroy_at(&element(last));
    }

private:
    void notify_update(entity value) {
        if (owner) {
            update.publish(*owner, value);
        }
    }

    /// Raw memory for the component at a position, allocating its page when needed.
    void* slot(size_type position) {
        while (position / PageSize >= pages.size()) {
            reserve_one_more(pages);
            pages.push_back(std::allocator<Type>{}.allocate(PageSize));
        }
        return &pages[position / PageSize][position % PageSize];
    }

    std::vector<Type*> pages;
};

/// The registry's entities (see the header comment for the order of reuse).
template <> class basic_storage<entity> {
public:
    using size_type = std::size_t;
    using iterator = basic_sparse_set::iterator;

    explicit basic_storage(registry* owner = nullptr) noexcept : owner(owner) {}
    basic_storage(const basic_storage&) = delete;
    basic_storage& operator=(const basic_storage&) = delete;
    basic_storage(basic_storage&&) noexcept = default;
    basic_storage& operator=(basic_storage&&) noexcept = default;

    /// Hands out an entity (the last released slot with its new version, else a new slot) and fires the
    /// construction signal. Returns `entt::null` when all 2^20 - 1 indices are live.
    entity emplace() {
        if (live == packed.size() && !add_slot()) {
            return null;
        }
        const entity made = packed[live]; // a new slot, or the handle released last, already at its next version
        ++live;
        if (owner) {
            construction.publish(*owner, made);
        }
        return made;
    }

    /// Fires the destruction signal, then releases a live entity: its version advances and its slot is reused by
    /// a later emplace. False (and nothing happens) for a handle that is not live.
    bool erase(entity value);

    /// True when the handle is live: its index is in the table and the slot is in use with this version.
    bool contains(entity value) const noexcept {
        const std::uint32_t index = to_entity(value);
        return index < positions.size() && positions[index] < live && packed[positions[index]] == value;
    }

    /// Number of slots ever handed out (live and released).
    size_type size() const noexcept { return packed.size(); }
    /// Number of live entities.
    size_type in_use() const noexcept { return live; }

    /// The handle a slot holds now (live, or released with its next version); null for an unknown index.
    entity current(std::uint32_t index) const noexcept {
        return index < positions.size() ? packed[positions[index]] : entity(null);
    }

    /// Live entities from the last to the first.
    iterator begin() const noexcept { return iterator{&packed, static_cast<std::ptrdiff_t>(live)}; }
    iterator end() const noexcept { return iterator{&packed, 0}; }

    sink on_construct() noexcept { return sink{construction}; }
    sink on_destroy() noexcept { return sink{destruction}; }
    bool has_destroy_listeners() const noexcept { return !destruction.empty(); }

private:
    friend class registry;

    /// Appends a never used slot (version 0) behind the live part; false when all indices are taken.
    bool add_slot();

    registry* owner;
    std::vector<entity> packed; // live entities first, then released handles (next version)
    std::vector<std::uint32_t> positions; // entity index -> position in packed
    size_type live = 0;
    sigh construction;
    sigh destruction;
};

} // namespace entt
