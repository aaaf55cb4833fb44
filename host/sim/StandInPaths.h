// Scripted stand-ins for walk tests that set every answer themselves: a hero
// whose tile and moving state the test sets and whose walk actions are only
// recorded (it never moves by itself), and a map view whose blocked tiles and
// path answers the test gives. They derive from the stand-in world's entity
// and map view.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "host/sim/MapView.h"
#include "host/sim/StandInEntity.h"

namespace standin {

struct WalkOrder {
    int32_t goalX = 0;
    int32_t goalY = 0;
    std::vector<std::pair<int32_t, int32_t>> tiles;
};

class StandInWalker final : public StandInEntity {
public:
    StandInWalker() : StandInEntity(EntityKind::kPerson, 0x100000001ull) {}

    bool isMoving() override { return moving_; }
    // A walk action of the right size is recorded as an order (unless refused);
    // the walker stays where the test put it.
    bool sendAction(uint32_t action, uint32_t arg, const void* param, uint32_t len) override;

    void setMoving(bool moving) { moving_ = moving; }
    void setRefuse(bool refuse) { refuse_ = refuse; }
    const std::vector<WalkOrder>& orders() const { return orders_; }

private:
    bool moving_ = false;
    bool refuse_ = false;
    std::vector<WalkOrder> orders_;
};

class StandInPathMap final : public MapView {
public:
    bool findPath(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, const MapTile** tiles, int32_t* count,
                  bool inArea, bool avoidFlagged) override;
    bool isTileBlocked(int32_t x, int32_t y) override { return blocked_.count({x, y}) != 0; }

    void block(int32_t x, int32_t y) { blocked_.insert({x, y}); }
    // A request to (toX, toY) answers this path; unknown targets have none.
    void setPath(int32_t toX, int32_t toY, std::vector<std::pair<int32_t, int32_t>> path) {
        paths_[{toX, toY}] = std::move(path);
    }
    int32_t requests() const { return requests_; }
    std::pair<int32_t, int32_t> lastRequestTo() const { return lastTo_; }

private:
    std::set<std::pair<int32_t, int32_t>> blocked_;
    std::map<std::pair<int32_t, int32_t>, std::vector<std::pair<int32_t, int32_t>>> paths_;
    std::vector<MapTile> answer_;
    int32_t requests_ = 0;
    std::pair<int32_t, int32_t> lastTo_;
};

}  // namespace standin
