// The shared empty values of the table cells (qen::XlsValue, qen::XlsRecord).
// They live in the base library, are never modified, and are what a read of a
// missing text, array or cell hands back, so a caller never gets a null.
#pragma once
#include <cstdint>
#include <string>
#include "morvek/Export.h"

namespace qen {
// The payload of an integer-array cell: count values on the heap.
struct XlsIntArray {
    uint32_t count;
    int32_t* values;
};

// What the base library knows of a cell: its layout (i32 type, then a
// pointer-wide payload); the cell's operations are its users' own.
struct XlsCellLayout {
    int32_t type;
    void* payload;
};

// The empty text.
MORVEK_API extern const std::string xlsEmptyString;
// The empty integer array (count 0, no values).
MORVEK_API extern const XlsIntArray xlsEmptyIntArray;
// The empty cell (type -1, no payload).
MORVEK_API extern const XlsCellLayout xlsEmptyValue;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(XlsIntArray) == 8, "count, then the values' pointer");
static_assert(sizeof(XlsCellLayout) == 8, "type, then a 32-bit payload");
#endif

}  // namespace qen
