// One map of the stand-in world: a grid of tiles with their flag words, the
// hero's start tile, its named areas and the entities that the scene brings.
// Built in code by tests (the builder operations answer *this) or read from a
// world file (WorldMapReader).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "client/IMapView.h"
#include "client/ISchemeCenter.h"
#include "client/MapTile.h"

namespace standin {

// Tile flag words of the stand-in (STileHandle::flags).
constexpr uint32_t kTileBlocked = 0x1;       // '#': never entered (IMapView::isTileBlocked)
constexpr uint32_t kTileWater = 0x10;        // 'w'
constexpr uint32_t kTileNoWalk = 0x2000;     // 'n'
constexpr uint32_t kTileOccupied = 0x10000;  // 'o': figures stand there
constexpr uint32_t kTileFlagged = kTileWater | kTileNoWalk | kTileOccupied;

// World units per tile on both axes; a tile's world point is its centre.
constexpr int32_t kTileWorldSize = 64;

// The largest grid a map may have, per axis.
constexpr int32_t kMaxMapSide = 2048;

enum class EntityKind { kPerson, kNpc, kBox, kMast, kTank, kOther };

// An entity that the map's scene brings with it.
struct EntitySpawn {
    EntityKind kind = EntityKind::kOther;
    uint64_t uid = 0;  // 0: the world gives one
    MapTile tile;
    int32_t facing = 0;
    uint32_t record = 0;  // NPC kind: the creature record id (property 146)
    int32_t level = 0;    // property 5 and, for the NPC kind, the own record's level
    std::string name;     // code page 936
    uint32_t dbId = 0;    // persons: property 2
    uint32_t serial = 0;  // 0: the world gives one
    int32_t boxKind = 0;  // boxes: property 4
    uint8_t tankKind = 1;
    uint32_t targetMap = 0;  // masts: the map the channel leads to
};

// A named area: the tiles left..right, top..bottom (inclusive).
struct WorldArea {
    uint32_t id = 0;
    std::string name;  // code page 936
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool contains(const MapTile& t) const { return t.x >= left && t.x <= right && t.y >= top && t.y <= bottom; }
};

class WorldMap {
public:
    // A grid of width x height free tiles (each side 1 to kMaxMapSide; other
    // values are brought into that range), the start tile at its centre.
    WorldMap(int32_t width = 1, int32_t height = 1);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    // 0 outside the grid.
    uint32_t flags(int32_t x, int32_t y) const;
    // Null outside the grid; stays valid while the map lives.
    const STileHandle* handle(int32_t x, int32_t y) const;
    bool blocked(int32_t x, int32_t y) const { return !inside(x, y) || (flags(x, y) & kTileBlocked) != 0; }
    const MapTile& start() const { return start_; }
    const std::vector<WorldArea>& areas() const { return areas_; }
    const std::vector<EntitySpawn>& spawns() const { return spawns_; }
    // The creature records that the map's NPCs and monsters bring, by record id.
    const std::map<uint32_t, SCreatureRecord>& records() const { return records_; }
    // The first area that holds the tile; null: none.
    const WorldArea* areaAt(const MapTile& t) const;

    // --- builder (tiles outside the grid are ignored)
    WorldMap& setFlags(int32_t x, int32_t y, uint32_t flags);
    WorldMap& addFlags(int32_t x, int32_t y, uint32_t flags);
    WorldMap& clearFlags(int32_t x, int32_t y, uint32_t flags);
    WorldMap& block(int32_t x, int32_t y) { return addFlags(x, y, kTileBlocked); }
    // Every tile of the rectangle x0..x1, y0..y1 (inclusive) gets these flags added.
    WorldMap& fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags);
    // Row y from column 0, one character per tile ('.', '#', 'w', 'n', 'o');
    // false for another character or a row past the grid.
    bool setRow(int32_t y, const std::string& row);
    WorldMap& setStart(int32_t x, int32_t y);
    WorldMap& addArea(const WorldArea& area);
    WorldMap& clearAreas();
    WorldMap& addSpawn(const EntitySpawn& spawn);
    WorldMap& setRecord(uint32_t recordId, const SCreatureRecord& record);

    // The tile flags of a grid character; false when it is none.
    static bool flagsOf(char c, uint32_t& flags);

private:
    STileHandle* at(int32_t x, int32_t y);

    int32_t width_;
    int32_t height_;
    std::vector<STileHandle> tiles_;
    MapTile start_;
    std::vector<WorldArea> areas_;
    std::vector<EntitySpawn> spawns_;
    std::map<uint32_t, SCreatureRecord> records_;
};

}  // namespace standin
