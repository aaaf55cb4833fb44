// The benchmark binary's global operator new counts its calls, so the
// standard library's allocations (a std::string built for a call, say) show
// apart from the library's and Lua's.
#include "AllocationCounters.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include "host/morvek/StandIn.h"
#include "host/sim/LuaEngine.h"

namespace {
// Relaxed order is enough: the count must lose no increment between threads, but it guards no
// other data.
std::atomic<uint64_t> gStandard{0};

void* countedNew(std::size_t size) {
    gStandard.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be mistaken for exhausted memory, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* countedNewAligned(std::size_t size, std::align_val_t alignment) {
    gStandard.fetch_add(1, std::memory_order_relaxed);
    const std::size_t align = static_cast<std::size_t>(alignment);
    // Rounds the size up to a multiple of the alignment for aligned_alloc: 20 bytes at 16 become
    // (20 + 15) / 16 * 16 = 32. Size 0 stays 0, and the call below then asks for one whole
    // alignment unit.
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded ? rounded : align)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return countedNew(size); }
void* operator new[](std::size_t size) { return countedNew(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The exception must not leave a noexcept function, so a failure becomes null; the attempt has
    // been counted by then.
    try {
        return countedNew(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedNew(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return countedNewAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return countedNewAligned(size, alignment); }
// Both malloc and aligned_alloc memory is released with free, so each form of delete can do the
// same. Releases are not counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace bench {
Allocations allocationsNow() {
    // The three totals are read one after another, not as one snapshot.
    Allocations a;
    a.library = standin::allocCounters().allocations;
    a.lua = standin::luaAllocCounters().allocations;
    a.standard = gStandard.load(std::memory_order_relaxed);
    return a;
}

void reportAllocations(benchmark::State& state, const Allocations& before, double operations) {
    // Read before state.counters is touched, as adding its entries can itself go through the
    // counted operator new.
    const Allocations now = allocationsNow();
    // Zero or negative operations count as one, which avoids a division by zero.
    const double n = operations > 0 ? operations : 1;
    // The subtraction is unsigned, so before must be the earlier reading; 640 more allocations
    // over 64 operations give 10.
    state.counters["lib_allocs_per_op"] = static_cast<double>(now.library - before.library) / n;
    state.counters["lua_allocs_per_op"] = static_cast<double>(now.lua - before.lua) / n;
    state.counters["std_allocs_per_op"] = static_cast<double>(now.standard - before.standard) / n;
}

void reportAllocations(benchmark::State& state, const Allocations& before) {
    reportAllocations(state, before, static_cast<double>(state.iterations()));
}
}  // namespace bench
