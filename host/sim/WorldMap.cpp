/*
 * Stores the map as one row-major vector of tile handles beside plain lists of areas, spawns and
 * records. Reads and writes of tiles go through a bounds check, so a tile outside the grid reads
 * as flags 0 and ignores writes. The flag builders all end in setFlags.
 */
#include "host/sim/WorldMap.h"
#include <utility>

namespace standin {
namespace {
// Brings a side into range: 0 becomes 1 and 5000 becomes 2048.
int32_t side(int32_t n) { return n < 1 ? 1 : n > kMaxMapSide ? kMaxMapSide : n; }
}  // namespace

// tiles_ and start_ are computed from the members, not the arguments, so they use the corrected
// sides; this needs width_ and height_ to be declared first.
WorldMap::WorldMap(int32_t width, int32_t height)
    : width_(side(width)),
      height_(side(height)),
      tiles_(static_cast<size_t>(width_) * static_cast<size_t>(height_), STileHandle{0}),
      start_{width_ / 2, height_ / 2} {}

// A 0 can mean a free tile or no tile at all; blocked() tells them apart.
uint32_t WorldMap::flags(int32_t x, int32_t y) const {
    const STileHandle* h = handle(x, y);
    return h ? h->flags : 0;
}

const STileHandle* WorldMap::handle(int32_t x, int32_t y) const {
    if (!inside(x, y)) return nullptr;
    return &tiles_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

STileHandle* WorldMap::at(int32_t x, int32_t y) {
    if (!inside(x, y)) return nullptr;
    return &tiles_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

// Where areas overlap, the one added earlier wins.
const WorldArea* WorldMap::areaAt(const MapTile& t) const {
    for (const WorldArea& a : areas_)
        if (a.contains(t)) return &a;
    return nullptr;
}

WorldMap& WorldMap::setFlags(int32_t x, int32_t y, uint32_t flags) {
    if (STileHandle* h = at(x, y)) h->flags = flags;
    return *this;
}

WorldMap& WorldMap::addFlags(int32_t x, int32_t y, uint32_t flags) { return setFlags(x, y, this->flags(x, y) | flags); }

WorldMap& WorldMap::clearFlags(int32_t x, int32_t y, uint32_t flags) {
    return setFlags(x, y, this->flags(x, y) & ~flags);
}

// Corners may come in either order. On a 4 x 4 map, fill(5, -2, -1, 1) becomes columns 0 to 3 and
// rows 0 to 1, eight tiles; a rectangle wholly outside leaves an empty loop.
WorldMap& WorldMap::fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    // Only the part inside the grid is walked, whatever the numbers.
    const int32_t left = x0 < 0 ? 0 : x0, top = y0 < 0 ? 0 : y0;
    const int32_t right = x1 >= width_ ? width_ - 1 : x1, bottom = y1 >= height_ ? height_ - 1 : y1;
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x) addFlags(x, y, flags);
    return *this;
}

bool WorldMap::flagsOf(char c, uint32_t& flags) {
    switch (c) {
        case '.':
            flags = 0;
            return true;
        case '#':
            flags = kTileBlocked;
            return true;
        case 'w':
            flags = kTileWater;
            return true;
        case 'n':
            flags = kTileNoWalk;
            return true;
        case 'o':
            flags = kTileOccupied;
            return true;
        default:
            return false;
    }
}

// A short row leaves the tiles to its right as they were. An unknown character stops the work, but
// the tiles before it are already written.
bool WorldMap::setRow(int32_t y, const std::string& row) {
    if (y < 0 || y >= height_ || row.size() > static_cast<size_t>(width_)) return false;
    for (size_t x = 0; x < row.size(); ++x) {
        uint32_t f = 0;
        if (!flagsOf(row[x], f)) return false;
        setFlags(static_cast<int32_t>(x), y, f);
    }
    return true;
}

WorldMap& WorldMap::setStart(int32_t x, int32_t y) {
    start_ = {x, y};
    return *this;
}

WorldMap& WorldMap::addArea(const WorldArea& area) {
    areas_.push_back(area);
    return *this;
}

WorldMap& WorldMap::clearAreas() {
    areas_.clear();
    return *this;
}

WorldMap& WorldMap::addSpawn(const EntitySpawn& spawn) {
    spawns_.push_back(spawn);
    return *this;
}

WorldMap& WorldMap::setRecord(uint32_t recordId, const SCreatureRecord& record) {
    records_[recordId] = record;
    return *this;
}

}  // namespace standin
