/*
 * Checks walk actions and records them as orders, and answers path requests from a table keyed by
 * the target tile, whatever the start.
 */
#include "host/sim/StandInPaths.h"

#include <cstring>

#include "client/MovePathParam.h"

namespace standin {

bool StandInWalker::sendAction(uint32_t action, uint32_t, const void* param, uint32_t len) {
    if (refuse_ || action != kActionWalk || !param || len != sizeof(MovePathParam)) return false;
    MovePathParam p;
    // Copied out as bytes, so param needs no particular alignment.
    std::memcpy(&p, param, sizeof(p));
    if (!p.path || p.count < 0 || p.count > kMaxWalkTiles) return false;
    WalkOrder order;
    order.goalX = p.goalX;
    order.goalY = p.goalY;
    for (int32_t i = 0; i < p.count; ++i) order.tiles.emplace_back(p.path[i].x, p.path[i].y);
    orders_.push_back(std::move(order));
    return true;
}

bool StandInPathMap::findPath(int32_t, int32_t, int32_t toX, int32_t toY, const MapTile** tiles, int32_t* count, bool,
                              bool) {
    // Counted before the lookup, so requests that find no path show too.
    ++requests_;
    lastTo_ = {toX, toY};
    auto it = paths_.find({toX, toY});
    if (it == paths_.end() || it->second.empty()) return false;
    // The tiles handed out live in answer_, so the caller's pointer holds only until the next
    // request that finds a path.
    answer_.clear();
    for (const auto& t : it->second) answer_.push_back(MapTile{t.first, t.second});
    *tiles = answer_.data();
    *count = static_cast<int32_t>(answer_.size());
    return true;
}

}  // namespace standin
