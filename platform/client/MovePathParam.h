// The payload of a person's walk action (IPerson::sendAction with
// kActionWalk): the goal and the tiles to walk, the first of which is where
// the walk starts. The host reads the tiles during the call only.
#pragma once
#include <cstdint>
#include "client/MapTile.h"

struct MovePathParam {
    int32_t goalX;
    int32_t goalY;
    int32_t count;        // tiles at path
    const MapTile* path;  // pointer-wide on every build
};
