// The base library's allocator.
#pragma once
#include <cstddef>
#include "morvek/Export.h"

namespace qen {
// Memory or null; never throws.
MORVEK_API void* allocate(std::size_t size) noexcept;
MORVEK_API void deallocate(void* memory) noexcept;
}  // namespace qen
