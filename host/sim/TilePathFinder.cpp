/*
 * Finds a path by A*: open tiles wait in a binary heap, while each tile's cost and parent sit in
 * flat arrays, one cell per tile. A cell counts only when its stamp equals the current generation,
 * so a new search raises one number instead of clearing the arrays. Parents are written on the way
 * out, then read from the goal back to the start and reversed. find changes these shared buffers,
 * so one object can run only one search at a time.
 */
#include "host/sim/TilePathFinder.h"

#include <algorithm>

namespace standin {
namespace {
// Orthogonal steps first, so a straight way is preferred among equal ones.
constexpr int32_t kDx[8] = {1, 0, -1, 0, 1, -1, -1, 1};
constexpr int32_t kDy[8] = {0, 1, 0, -1, 1, 1, -1, -1};

// Heap order: smallest f, then smallest h, then the earliest pushed.
bool later(const auto& a, const auto& b) {
    // The standard heap keeps its greatest element on top, so true here ranks a below b and the
    // smallest f comes out first.
    if (a.f != b.f) return a.f > b.f;
    if (a.h != b.h) return a.h > b.h;
    return a.seq > b.seq;
}
}  // namespace

bool TilePathFinder::passable(const WorldMap& map, int32_t x, int32_t y, uint32_t avoid) const {
    return map.inside(x, y) && (map.flags(x, y) & (kTileBlocked | avoid)) == 0;
}

bool TilePathFinder::find(const WorldMap& map, const MapTile& from, const MapTile& to, uint32_t avoid,
                          std::vector<MapTile>& out) {
    out.clear();
    if (!map.inside(from.x, from.y)) return false;
    if (from == to) {
        out.push_back(from);
        return true;
    }
    if (!passable(map, to.x, to.y, avoid)) return false;
    const size_t w = static_cast<size_t>(map.width());
    const size_t cells = w * static_cast<size_t>(map.height());
    if (stamp_.size() != cells) {
        stamp_.assign(cells, 0);
        cost_.assign(cells, 0);
        parent_.assign(cells, 0);
        generation_ = 0;
    }
    // After 2^32 searches the counter wraps to 0, the value of a never-visited cell; old stamps
    // are wiped so that none can match again.
    if (++generation_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        generation_ = 1;
    }
    auto indexOf = [w](int32_t x, int32_t y) { return static_cast<uint32_t>(static_cast<size_t>(y) * w + x); };
    auto heuristic = [&to](int32_t x, int32_t y) { return getTileDistance(x, y, to.x, to.y); };
    const auto heapLater = [](const Node& a, const Node& b) { return later(a, b); };

    open_.clear();
    uint32_t seq = 0;
    const uint32_t start = indexOf(from.x, from.y), goal = indexOf(to.x, to.y);
    stamp_[start] = generation_;
    cost_[start] = 0;
    parent_[start] = start;
    open_.push_back(Node{heuristic(from.x, from.y), heuristic(from.x, from.y), seq++, start});
    while (!open_.empty()) {
        std::pop_heap(open_.begin(), open_.end(), heapLater);
        const Node node = open_.back();
        open_.pop_back();
        const int32_t x = static_cast<int32_t>(node.index % w), y = static_cast<int32_t>(node.index / w);
        const int32_t g = cost_[node.index];
        if (node.f != g + heuristic(x, y)) continue;  // a stale entry: the tile was reached cheaper
        if (node.index == goal) break;
        for (int d = 0; d < 8; ++d) {
            const int32_t nx = x + kDx[d], ny = y + kDy[d];
            if (!passable(map, nx, ny, avoid)) continue;
            // A diagonal needs both tiles beside it: from 2,2 to 3,3 both 3,2 and 2,3 must be
            // passable.
            if (kDx[d] != 0 && kDy[d] != 0 && (!passable(map, nx, y, avoid) || !passable(map, x, ny, avoid))) continue;
            const uint32_t next = indexOf(nx, ny);
            const int32_t ng = g + 1;
            // Only a strictly cheaper way reopens a tile. Its older heap entry stays behind with a
            // larger f, which is how the check after the pop knows it.
            if (stamp_[next] == generation_ && cost_[next] <= ng) continue;
            stamp_[next] = generation_;
            cost_[next] = ng;
            parent_[next] = node.index;
            const int32_t h = heuristic(nx, ny);
            open_.push_back(Node{ng + h, h, seq++, next});
            std::push_heap(open_.begin(), open_.end(), heapLater);
        }
    }
    if (stamp_[goal] != generation_) return false;
    for (uint32_t i = goal;; i = parent_[i]) {
        out.push_back(MapTile{static_cast<int32_t>(i % w), static_cast<int32_t>(i / w)});
        if (i == start) break;
    }
    std::reverse(out.begin(), out.end());
    return true;
}

}  // namespace standin
