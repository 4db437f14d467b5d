/// The type-erased face of a component storage: a sparse set of entities. `registry.storage()` walks storages
/// through this class, and what it offers (contains, value, push a copy, remove) works for every component type.
///
/// Layout: `packed` holds the entities of the set without gaps; `sparse`, paged by entity index, maps an index to
/// its position in `packed`. The component of `packed[i]` sits at position i of the derived storage. Removal is
/// swap-and-pop: the last entity (and its component) moves into the freed position.
///
/// Iteration order: `begin()`..`end()` walk `packed` from its last element to its first. This order is part of the
/// contract (server and clients iterate the same data in the same order).
///
/// Iterators and references:
/// - Adding an entity invalidates nothing: iterators hold the set and a position, not a pointer into `packed`, and
///   the entity appended is not visited by a walk already under way.
/// - Removing the entity being visited, or one already visited, is safe during a walk: only the last element moves,
///   and it was visited first.
/// - Removing an entity not yet visited moves an already visited element into its place, so that element is met
///   again; don't.
/// - A removal moves the last component: references to it (and to the removed one) are invalidated. References to
///   other components stay valid while they are in the set (components live in fixed-size pages).
///
/// Owned by the registry that made it. Threads: the thread that owns the registry only.
#pragma once

#include "ecs/Entity.h"
#include "ecs/Signal.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <typeinfo>
#include <vector>

namespace entt {

class registry;

namespace internal {

inline constexpr std::size_t SparsePageSize = 4096; // entity indices per sparse page

constexpr std::array<std::uint32_t, SparsePageSize> make_absent_page() noexcept {
    std::array<std::uint32_t, SparsePageSize> page{};
    page.fill(0xFFFFFFFFu);
    return page;
}

/// The sparse page of every range of indices a set holds nothing of (see basic_sparse_set::absent_page).
inline constexpr std::array<std::uint32_t, SparsePageSize> absent_sparse_page = make_absent_page();

} // namespace internal

class basic_sparse_set {
public:
    using size_type = std::size_t;

    /// What position_of() returns for an entity the set does not hold.
    static constexpr std::uint32_t NoPosition = 0xFFFFFFFFu;
    static_assert(internal::absent_sparse_page[0] == NoPosition);

    /// Walks the packed entities from the last to the first.
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = entity;
        using difference_type = std::ptrdiff_t;
        using pointer = const entity*;
        using reference = const entity&;

        iterator() = default;
        iterator(const std::vector<entity>* packed, difference_type offset) noexcept : packed(packed), offset(offset) {}

        reference operator*() const noexcept { return (*packed)[static_cast<size_type>(offset - 1)]; }
        pointer operator->() const noexcept { return &**this; }
        iterator& operator++() noexcept {
            --offset;
            return *this;
        }
        iterator operator++(int) noexcept {
            iterator copy = *this;
            --offset;
            return copy;
        }
        bool operator==(const iterator& other) const noexcept { return offset == other.offset; }
        /// Position in `packed` of the element this iterator points at.
        size_type index() const noexcept { return static_cast<size_type>(offset - 1); }

    private:
        const std::vector<entity>* packed = nullptr;
        difference_type offset = 0; // one past the packed position visited
    };

    basic_sparse_set(const std::type_info& type, registry* owner) noexcept : owner(owner), info(&type) {
        sparse.fill(absent_page());
    }
    basic_sparse_set(const basic_sparse_set&) = delete;
    basic_sparse_set& operator=(const basic_sparse_set&) = delete;
    virtual ~basic_sparse_set();

    size_type size() const noexcept { return packed.size(); }
    bool empty() const noexcept { return packed.empty(); }

    /// Position in `packed` of exactly this handle (index and version), or NoPosition when the set does not hold
    /// it: one sparse lookup, then the packed entity is compared, which rejects stale handles.
    std::uint32_t position_of(entity value) const noexcept {
        const std::uint32_t position = sparse_at(to_entity(value));
        return position != NoPosition && packed[position] == value ? position : NoPosition;
    }

    /// True when exactly this handle (index and version) is in the set.
    bool contains(entity value) const noexcept { return position_of(value) != NoPosition; }

    /// Position of a contained entity in `packed` (precondition: contains(value)).
    size_type index(entity value) const noexcept { return sparse_at(to_entity(value)); }

    /// The packed entities, first to last (iteration runs the other way).
    const entity* data() const noexcept { return packed.data(); }

    iterator begin() const noexcept { return iterator{&packed, static_cast<std::ptrdiff_t>(packed.size())}; }
    iterator end() const noexcept { return iterator{&packed, 0}; }
    /// The iterator at a contained entity, or end().
    iterator find(entity value) const noexcept {
        return contains(value) ? iterator{&packed, static_cast<std::ptrdiff_t>(index(value)) + 1} : end();
    }

    /// The component type of the derived storage.
    const std::type_info& type() const noexcept { return *info; }

    /// The component of an entity, type-erased; null when the set does not hold the entity.
    const void* value(entity value) const;
    void* value(entity value);

    /// Adds an entity with a copy of `*source`, or a default-made component when source is null, and fires the
    /// construction signal. Returns end() and changes nothing when the entity is already in the set or the
    /// component type cannot be copied (or default-made).
    iterator push(entity value, const void* source = nullptr);

    /// Fires the destruction signal, then removes the entity by swap-and-pop. False when it was not in the set.
    bool remove(entity value);

    /// As remove, for an entity known to be in the set.
    void erase(entity value);

    /// Removes every entity from the last to the first, firing the destruction signal before each removal.
    void clear();

protected:
    static constexpr size_type SparsePage = internal::SparsePageSize;
    static_assert((IndexMask + 1) % SparsePage == 0);

    /// Derived storages: the component at a packed position.
    virtual const void* value_at(size_type position) const noexcept;
    /// Derived storages: constructs the component for position size() from *source (or by default); false when the
    /// type cannot be made that way.
    virtual bool construct_value(const void* source);
    /// Derived storages: moves the last component into `position` and destroys the last one.
    virtual void pop_value(size_type position) noexcept;
    /// Fires the construction signal: one test when nobody listens.
    void notify_construct(entity value) {
        if (owner) {
            construction.publish(*owner, value);
        }
    }

    /// Makes room for one more entity (may throw; changes nothing observable).
    void reserve_one(entity value) {
        const size_type page = to_entity(value) / SparsePage;
        if (sparse[page] == absent_page() || packed.size() == packed.capacity()) {
            grow_for(value);
        }
    }
    /// Appends an entity whose component was just constructed at position size() (after reserve_one).
    void append(entity value) noexcept {
        const std::uint32_t index = to_entity(value);
        sparse[index / SparsePage][index % SparsePage] = static_cast<std::uint32_t>(packed.size());
        packed.push_back(value);
    }
    /// Swap-and-pop of the entity at a position (the component has already been moved).
    void pop_entity(size_type position) noexcept;

    /// Position of an index in `packed`, or NoPosition; the version is not checked here.
    std::uint32_t sparse_at(std::uint32_t index) const noexcept {
        const size_type page = index / SparsePage;
        return sparse[page][index % SparsePage];
    }

    registry* owner;
    // The component signals live here, not in the derived storage, so that the type-erased add and remove reach
    // them without a virtual call.
    sigh construction;
    sigh update;
    sigh destruction;

private:
    friend class registry;

    /// The slow half of reserve_one: allocates the sparse page and grows `packed`.
    void grow_for(entity value);

    /// The page that stands for every sparse page not allocated yet: all NoPosition, shared, never written (every
    /// write goes to the page of an entity being added, which reserve_one allocated first). It spares the lookup a
    /// test for a missing page.
    static std::uint32_t* absent_page() noexcept {
        // Read-only by contract: the cast only lets owned and shared pages sit in one table.
        return const_cast<std::uint32_t*>(internal::absent_sparse_page.data());
    }

    const std::type_info* info;
    std::vector<entity> packed;
    // Every index has its page, so a lookup needs no bounds test: an owned page of packed positions (NoPosition
    // when absent) or absent_page(). 256 pages of 4096 cover the 20 index bits.
    std::array<std::uint32_t*, (IndexMask + 1) / SparsePage> sparse;
};

} // namespace entt
