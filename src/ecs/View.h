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
/// another not yet visited entity from the leader is not. Made from a const registry, a view over a storage that
/// does not exist yet is empty.
///
/// `each(func)` calls func(entity, components&...) or func(components&...); empty component types (tags) are
/// left out of the arguments. `each()` gives the same as tuples for structured bindings.
///
/// Threads: the thread that owns the registry only.
#pragma once

#include "ecs/Storage.h"

#include <cstddef>
#include <tuple>
#include <type_traits>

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

  public:
    using size_type = std::size_t;

    /// The view's storages; iterators carry a copy, so they stay valid after a temporary view is gone
    /// (`for (auto [e, a] : registry.view<A>().each())`).
    struct pool_set {
        std::tuple<storage_for_t<Get>*...> get{};
        std::tuple<storage_for_t<Exclude>*...> exclude{};

        bool contains(entity value) const noexcept {
            const bool all =
                std::apply([value](auto*... pool) { return ((pool && pool->contains(value)) && ...); }, get);
            const bool none =
                std::apply([value](auto*... pool) { return (!(pool && pool->contains(value)) && ...); }, exclude);
            return all && none;
        }

        /// References to the entity's non-empty components, in the view's order.
        auto arguments(entity value) const { return std::tuple_cat(argument<Get>(value)...); }

        template <typename Type> auto argument(entity value) const {
            if constexpr (!std::is_empty_v<std::remove_const_t<Type>>) {
                return std::tuple<Type&>{std::get<storage_for_t<Type>*>(get)->get(value)};
            } else {
                return std::tuple<>{};
            }
        }
    };

    /// Walks the leader from last to first, skipping entities the view does not hold.
    class iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = entity;
        using difference_type = std::ptrdiff_t;
        using pointer = const entity*;
        using reference = const entity&;

        iterator() = default;
        iterator(basic_sparse_set::iterator it, basic_sparse_set::iterator last, const pool_set& pools)
            : it(it), last(last), pools(pools) {
            skip();
        }
        reference operator*() const noexcept { return *it; }
        pointer operator->() const noexcept { return &*it; }
        iterator& operator++() {
            ++it;
            skip();
            return *this;
        }
        iterator operator++(int) {
            iterator copy = *this;
            ++*this;
            return copy;
        }
        bool operator==(const iterator& other) const noexcept { return it == other.it; }
        const pool_set& storages() const noexcept { return pools; }

      private:
        void skip() {
            if constexpr (sizeof...(Get) > 1 || sizeof...(Exclude) > 0) {
                while (it != last && !pools.contains(*it)) {
                    ++it;
                }
            }
        }

        basic_sparse_set::iterator it;
        basic_sparse_set::iterator last;
        pool_set pools;
    };

    /// Gives tuples (entity, components&...) for `for (auto [e, a, b] : view.each())`.
    class each_iterator {
      public:
        each_iterator() = default;
        explicit each_iterator(iterator it) : it(it) {}
        auto operator*() const { return std::tuple_cat(std::make_tuple(*it), it.storages().arguments(*it)); }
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

    iterator begin() const { return leader ? iterator{leader->begin(), leader->end(), pools} : iterator{}; }
    iterator end() const { return leader ? iterator{leader->end(), leader->end(), pools} : iterator{}; }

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
        for (iterator it = begin(), last = end(); it != last; ++it) {
            const entity value = *it;
            auto args = pools.arguments(value);
            if constexpr (is_applicable<Func&, decltype(std::tuple_cat(std::make_tuple(value), args))>::value) {
                std::apply(func, std::tuple_cat(std::make_tuple(value), args));
            } else {
                std::apply(func, args);
            }
        }
    }

    iterable_adaptor<each_iterator> each() const { return {each_iterator{begin()}, each_iterator{end()}}; }

    template <typename Func> void operator()(Func func) const { each(std::move(func)); }

  private:
    void pick_leader() {
        leader = nullptr;
        const bool complete = std::apply([](auto*... pool) { return ((pool != nullptr) && ...); }, pools.get);
        if (!complete) {
            return;
        }
        std::apply(
            [this](auto*... pool) { ((leader = (!leader || pool->size() < leader->size()) ? pool : leader), ...); },
            pools.get);
    }

    pool_set pools;
    const basic_sparse_set* leader = nullptr;
};

/// `entt::view<entt::get_t<A, B>, entt::exclude_t<C>>`, the type `registry.view<A, B>(entt::exclude<C>)` returns.
template <typename Get, typename Exclude = exclude_t<>> using view = basic_view<Get, Exclude>;

} // namespace entt
