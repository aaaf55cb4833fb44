// Tiles and points of the host's map. A tile is two i32 (x, y); the tile
// (0, 0) stands for no tile.
#pragma once
#include <cstdint>

struct MapTile {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const MapTile&) const = default;
};

// A point in world units or in window pixels, as each operation says.
struct MapPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const MapPoint&) const = default;
};

// The distance between two tiles in whole tiles: the larger of the two axis
// differences (a diagonal step is one tile). Saturates instead of wrapping.
inline int32_t getTileDistance(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    const int64_t dx = ax > bx ? static_cast<int64_t>(ax) - bx : static_cast<int64_t>(bx) - ax;
    const int64_t dy = ay > by ? static_cast<int64_t>(ay) - by : static_cast<int64_t>(by) - ay;
    const int64_t d = dx > dy ? dx : dy;
    return d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

inline int32_t getTileDistance(const MapTile& a, const MapTile& b) { return getTileDistance(a.x, a.y, b.x, b.y); }
