// Builds a table of offsets at compile time and walks it to look for an unblocked tile.
// findEmptyTile asks the map about the requested tile, then about that tile plus each offset, so
// the order makeSpiral writes decides which free tile wins. The table is constant and shared by
// all callers.
#define CTRL_SOURCE "..\\Src\\TileSpiral"
#include "TileSpiral.h"

#include "client/IMapView.h"

namespace {
constexpr std::array<TileSpiral::Offset, TileSpiral::kCount> makeSpiral() {
    std::array<TileSpiral::Offset, TileSpiral::kCount> cells{};
    constexpr int32_t kTurnX[] = {-1, 0, 1, 0};
    constexpr int32_t kTurnY[] = {0, 1, 0, -1};
    int32_t x = 0, y = 0;
    size_t n = 0;
    cells[n++] = {x, y};
    for (int32_t leg = 0; n < cells.size(); ++leg) {
        const int32_t length = leg / 2 + 1;
        // Legs 0 to 47 bring the count to 601 cells, ending at (12, -12); leg 48 would take 25
        // steps, but the count test stops it after 24, at (-12, -12).
        for (int32_t step = 0; step < length && n < cells.size(); ++step) {
            x += kTurnX[leg % 4];
            y += kTurnY[leg % 4];
            cells[n++] = {x, y};
        }
    }
    return cells;
}

constexpr std::array<TileSpiral::Offset, TileSpiral::kCount> kSpiral = makeSpiral();
static_assert(kSpiral[1].dx == -1 && kSpiral[1].dy == 0);
static_assert(kSpiral[TileSpiral::kCount - 1].dx == -TileSpiral::kRadius &&
              kSpiral[TileSpiral::kCount - 1].dy == -TileSpiral::kRadius);

bool fitsI32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
}  // namespace

const std::array<TileSpiral::Offset, TileSpiral::kCount>& TileSpiral::offsets() noexcept { return kSpiral; }

bool TileSpiral::findEmptyTile(IMapView* map, int32_t x, int32_t y, int32_t& ox, int32_t& oy) {
    if (!map) return false;
    if (!map->isTileBlocked(x, y)) {
        ox = x;
        oy = y;
        return true;
    }
    // The first cell tests (x, y) once more, as the host may answer anew.
    for (const Offset& cell : kSpiral) {
        // The sum is made in 64 bits, since x = 2147483647 with dx = 1 would overflow int32_t.
        const int64_t cx = int64_t{x} + cell.dx;
        const int64_t cy = int64_t{y} + cell.dy;
        if (!fitsI32(cx) || !fitsI32(cy)) continue;
        if (!map->isTileBlocked(static_cast<int32_t>(cx), static_cast<int32_t>(cy))) {
            ox = static_cast<int32_t>(cx);
            oy = static_cast<int32_t>(cy);
            return true;
        }
    }
    return false;
}
