/// Context variables of a registry: at most one value per type, owned by the registry and alive until it is
/// destroyed or the variable is erased (`registry.ctx().emplace<UidIndex>()`). Registry::clear leaves them alone.
///
/// A pointer or reference to a variable stays valid until that variable is erased or the registry destroyed;
/// adding other variables does not move it. Variables are destroyed in the reverse order of their making.
///
/// Threads: the thread that owns the registry only.
#pragma once

#include "ecs/Entity.h"

#include <cassert>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace entt {

/// A unique address per type, used as the key of storages and context variables (no RTTI lookups, no global
/// counters: the value is fixed at link time).
template <typename Type> struct type_key { static constexpr char tag = 0; };

template <typename Type> constexpr const void* key_of() noexcept {
    return &type_key<std::remove_cv_t<Type>>::tag;
}

class context {
public:
    context() = default;
    context(const context&) = delete;
    context& operator=(const context&) = delete;
    context(context&&) noexcept = default;
    context& operator=(context&& other) noexcept {
        destroy_all();
        vars = std::move(other.vars);
        return *this;
    }
    ~context() { destroy_all(); }

    /// The variable of this type, made from the arguments when there is none yet (an existing one is returned
    /// unchanged).
    template <typename Type, typename... Args> Type& emplace(Args&&... args) {
        if (Type* existing = find<Type>()) {
            return *existing;
        }
        reserve_one_more(vars);
        auto value = std::make_unique<Type>(std::forward<Args>(args)...);
        Type* raw = value.release();
        vars.push_back(entry{key_of<Type>(), raw, [](void* pointer) { delete static_cast<Type*>(pointer); }});
        return *raw;
    }

    /// Sets the variable to the value, making it when there is none.
    template <typename Type> Type& insert_or_assign(Type&& value) {
        using Plain = std::remove_cvref_t<Type>;
        if (Plain* existing = find<Plain>()) {
            *existing = std::forward<Type>(value);
            return *existing;
        }
        return emplace<Plain>(std::forward<Type>(value));
    }

    /// Removes the variable; false when there was none.
    template <typename Type> bool erase() {
        for (auto it = vars.begin(); it != vars.end(); ++it) {
            if (it->key == key_of<Type>()) {
                entry gone = *it;
                vars.erase(it);
                gone.destroy(gone.value);
                return true;
            }
        }
        return false;
    }

    template <typename Type> bool contains() const noexcept { return find<Type>() != nullptr; }

    /// The variable, or null when there is none.
    template <typename Type> Type* find() noexcept {
        for (const entry& var : vars) {
            if (var.key == key_of<Type>()) {
                return static_cast<Type*>(var.value);
            }
        }
        return nullptr;
    }
    template <typename Type> const Type* find() const noexcept { return const_cast<context*>(this)->find<Type>(); }

    /// The variable (precondition: it exists).
    template <typename Type> Type& get() noexcept {
        Type* value = find<Type>();
        assert(value && "ctx().get: no such context variable");
        return *value;
    }
    template <typename Type> const Type& get() const noexcept { return const_cast<context*>(this)->get<Type>(); }

private:
    struct entry {
        const void* key;
        void* value;
        void (*destroy)(void*);
    };

    void destroy_all() noexcept {
        while (!vars.empty()) {
            entry last = vars.back();
            vars.pop_back();
            last.destroy(last.value);
        }
    }

    std::vector<entry> vars; // in order of making; few entries, so a linear search beats hashing
};

} // namespace entt
