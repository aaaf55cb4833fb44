// The stand-in's path service: A* over the tiles of a WorldMap, one tile per
// step in eight directions (a diagonal step never cuts the corner of a tile it
// may not enter), so a path's length in steps is the tile distance when
// nothing is in the way. Deterministic: equal paths are chosen in one fixed
// order. Its buffers are kept between searches.
#pragma once
#include <cstdint>
#include <vector>
#include "client/MapTile.h"
#include "host/sim/WorldMap.h"

namespace standin {

class TilePathFinder {
public:
    // The path from `from` to `to`, both included, into out (emptied first):
    // no tile of it but the start is blocked or has any bit of `avoid`. The
    // start is never tested. False (out empty) when there is none.
    bool find(const WorldMap& map, const MapTile& from, const MapTile& to, uint32_t avoid, std::vector<MapTile>& out);

private:
    struct Node {
        int32_t f;
        int32_t h;
        uint32_t seq;
        uint32_t index;
    };
    bool passable(const WorldMap& map, int32_t x, int32_t y, uint32_t avoid) const;

    std::vector<uint32_t> stamp_;   // search generation that set cost_ and parent_
    std::vector<int32_t> cost_;     // steps from the start
    std::vector<uint32_t> parent_;  // index of the tile before
    std::vector<Node> open_;
    uint32_t generation_ = 0;
};

}  // namespace standin
