// Arbitrary bytes as a stand-in world file: the reader refuses them or gives a
// map whose start and entities lie inside its grid; then paths between corners
// of the grid step only onto free neighbouring tiles.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/sim/TilePathFinder.h"
#include "host/sim/WorldMapReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    standin::WorldMap map;
    std::string error;
    if (!standin::WorldMapReader::parse(std::string_view(reinterpret_cast<const char*>(data), size), map, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (!map.inside(map.start().x, map.start().y)) std::abort();
    for (const standin::EntitySpawn& s : map.spawns())
        if (!map.inside(s.tile.x, s.tile.y)) std::abort();
    // Small maps only: the search is the reader's neighbour here, not the subject.
    if (static_cast<int64_t>(map.width()) * map.height() > 4096) return 0;
    standin::TilePathFinder finder;
    std::vector<MapTile> path;
    const MapTile ends[] = {map.start(), {0, 0}, {map.width() - 1, map.height() - 1}, {map.width() - 1, 0}};
    for (const MapTile& from : ends) {
        for (const MapTile& to : ends) {
            for (uint32_t avoid : {0u, standin::kTileFlagged}) {
                if (!finder.find(map, from, to, avoid, path)) continue;
                if (path.empty() || !(path.front() == from) || !(path.back() == to)) std::abort();
                for (size_t i = 1; i < path.size(); ++i) {
                    if (getTileDistance(path[i - 1], path[i]) != 1) std::abort();
                    if (map.blocked(path[i].x, path[i].y) || (map.flags(path[i].x, path[i].y) & avoid)) std::abort();
                }
            }
        }
    }
    return 0;
}
