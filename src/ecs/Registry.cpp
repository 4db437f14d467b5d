// The entity registry.
//
// Model. An entity is a 32-bit handle: a slot index and a version (ecs/Entity.h). The registry's entity storage
// keeps every slot ever handed out in one packed list, the live ones first; releasing a slot moves it behind the
// live part with its version advanced, and the next create takes exactly that handle back. A component type has
// one storage: a sparse set (index -> packed position, packed entities without gaps) beside the components in the
// same order, in fixed pages so that components do not move when others are added. Removal is swap-and-pop. Every
// walk goes from the last packed element to the first, which makes removing the visited element safe and gives
// one order that does not depend on the machine, the allocator or a hash: the same operations in the same order
// give the same walks on the server and on every client.
//
// Storages. A storage is made the first time its type is named (emplace, view, storage<T>(), a signal) and then
// lives as long as the registry. The registry keeps them in the order they were made, behind the type-erased
// basic_sparse_set, so that destroy and clear can reach every component without knowing its type: both walk the
// storages from the last made to the first. Lookup of a storage by type goes through a per-type address fixed at
// link time (ecs/Context.h, type_key), not through RTTI or a global counter, so several registries never share
// state: the registry finds them through a small open-addressing table keyed by that address. The id reported
// beside each storage is a hash of the type's name and is only informative.
//
// Hot paths. Views are walked by every system every frame, so a view reads its leading storage by packed position
// and asks each other storage once for the entity's position; a sparse lookup has no branch for a missing page (a
// shared all-absent page stands in) nor for the table's bounds (it covers all 2^20 indices). Signals nobody listens
// to cost one test, and emplace hands back the component it built instead of searching for it again.
//
// Signals. Construction fires after the component is in place, update after a replace or patch, destruction
// before the component goes, so every listener can read the component it is told about. Destroying the registry
// itself fires nothing: listeners may belong to objects that are being torn down with it. Context variables are
// destroyed last, after every storage, so a listener instance kept there outlives every connection to it.
#include "ecs/Registry.h"

namespace entt {

id_type type_hash_of(const std::type_info& info) noexcept {
    id_type hash = 2166136261u;
    for (const char* c = info.name(); *c; ++c) {
        hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    }
    return hash;
}

registry::registry() : entities(this) {}

registry::registry(registry&& other) noexcept
    : vars(std::move(other.vars)), pools(std::move(other.pools)), pool_ids(std::move(other.pool_ids)),
      pool_table(std::move(other.pool_table)), entities(std::move(other.entities)) {
    rebind();
    other.pools.clear();
    other.pool_ids.clear();
    other.pool_table.clear();
    other.entities = basic_storage<entity>{&other};
}

registry& registry::operator=(registry&& other) noexcept {
    if (this != &other) {
        entities = std::move(other.entities);
        pool_table = std::move(other.pool_table);
        pool_ids = std::move(other.pool_ids);
        pools = std::move(other.pools);
        vars = std::move(other.vars);
        rebind();
        other.pools.clear();
        other.pool_ids.clear();
        other.pool_table.clear();
        other.entities = basic_storage<entity>{&other};
    }
    return *this;
}

registry::~registry() {
    // Storages go before the context (member order); the entity storage owns nothing that needs care.
    pool_table.clear();
    while (!pools.empty()) {
        pools.pop_back();
    }
}

void registry::rebind() noexcept {
    entities.owner = this;
    for (auto& pool : pools) {
        pool->owner = this;
    }
}

void registry::destroy(entity value) {
    if (!valid(value)) {
        return;
    }
    for (std::size_t position = pools.size(); position > 0; --position) {
        pools[position - 1]->remove(value);
    }
    entities.erase(value);
}

void registry::clear() {
    for (std::size_t position = pools.size(); position > 0; --position) {
        pools[position - 1]->clear();
    }
    while (entities.in_use() > 0) {
        entities.erase(entities.packed[entities.in_use() - 1]);
    }
}

bool registry::orphan(entity value) const noexcept {
    for (const auto& pool : pools) {
        if (pool->contains(value)) {
            return false;
        }
    }
    return true;
}

void registry::add_pool(const void* key, id_type id, std::unique_ptr<basic_sparse_set> pool) {
    reserve_one_more(pools);
    reserve_one_more(pool_ids);
    if (2 * (pools.size() + 1) > pool_table.size()) {
        // Rebuild twice as large; the table only finds storages, their order lives in `pools`.
        std::vector<pool_slot> larger(pool_table.empty() ? 16 : 2 * pool_table.size());
        for (const pool_slot& entry : pool_table) {
            if (entry.key) {
                insert_slot(larger, entry);
            }
        }
        pool_table.swap(larger);
    }
    insert_slot(pool_table, pool_slot{key, pool.get()});
    pool_ids.push_back(id);
    pools.push_back(std::move(pool));
}

void registry::insert_slot(std::vector<pool_slot>& table, pool_slot entry) noexcept {
    const std::size_t mask = table.size() - 1;
    std::size_t at = probe_start(entry.key, mask);
    while (table[at].key) {
        at = (at + 1) & mask;
    }
    table[at] = entry;
}

} // namespace entt
