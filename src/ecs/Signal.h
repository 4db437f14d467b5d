/// Storage signals: the lists of listeners a storage calls when a component is constructed, updated or destroyed
/// (and the entity storage when an entity is created or released). Every listener is called as
/// `listener(registry&, entt::entity)`.
///
/// A `sigh` is owned by its storage and lives as long as it; a `sink` is a short-lived handle to connect and
/// disconnect listeners on one `sigh` (`registry.on_construct<T>().connect<&onAdd>()`). A listener is a free
/// function, a free function with an instance passed as its first argument, or a member function with its
/// instance; the registry never owns the instance, which must outlive the connection.
///
/// Order and re-entrance: listeners run in the order they were connected. Connecting a listener that is already
/// connected (same function, same instance) first removes the old connection, so it is connected once and moves to
/// the end. A listener may connect or disconnect listeners while the signal runs: one disconnected before its turn
/// is skipped, one connected during the run is first called at the next publish.
///
/// Threads: the thread that owns the registry only.
#pragma once

#include "ecs/Entity.h"

#include <cstddef>
#include <functional>
#include <type_traits>
#include <vector>

namespace entt {

class registry;

/// One connected listener: a call thunk and the instance it was connected with (null for a free function).
struct delegate {
    using thunk_type = void (*)(void* instance, registry& owner, entity value);
    thunk_type thunk = nullptr;
    void* instance = nullptr;
};

class sigh {
public:
    /// Calls every listener in connection order. Safe against listeners that connect or disconnect (see header).
    /// A signal nobody listens to costs one branch: storages publish on every change.
    void publish(registry& owner, entity value) {
        if (!calls.empty()) {
            run(owner, value);
        }
    }

    bool empty() const noexcept;
    /// True when a listener may be connected (cheaper than !empty(); a listener disconnected during a publish may
    /// still count).
    bool listening() const noexcept { return !calls.empty(); }
    std::size_t size() const noexcept;

    void connect(delegate call);
    void disconnect(delegate call);
    void disconnect_instance(const void* instance);
    void clear() noexcept;

private:
    void run(registry& owner, entity value);
    void compact();

    std::vector<delegate> calls; // disconnected entries are nulled while a publish runs, removed afterwards
    int publishing = 0; // depth of running publishes
    bool dirty = false; // an entry was nulled during a publish
};

/// Connects and disconnects listeners of one `sigh`. Valid as long as the storage that owns the signal.
class sink {
public:
    explicit sink(sigh& signal) noexcept : signal(&signal) {}

    /// Connects `Candidate(registry&, entity)`.
    template <auto Candidate> void connect() { signal->connect(make<Candidate, void>(nullptr)); }

    /// Connects a member function `(instance.*Candidate)(registry&, entity)` or a free function
    /// `Candidate(instance, registry&, entity)`.
    template <auto Candidate, typename Type> void connect(Type& instance) {
        signal->connect(make<Candidate, Type>(&instance));
    }

    template <auto Candidate> void disconnect() { signal->disconnect(make<Candidate, void>(nullptr)); }

    template <auto Candidate, typename Type> void disconnect(Type& instance) {
        signal->disconnect(make<Candidate, Type>(&instance));
    }

    /// Disconnects every listener connected with this instance.
    template <typename Type> void disconnect(Type& instance) { signal->disconnect_instance(&instance); }

    bool empty() const noexcept { return signal->empty(); }

private:
    template <auto Candidate, typename Type> static delegate make(Type* instance) {
        delegate call;
        call.instance = const_cast<void*>(static_cast<const void*>(instance));
        call.thunk = &thunk<Candidate, Type>;
        return call;
    }

    template <auto Candidate, typename Type> static void thunk(void* instance, registry& owner, entity value) {
        if constexpr (std::is_void_v<Type>) {
            static_assert(std::is_invocable_v<decltype(Candidate), registry&, entity>,
                          "a free listener takes (entt::registry&, entt::entity)");
            std::invoke(Candidate, owner, value);
        } else {
            static_assert(std::is_invocable_v<decltype(Candidate), Type&, registry&, entity>,
                          "a listener with an instance takes (entt::registry&, entt::entity)");
            std::invoke(Candidate, *static_cast<Type*>(instance), owner, value);
        }
    }

    sigh* signal;
};

} // namespace entt
