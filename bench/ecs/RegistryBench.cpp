// The registry's hot paths on 100,000 entities with two components: making them, walking a two-component view,
// walking one storage, and destroying them.
//
// Beside the view walks run bare baselines, hand-written sparse sets with no registry code and a plain loop over
// the leading set's packed entities, last to first, that reaches the other set's component through its sparse
// array and checks the packed entity (index and version) there:
// - bareViewEach: a flat sparse array of packed positions and the components in one array;
// - barePagedViewEach: the registry's layout (sparse pages of 4096 indices, component pages of 1024, a page table
//   each), so that the cost of the layout and the cost of the view code can be told apart;
// - bareFlatSparseViewEach: a flat sparse array with the components in pages, the layout the registry could have.
//
// Notes on the layout (medians of interleaved repetitions in one run, pinned to one core):
// - The views cost what the bare walk over the same layout costs (0.9-1.0x of barePagedViewEach), about 1.6x the
//   flat bare walk. The difference is the layout, chiefly the component pages: the flat-sparse walk over paged
//   components alone takes about 1.4x the flat one. The pages stay: a reference to a component must remain valid
//   while others are added (ecs/Storage.h promises it).
// - A flat sparse array in the registry (one geometrically grown array per storage) measured no faster than the
//   paged one: 1.05-1.1x its time in the two-component and half-filled views. The registry's page table needs
//   neither a bounds test nor a test for a missing page (every index has a page, a shared all-absent one where
//   nothing was added), so the lookup is two dependent loads from cache-resident tables either way, while the flat
//   array is filled to twice the highest index when it grows and makes creation touch more memory. The sparse
//   array stays paged.
// - Making 100,000 entities in a new registry is bound by first touches of fresh memory (about 1,200 page faults
//   per run, the size of the data itself); the reused run, which faults nothing, shows the registry's own cost.
#include "ecs/Registry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int Count = 100000;

struct Position {
    float x = 0, y = 0, z = 0; // metres
};
struct Velocity {
    float x = 0, y = 0, z = 0; // metres per second
};

void fill(entt::registry& reg, std::vector<entt::entity>& made) {
    made.clear();
    for (int i = 0; i < Count; ++i) {
        const entt::entity e = reg.create();
        reg.emplace<Position>(e, float(i), 0.0f, 0.0f);
        reg.emplace<Velocity>(e, 1.0f, 0.0f, 0.0f);
        made.push_back(e);
    }
}

/// A hand-written sparse set with its components, for the bare baselines.
template <typename Type> struct BareSet {
    static constexpr std::uint32_t None = 0xFFFFFFFFu;
    std::vector<std::uint32_t> packed; // entity handles
    std::vector<std::uint32_t> sparse; // entity index -> packed position, None when absent
    std::vector<Type> components; // parallel to packed

    void add(std::uint32_t entity, const Type& component) {
        const std::uint32_t index = entity & entt::IndexMask;
        if (index >= sparse.size()) {
            sparse.resize(index + 1, None);
        }
        sparse[index] = static_cast<std::uint32_t>(packed.size());
        packed.push_back(entity);
        components.push_back(component);
    }

    void remove(std::uint32_t entity) { // swap-and-pop, as the registry does
        const std::uint32_t index = entity & entt::IndexMask;
        const std::uint32_t position = sparse[index];
        const std::uint32_t last = packed.back();
        packed[position] = last;
        components[position] = components.back();
        sparse[last & entt::IndexMask] = position;
        sparse[index] = None;
        packed.pop_back();
        components.pop_back();
    }
};

/// The same with the components in pages of 1024, as the registry keeps them, and the sparse array either in pages
/// of 4096 indices behind a page table (the registry's layout) or flat (the alternative measured against it),
/// written the plain way: a bounds test, and a null test for a missing page.
template <typename Type, bool PagedSparse> struct BarePagedSet {
    static constexpr std::uint32_t None = 0xFFFFFFFFu;
    static constexpr std::size_t SparsePage = 4096;
    static constexpr std::size_t ComponentPage = 1024;
    std::vector<std::uint32_t> packed;
    std::vector<std::uint32_t> flat; // flat sparse array
    std::vector<std::unique_ptr<std::uint32_t[]>> sparse; // paged sparse array
    std::vector<std::unique_ptr<Type[]>> pages;

    std::uint32_t& sparseSlot(std::uint32_t index) {
        if constexpr (PagedSparse) {
            const std::size_t page = index / SparsePage;
            if (page >= sparse.size()) {
                sparse.resize(page + 1);
            }
            if (!sparse[page]) {
                sparse[page].reset(new std::uint32_t[SparsePage]);
                std::fill_n(sparse[page].get(), SparsePage, None);
            }
            return sparse[page][index % SparsePage];
        } else {
            if (index >= flat.size()) {
                flat.resize(std::max<std::size_t>(index + 1, 2 * flat.size()), None);
            }
            return flat[index];
        }
    }
    std::uint32_t find(std::uint32_t index) const {
        if constexpr (PagedSparse) {
            const std::size_t page = index / SparsePage;
            return page < sparse.size() && sparse[page] ? sparse[page][index % SparsePage] : None;
        } else {
            return index < flat.size() ? flat[index] : None;
        }
    }
    Type& component(std::size_t position) { return pages[position / ComponentPage][position % ComponentPage]; }

    void add(std::uint32_t entity, const Type& component) {
        sparseSlot(entity & entt::IndexMask) = static_cast<std::uint32_t>(packed.size());
        if (packed.size() / ComponentPage >= pages.size()) {
            pages.emplace_back(new Type[ComponentPage]);
        }
        this->component(packed.size()) = component;
        packed.push_back(entity);
    }

    void remove(std::uint32_t entity) {
        const std::uint32_t position = sparseSlot(entity & entt::IndexMask);
        const std::uint32_t last = packed.back();
        packed[position] = last;
        component(position) = component(packed.size() - 1);
        sparseSlot(last & entt::IndexMask) = position;
        sparseSlot(entity & entt::IndexMask) = None;
        packed.pop_back();
    }
};

template <bool PagedSparse> struct BarePagedWorld {
    BarePagedSet<Position, PagedSparse> positions;
    BarePagedSet<Velocity, PagedSparse> velocities;

    BarePagedWorld() {
        for (std::uint32_t i = 0; i < Count; ++i) {
            positions.add(i, Position{float(i), 0.0f, 0.0f});
            velocities.add(i, Velocity{1.0f, 0.0f, 0.0f});
        }
    }
};

template <typename LeadSet, typename OtherSet, typename Func>
void barePagedEach(LeadSet& lead, OtherSet& other, Func func) {
    for (std::size_t i = lead.packed.size(); i-- > 0;) {
        const std::uint32_t entity = lead.packed[i];
        const std::uint32_t position = other.find(entity & entt::IndexMask);
        if (position == OtherSet::None || other.packed[position] != entity) {
            continue;
        }
        func(lead.component(i), other.component(position));
    }
}

struct BareWorld {
    BareSet<Position> positions;
    BareSet<Velocity> velocities;

    BareWorld() {
        for (std::uint32_t i = 0; i < Count; ++i) {
            positions.add(i, Position{float(i), 0.0f, 0.0f});
            velocities.add(i, Velocity{1.0f, 0.0f, 0.0f});
        }
    }
};

/// The bare walk: the leader's packed entities last to first, the other set reached through its sparse array.
template <typename Lead, typename Other, typename Func>
void bareEach(BareSet<Lead>& lead, BareSet<Other>& other, Func func) {
    const std::uint32_t* otherSparse = other.sparse.data();
    const std::size_t otherSpan = other.sparse.size();
    const std::uint32_t* otherPacked = other.packed.data();
    Other* otherComponents = other.components.data();
    for (std::size_t i = lead.packed.size(); i-- > 0;) {
        const std::uint32_t entity = lead.packed[i];
        const std::uint32_t index = entity & entt::IndexMask;
        if (index >= otherSpan) {
            continue;
        }
        const std::uint32_t position = otherSparse[index];
        if (position == BareSet<Other>::None || otherPacked[position] != entity) {
            continue;
        }
        func(lead.components[i], otherComponents[position]);
    }
}

void createEmplace(benchmark::State& state) {
    std::vector<entt::entity> made;
    made.reserve(Count);
    for (auto _ : state) {
        entt::registry reg;
        fill(reg, made);
        benchmark::DoNotOptimize(made.data());
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void createEmplaceReused(benchmark::State& state) {
    // Slots and pages already there: the steady state of a level that is cleared and refilled.
    entt::registry reg;
    std::vector<entt::entity> made;
    made.reserve(Count);
    fill(reg, made);
    for (auto _ : state) {
        state.PauseTiming();
        reg.clear();
        state.ResumeTiming();
        fill(reg, made);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void viewEach(benchmark::State& state) {
    entt::registry reg;
    std::vector<entt::entity> made;
    fill(reg, made);
    for (auto _ : state) {
        reg.view<Position, Velocity>().each([](Position& p, const Velocity& v) {
            p.x += v.x * 0.016f;
            p.y += v.y * 0.016f;
            p.z += v.z * 0.016f;
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void bareViewEach(benchmark::State& state) {
    BareWorld world;
    for (auto _ : state) {
        bareEach(world.positions, world.velocities, [](Position& p, const Velocity& v) {
            p.x += v.x * 0.016f;
            p.y += v.y * 0.016f;
            p.z += v.z * 0.016f;
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

template <bool PagedSparse> void barePagedViewEach(benchmark::State& state) {
    BarePagedWorld<PagedSparse> world;
    for (auto _ : state) {
        barePagedEach(world.positions, world.velocities, [](Position& p, const Velocity& v) {
            p.x += v.x * 0.016f;
            p.y += v.y * 0.016f;
            p.z += v.z * 0.016f;
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void viewEachHalf(benchmark::State& state) {
    // Velocity on every other entity: the view is led by the smaller storage.
    entt::registry reg;
    std::vector<entt::entity> made;
    fill(reg, made);
    for (std::size_t i = 0; i < made.size(); i += 2) {
        reg.remove<Velocity>(made[i]);
    }
    for (auto _ : state) {
        reg.view<Position, Velocity>().each([](Position& p, const Velocity& v) { p.x += v.x; });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Count / 2);
}

void bareViewEachHalf(benchmark::State& state) {
    // Velocity removed from every other entity by swap-and-pop, in the same order: the same packed order as above.
    BareWorld world;
    for (std::uint32_t i = 0; i < Count; i += 2) {
        world.velocities.remove(i);
    }
    for (auto _ : state) {
        bareEach(world.velocities, world.positions, [](const Velocity& v, Position& p) { p.x += v.x; });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Count / 2);
}

template <bool PagedSparse> void barePagedViewEachHalf(benchmark::State& state) {
    BarePagedWorld<PagedSparse> world;
    for (std::uint32_t i = 0; i < Count; i += 2) {
        world.velocities.remove(i);
    }
    for (auto _ : state) {
        barePagedEach(world.velocities, world.positions, [](const Velocity& v, Position& p) { p.x += v.x; });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Count / 2);
}

void storageEach(benchmark::State& state) {
    entt::registry reg;
    std::vector<entt::entity> made;
    fill(reg, made);
    for (auto _ : state) {
        for (auto [e, p] : reg.storage<Position>().each()) {
            p.x += 1.0f;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void destroy(benchmark::State& state) {
    entt::registry reg;
    std::vector<entt::entity> made;
    for (auto _ : state) {
        state.PauseTiming();
        fill(reg, made);
        state.ResumeTiming();
        for (const entt::entity e : made) {
            reg.destroy(e);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

} // namespace

BENCHMARK(createEmplace)->Unit(benchmark::kMillisecond);
BENCHMARK(createEmplaceReused)->Unit(benchmark::kMillisecond);
BENCHMARK(viewEach)->Unit(benchmark::kMicrosecond);
BENCHMARK(bareViewEach)->Unit(benchmark::kMicrosecond);
BENCHMARK(barePagedViewEach<false>)->Name("bareFlatSparseViewEach")->Unit(benchmark::kMicrosecond);
BENCHMARK(barePagedViewEach<true>)->Name("barePagedViewEach")->Unit(benchmark::kMicrosecond);
BENCHMARK(viewEachHalf)->Unit(benchmark::kMicrosecond);
BENCHMARK(bareViewEachHalf)->Unit(benchmark::kMicrosecond);
BENCHMARK(barePagedViewEachHalf<false>)->Name("bareFlatSparseViewEachHalf")->Unit(benchmark::kMicrosecond);
BENCHMARK(barePagedViewEachHalf<true>)->Name("barePagedViewEachHalf")->Unit(benchmark::kMicrosecond);
BENCHMARK(storageEach)->Unit(benchmark::kMicrosecond);
BENCHMARK(destroy)->Unit(benchmark::kMillisecond);
