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

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <typeinfo>
#include <vector>

namespace entt {

class registry;

class basic_sparse_set {
  public:
    using size_type = std::size_t;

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

    basic_sparse_set(const std::type_info& type, registry* owner) noexcept : owner(owner), info(&type) {}
    basic_sparse_set(const basic_sparse_set&) = delete;
    basic_sparse_set& operator=(const basic_sparse_set&) = delete;
    virtual ~basic_sparse_set() = default;

    size_type size() const noexcept { return packed.size(); }
    bool empty() const noexcept { return packed.empty(); }

    /// True when exactly this handle (index and version) is in the set.
    bool contains(entity value) const noexcept {
        const std::uint32_t position = sparse_at(to_entity(value));
        return position != NoPosition && packed[position] == value;
    }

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
    static constexpr std::uint32_t NoPosition = 0xFFFFFFFFu;
    static constexpr size_type SparsePage = 4096; // entity indices per sparse page

    /// Derived storages: the component at a packed position.
    virtual const void* value_at(size_type position) const noexcept;
    /// Derived storages: constructs the component for position size() from *source (or by default); false when the
    /// type cannot be made that way.
    virtual bool construct_value(const void* source);
    /// Derived storages: moves the last component into `position` and destroys the last one.
    virtual void pop_value(size_type position) noexcept;
    /// Derived storages: fires the construction or destruction signal.
    virtual void notify_construct(entity value);
    virtual void notify_destroy(entity value);

    /// Makes room for one more entity (may throw; changes nothing observable).
    void reserve_one(entity value);
    /// Appends an entity whose component was just constructed at position size() (after reserve_one).
    void append(entity value) noexcept;
    /// Swap-and-pop of the entity at a position (the component has already been moved).
    void pop_entity(size_type position) noexcept;

    std::uint32_t sparse_at(std::uint32_t index) const noexcept {
        const size_type page = index / SparsePage;
        return page < sparse.size() && sparse[page] ? sparse[page][index % SparsePage] : NoPosition;
    }

    registry* owner;

  private:
    friend class registry;

    const std::type_info* info;
    std::vector<entity> packed;
    std::vector<std::unique_ptr<std::uint32_t[]>> sparse; // pages of packed positions, NoPosition when absent
};

} // namespace entt
