// Stand-ins for the walk: a hero whose tile and moving state the test sets,
// recording its walk actions, and a map view with blocked tiles and paths
// returned for a request. Hand both to CommandClose::setStandIns.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "client/IEntityClient.h"
#include "client/IMapView.h"

namespace standin {

struct WalkOrder {
    int32_t goalX = 0;
    int32_t goalY = 0;
    std::vector<std::pair<int32_t, int32_t>> tiles;
};

class StandInWalkerClass final : public IEntityClass {
public:
    bool isPerson() override { return true; }
    bool isNpc() override { return false; }
};

class StandInWalker final : public IEntity {
public:
    IEntityClass* getClass() override { return &class_; }
    uint64_t getUID() override { return 0x100000001ull; }
    int32_t GetNumProp(uint32_t) override { return 0; }
    void getTile(int32_t& x, int32_t& y) override {
        x = x_;
        y = y_;
    }
    bool isMoving() override { return moving_; }
    bool sendAction(uint32_t action, uint32_t arg, const void* param, uint32_t len) override;

    void setTile(int32_t x, int32_t y) {
        x_ = x;
        y_ = y;
    }
    void setMoving(bool moving) { moving_ = moving; }
    void setRefuse(bool refuse) { refuse_ = refuse; }
    const std::vector<WalkOrder>& orders() const { return orders_; }

private:
    StandInWalkerClass class_;
    int32_t x_ = 0;
    int32_t y_ = 0;
    bool moving_ = false;
    bool refuse_ = false;
    std::vector<WalkOrder> orders_;
};

class StandInPathMap final : public IMapView {
public:
    bool loadScene(const char*, const char*, const ViewRect&, IVisualManager*, bool, const void*,
                   LoadingSceneCallback*) override {
        return false;
    }
    bool findPath(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, const int32_t** tiles, int32_t* count,
                  bool inArea, bool flag) override;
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
    std::vector<int32_t> answer_;
    int32_t requests_ = 0;
    std::pair<int32_t, int32_t> lastTo_;
};

}  // namespace standin
