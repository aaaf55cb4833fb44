// Shared pieces of the base-library stand-in's own sources.
#pragma once
#include <string>

namespace standin::detail {
// Each part clears its own records; clearRecords calls them all.
void clearTraceRecords();
void clearApplicationRecords();
void clearClockRecords();
}  // namespace standin::detail
