/// Views: the entities that have every component of a list (and none of an exclude list), made by
/// `registry.view<A, B>(entt::exclude<C>)`.
///
/// Order: the view is led by the smallest of its component storages, chosen when the view is made (on equal sizes
/// the one named first). It walks the leader from its last packed element to its first and keeps the entities
/// that the other storages contain and the excluded ones do not. A one-component view is exactly its storage's
/// walk. The same operations on two registries therefore give the same view order, which server and clients rely
/// on.
///
/// A view is a small value holding pointers to storages; it owns nothing and stays usable as long as the registry.
/// Iterator rules are those of the leading storage (ecs/SparseSet.h): during a walk, removing components of the
/// entity being visited is safe, adding components is safe (new entities of the leader are not visited), removing
/// another not yet visited entity from the leader is not; a walk whose leader shrank by more than that (a clear in
/// a callback) skips the positions that went away and reads nothing past the end. Made from a const registry, a
/// view over a storage that does not exist yet is empty.
///
/// Cost: a walk reads the leader's entities and components by position; every other storage of the view and every
/// excluded one is searched once per entity (one sparse lookup, which also compares the stored handle, so stale
/// handles never match). The iterators find the positions when they step onto an entity and hand out the
/// components found there.
///
/// `each(func)` calls func(entity, components&...) or func(components&...); empty component types (tags) are
/// left out of the arguments. `each()` gives the same as tuples for structured bindings.
///
/// Threads: the thread that owns the registry only.
#pragma once

#include "ecs/Storage.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace entt {

template <typename... Type> struct get_t {};
template <typename... Type> struct exclude_t {};

template <typename... Type> inline constexpr get_t<Type...> get{};
template <typename... Type> inline constexpr exclude_t<Type...> exclude{};

/// The storage of a component type with the constness of the type (view<const A> reads A through a const storage).
template <typename Type>
using storage_for_t = std::conditional_t<std::is_const_v<Type>, const basic_storage<std::remove_const_t<Type>>,
                                         basic_storage<std::remove_const_t<Type>>>;

/// True when Func can be called with the elements of the tuple type.
template <typename Func, typename Tuple> struct is_applicable : std::false_type {};
template <typename Func, typename... Args>
struct is_applicable<Func, std::tuple<Args...>> : std::is_invocable<Func, Args...> {};

template <typename, typename> class basic_view;

template <typename... Get, typename... Exclude> class basic_view<get_t<Get...>, exclude_t<Exclude...>> {
    static_assert(sizeof...(Get) > 0, "a view needs at least one component type");

    static constexpr std::size_t GetCount = sizeof...(Get);
    using index_list = std::index_sequence_for<Get...>;

public:
    using size_type = std::size_t;

    /// Packed positions of one entity in each storage of Get, in the view's order.
    using positions = std::array<std::uint32_t, GetCount>;

    /// The view's storages; iterators carry a copy, so they stay valid after a temporary view is gone
    /// (`for (auto [e, a] : registry.view<A>().each())`).
    struct pool_set {
        std::tuple<storage_for_t<Get>*...> get{};
        std::tuple<storage_for_t<Exclude>*...> exclude{};

        bool contains(entity value) const noexcept {
            const bool all =
                std::apply([value](auto*... pool) { return ((pool && pool->contains(value)) && ...); }, get);
            return all && excludes_none(value);
        }

        bool excludes_none(entity value) const noexcept {
            return std::apply([value](auto*... pool) { return (!(pool && pool->contains(value)) && ...); }, exclude);
        }

        /// For an entity found at `position` in the leading storage: its positions in the other storages (one
        /// sparse lookup each, which also checks the version), and false when a storage of Get lacks it or an
        /// excluded one holds it.
        template <std::size_t Lead> bool locate(entity value, std::uint32_t position, positions& where) const noexcept {
            return locate_in<Lead>(value, position, where, index_list{}) && excludes_none(value);
        }

        template <std::size_t Lead, std::size_t... Index>
        bool locate_in(entity value, std::uint32_t position, positions& where,
                       std::index_sequence<Index...>) const noexcept {
            return ((Index == Lead
                         ? (where[Index] = position, true)
                         : (where[Index] = std::get<Index>(get)->position_of(value)) != basic_sparse_set::NoPosition) &&
                    ...);
        }

        /// References to the non-empty components at the given positions, in the view's order.
        auto arguments(const positions& where) const { return arguments_at(where, index_list{}); }

        template <std::size_t... Index> auto arguments_at(const positions& where, std::index_sequence<Index...>) const {
            return std::tuple_cat(argument<Index>(where[Index])...);
        }

        /// As arguments, with the leading storage's component at hand: element `slot` of the component page
        /// `page` (null for an empty type, never read then).
        template <std::size_t Lead, typename LeadType>
        auto arguments_led(const positions& where, LeadType* page, std::size_t slot) const {
            return arguments_led_at<Lead>(where, page, slot, index_list{});
        }

        template <std::size_t Lead, typename LeadType, std::size_t... Index>
        auto arguments_led_at(const positions& where, LeadType* page, std::size_t slot,
                              std::index_sequence<Index...>) const {
            return std::tuple_cat(argument_led<Index, Lead>(where[Index], page, slot)...);
        }

        template <std::size_t Index, std::size_t Lead, typename LeadType>
        auto argument_led(std::uint32_t position, LeadType* page, std::size_t slot) const {
            if constexpr (Index == Lead && !std::is_empty_v<std::remove_const_t<LeadType>>) {
                return std::tuple<LeadType&>{page[slot]};
            } else {
                return argument<Index>(position);
            }
        }

        template <std::size_t Index> auto argument(std::uint32_t position) const {
            using Type = std::tuple_element_t<Index, std::tuple<Get...>>;
            if constexpr (!std::is_empty_v<std::remove_const_t<Type>>) {
                return std::tuple<Type&>{std::get<Index>(get)->element(position)};
            } else {
                return std::tuple<>{};
            }
        }
    };

    /// Walks the leader from last to first, skipping entities the view does not hold. The other storages are
    /// searched when the iterator steps onto an entity; what it yields stays right while the storages do not
    /// change, i.e. dereference it before changing them (a range-for does).
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = entity;
        using difference_type = std::ptrdiff_t;
        using pointer = const entity*;
        using reference = const entity&;

        iterator() = default;
        iterator(const pool_set& pools, const basic_sparse_set* leader, std::size_t lead, difference_type offset)
            : pools(pools), leader(leader), lead(lead), offset(offset) {
            skip();
        }
        reference operator*() const noexcept { return leader->data()[offset - 1]; }
        pointer operator->() const noexcept { return &**this; }
        iterator& operator++() {
            --offset;
            skip();
            return *this;
        }
        iterator operator++(int) {
            iterator copy = *this;
            ++*this;
            return copy;
        }
        bool operator==(const iterator& other) const noexcept { return offset == other.offset; }

        /// The entity's non-empty components, in the view's order.
        auto arguments() const { return pools.arguments(where); }

    private:
        void skip() { skip_led(index_list{}); }

        template <std::size_t... Index> void skip_led(std::index_sequence<Index...>) {
            ((lead == Index && (skip_from<Index>(), true)) || ...);
        }

        template <std::size_t Lead> void skip_from() {
            // Positions a removal during the walk took away (more than the visited entity) are skipped, not read.
            offset = std::min(offset, static_cast<difference_type>(leader->size()));
            for (; offset > 0; --offset) {
                const auto position = static_cast<std::uint32_t>(offset - 1);
                if (pools.template locate<Lead>(leader->data()[position], position, where)) {
                    return;
                }
            }
        }

        pool_set pools;
        const basic_sparse_set* leader = nullptr;
        std::size_t lead = 0; // which storage of Get leads
        difference_type offset = 0; // one past the packed position visited; 0 at the end
        positions where{};
    };

    /// Gives tuples (entity, components&...) for `for (auto [e, a, b] : view.each())`.
    class each_iterator {
    public:
        each_iterator() = default;
        explicit each_iterator(iterator it) : it(it) {}
        auto operator*() const { return std::tuple_cat(std::make_tuple(*it), it.arguments()); }
        each_iterator& operator++() {
            ++it;
            return *this;
        }
        bool operator==(const each_iterator& other) const noexcept { return it == other.it; }

    private:
        iterator it;
    };

    basic_view() = default;

    basic_view(storage_for_t<Get>*... included, storage_for_t<Exclude>*... excluded)
        : pools{{included...}, {excluded...}} {
        pick_leader();
    }

    /// The storage that leads the walk (null when one of the view's storages does not exist).
    const basic_sparse_set* handle() const noexcept { return leader; }

    /// Upper bound of the number of entities: the leader's size.
    size_type size_hint() const noexcept { return leader ? leader->size() : 0; }

    /// Exact number of entities; one-component views without excludes only.
    size_type size() const noexcept requires(sizeof...(Get) == 1 && sizeof...(Exclude) == 0) { return size_hint(); }

    bool empty() const { return begin() == end(); }

    iterator begin() const {
        return leader ? iterator{pools, leader, lead, static_cast<std::ptrdiff_t>(leader->size())} : iterator{};
    }
    iterator end() const { return leader ? iterator{pools, leader, lead, 0} : iterator{}; }

    /// True when the entity has every component of the view and none of the excluded ones.
    bool contains(entity value) const noexcept { return pools.contains(value); }

    /// The entity's component(s) of the view: one reference, or a tuple of references for several types
    /// (precondition: contains(value)).
    template <typename... Type> decltype(auto) get(entity value) const {
        if constexpr (sizeof...(Type) == 0) {
            return get<Get...>(value);
        } else if constexpr (sizeof...(Type) == 1) {
            return (std::get<storage_for_t<Type>*>(pools.get)->get(value), ...);
        } else {
            return std::forward_as_tuple(get<Type>(value)...);
        }
    }

    /// Calls func(entity, components&...) or func(components&...) for every entity, in the view's order.
    template <typename Func> void each(Func func) const {
        if (leader) {
            each_led(func, index_list{});
        }
    }

    iterable_adaptor<each_iterator> each() const { return {each_iterator{begin()}, each_iterator{end()}}; }

    template <typename Func> void operator()(Func func) const { each(std::move(func)); }

private:
    template <typename Func, std::size_t... Index> void each_led(Func& func, std::index_sequence<Index...>) const {
        ((lead == Index && (walk<Index>(func), true)) || ...);
    }

    /// The walk of each(func) with storage Lead in front: its entities and components are read by position, one
    /// component page at a time (pages never move), and each other storage is searched once per entity.
    template <std::size_t Lead, typename Func> void walk(Func& func) const {
        using LeadType = std::tuple_element_t<Lead, std::tuple<Get...>>;
        auto* leading = std::get<Lead>(pools.get);
        constexpr size_type PageSize = std::remove_cvref_t<decltype(*leading)>::PageSize;
        positions where{};
        for (size_type end = leading->size(); end > 0;) {
            const size_type first = (end - 1) / PageSize * PageSize;
            LeadType* page = nullptr;
            if constexpr (!std::is_empty_v<std::remove_const_t<LeadType>>) {
                page = &leading->element(first);
            }
            for (size_type position = end; position-- > first;) {
                // A callback may remove the entity it is given (or ones already visited), which moves no element
                // below it; positions a bigger removal (say a clear) took away are skipped, never read.
                if (position >= leading->size()) {
                    continue;
                }
                const auto at = static_cast<std::uint32_t>(position);
                const entity value = leading->data()[at];
                if (!pools.template locate<Lead>(value, at, where)) {
                    continue;
                }
                auto args = pools.template arguments_led<Lead>(where, page, position - first);
                if constexpr (is_applicable<Func&, decltype(std::tuple_cat(std::make_tuple(value), args))>::value) {
                    std::apply(func, std::tuple_cat(std::make_tuple(value), args));
                } else {
                    std::apply(func, args);
                }
            }
            end = first;
        }
    }

    void pick_leader() {
        leader = nullptr;
        lead = 0;
        const bool complete = std::apply([](auto*... pool) { return ((pool != nullptr) && ...); }, pools.get);
        if (!complete) {
            return;
        }
        pick_smallest(index_list{});
    }

    template <std::size_t... Index> void pick_smallest(std::index_sequence<Index...>) {
        // The smallest storage leads; on equal sizes the one named first.
        ((leader == nullptr || std::get<Index>(pools.get)->size() < leader->size()
              ? (leader = std::get<Index>(pools.get), lead = Index)
              : lead),
         ...);
    }

    pool_set pools;
    const basic_sparse_set* leader = nullptr;
    std::size_t lead = 0; // index in Get of the leading storage
};

/// `entt::view<entt::get_t<A, B>, entt::exclude_t<C>>`, the type `registry.view<A, B>(entt::exclude<C>)` returns.
template <typename Get, typename Exclude = exclude_t<>> using view = basic_view<Get, Exclude>;

} // namespace entt
