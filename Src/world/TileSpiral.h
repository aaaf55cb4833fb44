// The square spiral around a tile that the search for a free tile walks: the
// 625 cells of the 25 x 25 square around the origin, nearest rings first.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

class IMapView;

class TileSpiral {
public:
    struct Offset {
        int32_t dx;
        int32_t dy;
    };
    static constexpr int32_t kRadius = 12;
    static constexpr size_t kCount = (2 * kRadius + 1) * (2 * kRadius + 1);

    // From (0, 0), legs of lengths 1, 1, 2, 2, 3, 3, ... turning towards
    // -x, +y, +x, -y in turn; the last leg is cut short at kCount cells.
    static const std::array<Offset, kCount>& offsets() noexcept;

    // The free tile nearest (x, y) by the spiral: (x, y) itself when it is not
    // blocked, else the first cell of the spiral that is not. False, and the
    // outputs untouched, when there is no map view or every cell is blocked.
    // A cell beyond the i32 range is skipped, never wrapped onto another tile.
    static bool findEmptyTile(IMapView* map, int32_t x, int32_t y, int32_t& ox, int32_t& oy);
};
