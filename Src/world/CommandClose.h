// Walks the hero to a tile (or to within a distance of it) in the current map,
// in walk actions of at most 32 tiles.
#pragma once
#include <cstdint>
#include <vector>

#include "ICommand.h"
#include "ModuleAlloc.h"
#include "client/MovePathParam.h"

class IPerson;
class IMapView;

using WalkTile = MapTile;

class CommandClose : public ICommand {
public:
    static constexpr uint32_t kWalkAction = 54;
    static constexpr int32_t kBatch = 32;

    CommandClose(int32_t x, int32_t y, int32_t closeDistance, int32_t maxPathLength);

    void release() override;
    bool execute() override;
    void onPending() override {}

    void reset(int32_t x, int32_t y, int32_t closeDistance);

    bool findPath(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, const WalkTile** tiles, int32_t* count);
    bool walkStraight(WalkTile& tile, int32_t fromX, int32_t fromY);
    bool findPathDirect(const WalkTile& from, const WalkTile& to);
    bool findPathInArea(const WalkTile& from, const WalkTile& to);

    const WalkTile& target() const { return target_; }
    uint32_t batches() const { return batches_; }

    // Test seam: when set, these stand in for the host's hero and map view.
    static void setStandIns(IPerson* hero, IMapView* mapView);

protected:
    ~CommandClose() override = default;

private:
    bool findEmptyTile(const WalkTile& around, WalkTile& out);

    WalkTile target_;
    WalkTile goal_;
    WalkTile lastSent_;
    int32_t closeDistance_;
    int32_t maxPathLength_;
    bool waiting_ = false;
    uint32_t batches_ = 0;
    std::vector<WalkTile, ModuleAllocator<WalkTile>> path_;
};
