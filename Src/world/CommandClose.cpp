// Walks the hero, or the vehicle it drives, towards a goal one step per execute() call. Each step
// runs checkWalker, which ends the walk, waits or lets it go on; then a path is found and
// sendBatch orders its first tiles. goal_ stays as ordered and decides arrival, while target_ is
// the tile paths lead to and may be moved by findPath when the goal is blocked. The hero's path is
// cached in path_ across steps, and waiting_ holds back new orders while the walker still moves.
#define CTRL_SOURCE "..\\Src\\CommandClose"
#include "CommandClose.h"

#include "FailurePolicy.h"
#include "HostServices.h"
#include "Log.h"
#include "NPCTurningManager.h"
#include "TileSpiral.h"
#include "client/IVisualManager.h"
#include "morvek/Timer.h"

namespace {
// Area kinds in which a path may also lead through figures.
constexpr uint32_t kAreaKinds[] = {1, 2, 20};

// Works without a map too, so checkWalker can run before its callers have tested the map for null.
int32_t distance(IMapView* map, const WalkTile& a, const WalkTile& b) {
    return map ? map->getTileDistance(a.x, a.y, b.x, b.y) : getTileDistance(a, b);
}

// Widened to 64 bits because the gap of two 32-bit values can overflow: 2147483647 and -1 are
// 2147483648 apart.
int64_t axisGap(int32_t a, int32_t b) { return a > b ? int64_t{a} - b : int64_t{b} - a; }

// Accepts null, since execute() calls it before it tests the hero.
void dropTurning(IEntity* e) {
    if (!e) return;
    if (NPCTurningManager* t = NPCTurningManager::getInstancePtr()) t->remove(e->getUID());
}

WalkTile tileOf(IEntity* e) {
    WalkTile t;
    e->getTile(t.x, t.y);
    return t;
}

// A tile for which the map gives no handle counts as unusable. The map must not be null.
bool usable(IMapView* map, const WalkTile& t) {
    const STileHandle* handle = map->getTileHandles(t.x, t.y);
    return handle && (handle->flags & CommandClose::kAvoidFlags) == 0;
}

// The hero's team asks the player for a position: a walk order is that answer.
bool handToTeamSelection(const WalkTile& goal) {
    ITeamClient* team = host::teamClient();
    ITeamSelection* selection = team ? team->getSelection() : nullptr;
    if (!selection || !selection->isActive() || selection->getMode() != 2) return false;
    selection->select(0, goal.x, goal.y);
    return true;
}
}  // namespace

CommandClose::CommandClose(int32_t x, int32_t y, int32_t closeDistance, int32_t maxPathLength)
    : target_{x, y}, goal_{x, y}, closeDistance_(closeDistance), maxPathLength_(maxPathLength) {
    dropTurning(host::hero());
}

// The command must come from new, and nothing may touch it after this call.
void CommandClose::release() { delete this; }

// Clears the cached path as well, because its length also decides in checkWalker whether a walk
// may resume early. The batch count starts again from zero.
void CommandClose::reset(int32_t x, int32_t y, int32_t closeDistance) {
    target_ = goal_ = WalkTile{x, y};
    closeDistance_ = closeDistance;
    batches_ = 0;
    waiting_ = false;
    lastSent_ = WalkTile{};
    path_.clear();
}

// Setting waiting_ sends the following steps through the waiting branch of checkWalker until the
// walker stops.
bool CommandClose::ignoreRepeatedClick(IEntity* walker) {
    WalkTile end;
    if (EntityView* view = walker->getView()) view->command(kViewCommandMoveEnd, reinterpret_cast<intptr_t>(&end), 0);
    if (axisGap(end.x, target_.x) > 2 || axisGap(end.y, target_.y) > 2) return false;
    CTRL_LOG(kLogInfo, CTRL_W("点击频繁忽略") << qen::getTickMs());
    waiting_ = true;
    return true;
}

// Goes backwards and stops at the first tile outside the close distance. With close distance 2 and
// tiles 5, 4, 3, 2, 1, 0 away from the goal, it answers 4, so the walk ends 2 away. A non-empty
// path keeps at least one tile, which sendBatch relies on.
int32_t CommandClose::trim(IMapView* map, const WalkTile* tiles, int32_t count) const {
    for (int32_t i = count - 1; i >= 0; --i) {
        if (distance(map, tiles[i], goal_) > closeDistance_) break;
        count = i + 1;
    }
    return count;
}

CommandClose::Step CommandClose::checkWalker(IMapView* map, ICreature* walker, bool resumesLongWalk, WalkTile& at) {
    at = tileOf(walker);
    if (at == WalkTile{}) return Step::Finished;
    if (batches_ > kLastBatch) return Step::Finished;
    // Measured to goal_, not target_, so a target moved by findPath does not change what counts as
    // arrived.
    if (distance(map, at, goal_) <= closeDistance_) return Step::Finished;
    // A long walk: the next batch goes out before the hero stops.
    if (resumesLongWalk && path_.size() > static_cast<size_t>(kBatch) && distance(map, at, lastSent_) <= closeDistance_)
        waiting_ = false;
    // The step that sees the walker stopped still answers Wait; the next one may send.
    if (waiting_) {
        waiting_ = walker->isMoving();
        return Step::Wait;
    }
    if (walker->isMoving() && ignoreRepeatedClick(walker)) return Step::Wait;
    // Ends the walk on a substitute target that lies outside the close distance of the goal, where
    // no further path is needed.
    if (at == target_) return Step::Finished;
    return Step::Walk;
}

template <typename Send>
bool CommandClose::sendBatch(IMapView* map, ICreature* walker, const WalkTile* tiles, int32_t count, int32_t batch,
                             Send&& send) {
    // An empty answer has no last tile to send: the walk is over.
    if (!tiles || count <= 0) return true;
    count = trim(map, tiles, count);
    // For 50 tiles and a batch of 32, m is 32 and lastSent_ is tiles[31], the tile checkWalker
    // watches to resume a long walk.
    const int32_t m = count < batch ? count : batch;
    lastSent_ = tiles[m - 1];
    // A refused order ends the walk and is not counted as a batch.
    if (!send(tiles, m)) return true;
    ++batches_;
    waiting_ = walker->isMoving();
    return false;
}

bool CommandClose::execute() {
    IPerson* hero = host::hero();
    dropTurning(hero);
    if (!hero) {
        CTRL_LOG(kLogError, CTRL_W("角色还没有创建，自动寻路失败！！"));
        return true;
    }
    // Tested on every step before any movement, so a walk already under way also ends here once
    // such a selection becomes active.
    if (handToTeamSelection(goal_)) return true;
    if (hero->getMoveMode() == kMoveModeVehicle) return vehicleStep(hero);

    IMapView* map = host::mapView();
    WalkTile at;
    // Finished becomes true and Wait becomes false, the answers CommandMgr expects.
    if (const Step step = checkWalker(map, hero, true, at); step != Step::Walk) return step == Step::Finished;

    const WalkTile* tiles = nullptr;
    int32_t count = 0;
    if (!findPath(at.x, at.y, target_.x, target_.y, &tiles, &count)) return true;
    // Compares the whole path from the hero's tile, before trimming; a path of exactly
    // maxPathLength_ is still walked.
    if (count > maxPathLength_) return true;
    return sendBatch(map, hero, tiles, count, kBatch, [&](const WalkTile* batch, int32_t m) {
        const MovePathParam param{goal_.x, goal_.y, m, batch};
        return hero->sendAction(kWalkAction, 0, &param, sizeof(param));
    });
}

bool CommandClose::vehicleStep(IPerson* hero) {
    IEntityPart* riding = hero->getPart(kEntityPartRiding);
    if (!riding || !riding->canMoveVehicle()) return true;
    ICreature* vehicle = riding->getVehicle();
    IEntityPart* vehiclePart = vehicle ? vehicle->getPart(kEntityPartVehicle) : nullptr;
    if (!vehiclePart) return true;
    dropTurning(vehicle);

    IMapView* map = host::mapView();
    WalkTile at;
    // Passes false for resumesLongWalk because a vehicle's path comes straight from the map on
    // each step and is never put in path_.
    if (const Step step = checkWalker(map, vehicle, false, at); step != Step::Walk) return step == Step::Finished;
    if (!map) return true;

    const WalkTile* tiles = nullptr;
    int32_t count = 0;
    const bool avoidFlagged = !vehiclePart->hasFlag(kVehicleCrossesFlagged);
    if (!map->findNextTile(at.x, at.y, target_.x, target_.y, &tiles, &count, avoidFlagged)) return true;
    return sendBatch(map, vehicle, tiles, count, kVehicleBatch, [&](const WalkTile* batch, int32_t m) {
        CTRL_LOG(kLogInfo, CTRL_W("移动=>>") << qen::getTickMs());
        return riding->moveVehicle(goal_.x, goal_.y, batch, m);
    });
}

bool CommandClose::findPath(int32_t fromX, int32_t fromY, int32_t /*toX*/, int32_t /*toY*/, const WalkTile** tiles,
                            int32_t* count) {
    IMapView* map = host::mapView();
    if (!map || !tiles || !count) return false;
    const WalkTile from{fromX, fromY};
    // Reuse the cached path while the hero stands on it and it still leads to the target.
    if (!path_.empty() && path_.back() == target_) {
        // Stops before the last tile so that path_[i + 1] exists. With 50 cached tiles and the
        // hero on index 31, the answer is the 19 tiles from there on.
        for (size_t i = 0; i + 1 < path_.size(); ++i) {
            if (!(path_[i] == from)) continue;
            if (usable(map, path_[i + 1])) {
                *tiles = path_.data() + i;
                *count = static_cast<int32_t>(path_.size() - i);
                return true;
            }
            // The next tile has become flagged: a short way to the first usable
            // tile after it; the cached path stays as it was.
            for (size_t j = i + 2; j < path_.size(); ++j) {
                if (!usable(map, path_[j])) continue;
                const MapTile* detour = nullptr;
                int32_t n = 0;
                // The detour's tiles belong to the host, not to path_, so the hero can rejoin the
                // cached path on a later step.
                if (map->findNextTile(fromX, fromY, path_[j].x, path_[j].y, &detour, &n, true)) {
                    *tiles = detour;
                    *count = n;
                    return true;
                }
            }
            // No later tile can be reached, so the answer is no path, and execute() ends the walk.
            return false;
        }
    }

    WalkTile chosen = target_;
    const bool straight = walkStraight(chosen, fromX, fromY);
    // A negative close distance takes the straight-line tile however far it is from the target.
    // Otherwise a tile more than 4 away is given up for one that TileSpiral finds around the
    // target.
    if (closeDistance_ < 0) {
        if (!straight) return false;
    } else if (!straight || distance(map, chosen, target_) > 4) {
        int32_t x = 0, y = 0;
        if (!TileSpiral::findEmptyTile(map, target_.x, target_.y, x, y)) return false;
        chosen = WalkTile{x, y};
    }
    // Stored before the search so that the cached path's last tile matches target_ on the next
    // step; goal_ is left alone.
    target_ = chosen;
    if (!findPathDirect(from, target_) && !findPathInArea(from, target_)) return false;
    if (path_.empty()) return false;
    *tiles = path_.data();
    *count = static_cast<int32_t>(path_.size());
    return true;
}

// From (10, 10) towards (7, 9) it tests (10, 10), (9, 9) and (8, 9), moving both axes at once
// until one lines up. The tile is written only on success.
bool CommandClose::walkStraight(WalkTile& tile, int32_t fromX, int32_t fromY) {
    IMapView* map = host::mapView();
    if (!map) return false;
    WalkTile t = tile;
    while (!(t.x == fromX && t.y == fromY)) {
        if (!map->isTileBlocked(t.x, t.y)) {
            tile = t;
            return true;
        }
        if (t.x != fromX) t.x += t.x < fromX ? 1 : -1;
        if (t.y != fromY) t.y += t.y < fromY ? 1 : -1;
    }
    return false;
}

namespace {
// The host's path into the cached path, when it ends on `to`. The host's
// count is checked before its tiles are read.
bool takeHostPath(std::vector<WalkTile, ModuleAllocator<WalkTile>>& path, IMapView* map, const WalkTile& from,
                  const WalkTile& to, bool inArea) {
    // Emptied first, so a failed search leaves no old path for findPath to reuse.
    path.clear();
    const MapTile* raw = nullptr;
    int32_t n = 0;
    if (!map->findPath(from.x, from.y, to.x, to.y, &raw, &n, inArea, true)) return false;
    if (!raw || n <= 0 || n > 65536) return false;
    // A path that stops short of the wanted tile is refused, as findPath recognises its cache by
    // the last tile.
    if (!(raw[n - 1] == to)) return false;
    try {
        path.assign(raw, raw + n);
    } catch (...) {
        // Without room for the path there is no path: the walk ends.
        CTRL_LOG_CAUGHT("CommandClose: keep the path");
        path.clear();
        return false;
    }
    return true;
}
}  // namespace

bool CommandClose::findPathDirect(const WalkTile& from, const WalkTile& to) {
    IMapView* map = host::mapView();
    if (!map) {
        path_.clear();
        return false;
    }
    return takeHostPath(path_, map, from, to, false);
}

// Tried after findPathDirect fails, and only when the current area is one of kAreaKinds.
bool CommandClose::findPathInArea(const WalkTile& from, const WalkTile& to) {
    IAreaClient* areas = host::areaClient();
    IMapView* map = host::mapView();
    if (!areas || !map) return false;
    uint32_t area = 0;
    areas->getCurrentArea(&area);
    bool known = false;
    for (uint32_t kind : kAreaKinds) known = known || kind == area;
    if (!known) return false;
    return takeHostPath(path_, map, from, to, true);
}
