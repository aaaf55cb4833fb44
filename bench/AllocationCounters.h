// Heap allocations of one benchmark case, by allocator: the library's (the
// base library's allocator, which module allocation uses), the script
// engine's Lua state, and the standard library's global operator new (the
// text of standard strings, the benchmark's own containers). Each case
// reports them per operation as separate counters.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {
struct Allocations {
    uint64_t library = 0;
    uint64_t lua = 0;
    uint64_t standard = 0;
};

// Totals so far in this process.
Allocations allocationsNow();

// Sets "lib_allocs_per_op", "lua_allocs_per_op" and "std_allocs_per_op" to
// what was allocated since `before`, divided by `operations`.
void reportAllocations(benchmark::State& state, const Allocations& before, double operations);
// The same with the case's iterations as the operations.
void reportAllocations(benchmark::State& state, const Allocations& before);
}  // namespace bench
