// Layouts that the host reads in place and that hold a pointer: their sizes
// are fixed for the 32-bit builds (i386 Linux, the Windows DLL), where the
// pointer fields are 32 bits wide. The fixed-size layouts are asserted beside
// their types in every build.
#include <cstddef>
#include <cstdint>

#include "CommandClose.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(MovePathParam) == 16, "the walk action's payload is 16 bytes");
static_assert(offsetof(MovePathParam, goalX) == 0 && offsetof(MovePathParam, goalY) == 4 &&
                  offsetof(MovePathParam, count) == 8 && offsetof(MovePathParam, path) == 12,
              "goal x, goal y, count, then the tiles' pointer");
static_assert(sizeof(WalkTile) == 8, "a tile is two i32");
#endif
