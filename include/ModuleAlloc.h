// Module-wide allocation: every object of the library and every node of its
// containers comes from the base library's allocator. The operators are class
// members (never the global ones), so the host's own allocations are untouched.
#pragma once
#include <cstddef>
#include <limits>
#include <new>
#include "morvek/Memory.h"

class ModuleAlloc {
public:
    static void* operator new(std::size_t size) noexcept { return qen::allocate(size); }
    static void* operator new[](std::size_t size) noexcept { return qen::allocate(size); }
    static void operator delete(void* p) noexcept { qen::deallocate(p); }
    static void operator delete[](void* p) noexcept { qen::deallocate(p); }
    // Placement forms stay usable.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
};

// Raw byte areas of the module (text buffers and the like). Null on failure.
inline char* moduleNewChars(std::size_t n) noexcept { return static_cast<char*>(qen::allocate(n)); }
inline void moduleDeleteChars(char* p) noexcept { qen::deallocate(p); }

// Allocator for container nodes. Failure throws std::bad_alloc, which the
// library's entry points never let escape.
template <class T>
struct ModuleAllocator {
    using value_type = T;
    ModuleAllocator() noexcept = default;
    template <class U>
    ModuleAllocator(const ModuleAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
        void* p = qen::allocate(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { qen::deallocate(p); }
    template <class U>
    bool operator==(const ModuleAllocator<U>&) const noexcept {
        return true;
    }
};
