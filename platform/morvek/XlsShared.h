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

class XlsValue;

// The empty text.
MORVEK_API extern const std::string xlsEmptyString;
// The empty integer array (count 0, no values).
MORVEK_API extern const XlsIntArray xlsEmptyIntArray;
// The empty cell (type -1, no payload).
MORVEK_API extern const XlsValue xlsEmptyValue;
}  // namespace qen
