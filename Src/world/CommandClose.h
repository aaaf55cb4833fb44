// Walks the hero (or the vehicle it drives) to a tile, or to within a
// distance of it, in the current map: walk actions of at most 32 tiles (64
// for a vehicle), the next sent once the hero nears the end of the last.
#pragma once
#include <cstdint>
#include <vector>

#include "ICommand.h"
#include "ModuleAlloc.h"
#include "client/MovePathParam.h"

class ICreature;
class IEntity;
class IPerson;
class IMapView;

using WalkTile = MapTile;

class CommandClose : public ICommand {
public:
    static constexpr uint32_t kWalkAction = 54;
    static constexpr int32_t kBatch = 32;
    static constexpr int32_t kVehicleBatch = 64;
    // Batches past this count end the walk: at most 257 are sent.
    static constexpr uint32_t kLastBatch = 256;
    // A tile of the cached path with any of these flags is walked around.
    static constexpr uint32_t kAvoidFlags = 0x12010;
    // The vehicle part's flag that lets a vehicle cross flagged tiles.
    static constexpr uint32_t kVehicleCrossesFlagged = 0x100;

    CommandClose(int32_t x, int32_t y, int32_t closeDistance, int32_t maxPathLength);

    void release() override;
    bool execute() override;
    void onPending() override {}

    // A new goal for the next leg (the maximum path length stays).
    void reset(int32_t x, int32_t y, int32_t closeDistance);

    // The path from the hero's tile to the current target: the cached path
    // from the hero's place on it, a detour around a flagged tile of it, or a
    // new path to a free tile at or near the target. The tiles stay valid
    // until the next path query of the command or of the host.
    bool findPath(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, const WalkTile** tiles, int32_t* count);
    // From tile towards (fromX, fromY): the first tile that is not blocked,
    // written back; false when only the hero's own tile is left.
    bool walkStraight(WalkTile& tile, int32_t fromX, int32_t fromY);
    // Fill the cached path with the host's path (outside areas, or through
    // one of the area kinds that allow it).
    bool findPathDirect(const WalkTile& from, const WalkTile& to);
    bool findPathInArea(const WalkTile& from, const WalkTile& to);
    // The step while the hero drives a vehicle; true when finished.
    bool vehicleStep(IPerson* hero);

    const WalkTile& target() const { return target_; }
    const WalkTile& goal() const { return goal_; }
    uint32_t batches() const { return batches_; }

protected:
    ~CommandClose() override = default;

private:
    // True (and the command waits) when the walker, already moving, heads for
    // a tile within two of the target on each axis: a repeated click on
    // about the same tile is not worth a new order.
    bool ignoreRepeatedClick(IEntity* walker);
    // What the checks before a path query decide for the walker (the hero,
    // or the vehicle it drives), made in the same order for both.
    enum class Step { Finished, Wait, Walk };
    // The walker's tile goes to `at`. Only the hero's own walk keeps a path
    // long enough to resume before it stops (resumesLongWalk).
    Step checkWalker(IMapView* map, ICreature* walker, bool resumesLongWalk, WalkTile& at);
    // Sends the first `batch` tiles of the path, trimmed near the goal,
    // through send(tiles, count); true when the walk is over.
    template <typename Send>
    bool sendBatch(IMapView* map, ICreature* walker, const WalkTile* tiles, int32_t count, int32_t batch, Send&& send);
    // Drops the path's trailing tiles that are within the close distance of
    // the goal but the first of them.
    int32_t trim(IMapView* map, const WalkTile* tiles, int32_t count) const;

    WalkTile target_;
    WalkTile goal_;
    WalkTile lastSent_;
    int32_t closeDistance_;
    int32_t maxPathLength_;
    bool waiting_ = false;
    uint32_t batches_ = 0;
    std::vector<WalkTile, ModuleAllocator<WalkTile>> path_;
};
