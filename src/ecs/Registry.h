/// The entity registry: entities, one storage per component type, their signals and the context variables.
/// Its interface follows the shape of the sparse-set registry the scene code is written against
/// (`entt::registry`, `registry.emplace<T>(e, ...)`, `registry.view<A, B>()`, `registry.ctx()`), reduced to
/// what the program uses. Several registries may live at once; nothing is shared between them.
///
/// Ownership: a registry owns its storages (made on the first use of each component type and kept until the
/// registry is destroyed), their components and its context variables. It may be moved, not copied.
///
/// Order (server and clients must agree, so this is part of the contract):
/// - Entities: `create()` reuses the slot released last, with its version advanced, else takes a new index
///   0, 1, 2, ... `each()` visits live entities from the last in the entity storage's packed list to the first.
/// - Storages are kept in the order they were made; `storage()` walks them first made first, `destroy()` and
///   `clear()` walk them from the last made to the first.
/// - A storage (and a one-component view) is walked from its last packed element to its first; removal is
///   swap-and-pop (the last element takes the freed place). A multi-component view walks its smallest storage
///   that way (ecs/View.h).
///
/// Iterators and references: see ecs/SparseSet.h (storages and views) and ecs/Storage.h (components): adding
/// entities or components invalidates no iterator; removing the visited entity is safe; removing a component moves
/// the last component of that storage. Destroying the registry fires no signals.
///
/// Threads: a registry and everything it hands out belong to one thread (the one that owns the scene).
#pragma once

#include "ecs/Context.h"
#include "ecs/Entity.h"
#include "ecs/Signal.h"
#include "ecs/SparseSet.h"
#include "ecs/Storage.h"
#include "ecs/View.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace entt {

/// A stable 32-bit id of a type (FNV-1a of its mangled name): what `registry.storage()` reports beside each
/// storage.
id_type type_hash_of(const std::type_info& info) noexcept;

class registry {
public:
    /// The storages in the order they were made, as (id, storage) pairs.
    class storage_range {
    public:
        class iterator {
        public:
            using value_type = std::pair<id_type, basic_sparse_set&>;
            iterator(const registry* owner, std::size_t position) : owner(owner), position(position) {}
            value_type operator*() const { return {owner->pool_ids[position], *owner->pools[position]}; }
            iterator& operator++() {
                ++position;
                return *this;
            }
            bool operator==(const iterator& other) const noexcept { return position == other.position; }

        private:
            const registry* owner;
            std::size_t position;
        };

        explicit storage_range(const registry* owner) : owner(owner), count(owner->pools.size()) {}
        iterator begin() const { return {owner, 0}; }
        iterator end() const { return {owner, count}; }

    private:
        const registry* owner;
        std::size_t count; // storages made during the walk are not visited
    };

    registry();
    registry(registry&& other) noexcept;
    registry& operator=(registry&& other) noexcept;
    registry(const registry&) = delete;
    registry& operator=(const registry&) = delete;
    ~registry();

    /// A new entity (see the header for which slot); fires the entity construction signal. `entt::null` when all
    /// 2^20 - 1 indices are live.
    entity create() { return entities.emplace(); }

    /// Removes every component of a live entity (storages from the last made to the first, each firing its
    /// destruction signal before the removal), fires the entity destruction signal and releases the entity.
    /// Handles that are not live (null, destroyed, stale) are ignored.
    void destroy(entity value);

    template <typename It> void destroy(It first, It last) {
        for (; first != last; ++first) {
            destroy(*first);
        }
    }

    /// Empties every storage (last made first; each from its last element, destruction signal before each
    /// removal), then releases every entity from the last live one to the first (entity destruction signal for
    /// each). Storages, listeners and context variables stay.
    void clear();

    /// Empties the storages of the given component types only.
    template <typename... Type> void clear_storage() { (storage<Type>().clear(), ...); }

    /// True when the handle is live: its index is in the entity table and the slot is in use with this version.
    bool valid(entity value) const noexcept { return entities.contains(value); }

    /// Number of live entities.
    std::size_t alive() const noexcept { return entities.in_use(); }

    /// The handle a slot holds now; its version is the version the slot has (or will have once reused).
    entity current(entity value) const noexcept { return entities.current(to_entity(value)); }

    /// Calls func(entity) for every live entity, from the last to the first.
    template <typename Func> void each(Func func) const {
        for (const entity value : entities) {
            func(value);
        }
    }

    // --- components ------------------------------------------------------------------------------------------

    /// Adds a component (precondition: the entity is live and has none of this type) and fires the construction
    /// signal once it is in place.
    template <typename Type, typename... Args> Type& emplace(entity value, Args&&... args) {
        assert(valid(value) && "emplace: the entity is not live");
        return storage<Type>().emplace(value, std::forward<Args>(args)...);
    }

    /// Replaces the entity's component with one made from the arguments (precondition: it has one) and fires the
    /// update signal.
    template <typename Type, typename... Args> Type& replace(entity value, Args&&... args) {
        return storage<Type>().patch(value, [&](Type& component) { assign(component, std::forward<Args>(args)...); });
    }

    /// Runs the functions on the entity's component (precondition: it has one) and fires the update signal.
    template <typename Type, typename... Func> Type& patch(entity value, Func&&... func) {
        return storage<Type>().patch(value, std::forward<Func>(func)...);
    }

    /// Replaces the component when the entity has one (update signal), else adds it (construction signal).
    template <typename Type, typename... Args> Type& emplace_or_replace(entity value, Args&&... args) {
        basic_storage<Type>& pool = storage<Type>();
        if (pool.contains(value)) {
            return pool.patch(value, [&](Type& component) { assign(component, std::forward<Args>(args)...); });
        }
        return emplace<Type>(value, std::forward<Args>(args)...);
    }

    /// The entity's component, added from the arguments (construction signal) when it has none.
    template <typename Type, typename... Args> Type& get_or_emplace(entity value, Args&&... args) {
        basic_storage<Type>& pool = storage<Type>();
        if (Type* existing = pool.try_get(value)) {
            return *existing;
        }
        return emplace<Type>(value, std::forward<Args>(args)...);
    }

    /// The entity's component (one type: a reference; several: a tuple of references). Precondition: it has them.
    template <typename... Type> decltype(auto) get(entity value) {
        static_assert(sizeof...(Type) > 0);
        if constexpr (sizeof...(Type) == 1) {
            return (storage<Type>().get(value), ...);
        } else {
            return std::forward_as_tuple(get<Type>(value)...);
        }
    }
    template <typename... Type> decltype(auto) get(entity value) const {
        static_assert(sizeof...(Type) > 0);
        if constexpr (sizeof...(Type) == 1) {
            const auto* pool = (storage<Type>(), ...);
            assert(pool && "get: no storage of this type yet");
            return pool->get(value);
        } else {
            return std::forward_as_tuple(get<Type>(value)...);
        }
    }

    /// The entity's component or null (several types: a tuple of pointers). Never makes a storage when const.
    template <typename... Type> auto try_get(entity value) {
        static_assert(sizeof...(Type) > 0);
        if constexpr (sizeof...(Type) == 1) {
            return (storage<Type>().try_get(value), ...);
        } else {
            return std::make_tuple(try_get<Type>(value)...);
        }
    }
    template <typename... Type> auto try_get(entity value) const {
        static_assert(sizeof...(Type) > 0);
        if constexpr (sizeof...(Type) == 1) {
            const auto* pool = (storage<Type>(), ...);
            using Result = decltype(pool->try_get(value));
            return pool ? pool->try_get(value) : Result{};
        } else {
            return std::make_tuple(try_get<Type>(value)...);
        }
    }

    /// Removes the components the entity has (destruction signal before each removal); returns how many.
    template <typename... Type> std::size_t remove(entity value) {
        static_assert(sizeof...(Type) > 0);
        return (std::size_t{0} + ... + std::size_t(storage<Type>().remove(value)));
    }

    /// As remove, for components the entity is known to have.
    template <typename... Type> void erase(entity value) {
        static_assert(sizeof...(Type) > 0);
        (storage<Type>().erase(value), ...);
    }

    template <typename... Type> bool all_of(entity value) const { return (has<Type>(value) && ...); }
    template <typename... Type> bool any_of(entity value) const { return (has<Type>(value) || ...); }

    /// True when the entity has no component in any storage.
    bool orphan(entity value) const noexcept;

    // --- storages, signals, views, context -------------------------------------------------------------------

    /// The storage of a component type, made (empty) on first use; `storage<entt::entity>()` is the entity storage.
    template <typename Type> auto& storage() {
        using Plain = std::remove_const_t<Type>;
        if constexpr (std::is_same_v<Plain, entity>) {
            return entities;
        } else {
            if (basic_sparse_set* found = find_pool(key_of<Plain>())) {
                return static_cast<basic_storage<Plain>&>(*found);
            }
            auto made = std::make_unique<basic_storage<Plain>>(this);
            basic_storage<Plain>& result = *made;
            add_pool(key_of<Plain>(), type_hash_of(typeid(Plain)), std::move(made));
            return result;
        }
    }

    /// The storage of a component type, or null when none was made yet.
    template <typename Type> auto* storage() const {
        using Plain = std::remove_const_t<Type>;
        if constexpr (std::is_same_v<Plain, entity>) {
            return &entities;
        } else {
            return static_cast<const basic_storage<Plain>*>(find_pool(key_of<Plain>()));
        }
    }

    /// Every component storage as (id, storage), first made first.
    storage_range storage() const { return storage_range{this}; }

    template <typename Type> sink on_construct() { return storage<Type>().on_construct(); }
    template <typename Type> sink on_update() { return storage<Type>().on_update(); }
    template <typename Type> sink on_destroy() { return storage<Type>().on_destroy(); }

    /// The entities with all of Get and none of Exclude (ecs/View.h); makes missing storages.
    template <typename... Get, typename... Exclude>
    basic_view<get_t<Get...>, exclude_t<Exclude...>> view(exclude_t<Exclude...> = exclude_t<Exclude...>{}) {
        return basic_view<get_t<Get...>, exclude_t<Exclude...>>{&storage<Get>()..., &storage<Exclude>()...};
    }

    /// As view, read-only; empty when a storage of Get does not exist yet.
    template <typename... Get, typename... Exclude>
    basic_view<get_t<const Get...>, exclude_t<const Exclude...>>
    view(exclude_t<Exclude...> = exclude_t<Exclude...>{}) const {
        return basic_view<get_t<const Get...>, exclude_t<const Exclude...>>{storage<Get>()..., storage<Exclude>()...};
    }

    context& ctx() noexcept { return vars; }
    const context& ctx() const noexcept { return vars; }

private:
    template <typename Type> bool has(entity value) const {
        const auto* pool = storage<Type>();
        return pool && pool->contains(value);
    }

    template <typename Type, typename... Args> static void assign(Type& component, Args&&... args) {
        if constexpr (std::is_aggregate_v<Type>) {
            component = Type{std::forward<Args>(args)...};
        } else {
            component = Type(std::forward<Args>(args)...);
        }
    }

    /// One entry of the table of storages by type key: open addressing with linear probing, never more than half
    /// full, so that finding a storage (every emplace, get and view does) is a multiplication and a probe or two.
    struct pool_slot {
        const void* key = nullptr; // null: free
        basic_sparse_set* pool = nullptr;
    };

    static std::size_t probe_start(const void* key, std::size_t mask) noexcept {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }

    basic_sparse_set* find_pool(const void* key) const noexcept {
        if (pool_table.empty()) {
            return nullptr;
        }
        const std::size_t mask = pool_table.size() - 1;
        for (std::size_t at = probe_start(key, mask);; at = (at + 1) & mask) {
            if (pool_table[at].key == key) {
                return pool_table[at].pool;
            }
            if (!pool_table[at].key) {
                return nullptr;
            }
        }
    }

    void add_pool(const void* key, id_type id, std::unique_ptr<basic_sparse_set> pool);
    static void insert_slot(std::vector<pool_slot>& table, pool_slot entry) noexcept;
    void rebind() noexcept;

    context vars; // declared first so that it is destroyed last, after every storage
    std::vector<std::unique_ptr<basic_sparse_set>> pools; // in the order they were made
    std::vector<id_type> pool_ids; // parallel to pools
    std::vector<pool_slot> pool_table; // power-of-two size (or empty), at most half full
    basic_storage<entity> entities;
};

} // namespace entt
