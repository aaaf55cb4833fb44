#define CTRL_SOURCE "..\\Src\\CommandClose"
#include "CommandClose.h"

#include "HostServices.h"
#include "Log.h"
#include "NPCTurningManager.h"

namespace {
IPerson* gStandInHero = nullptr;
IMapView* gStandInMap = nullptr;
bool gStandInsSet = false;

IPerson* hero() { return gStandInsSet ? gStandInHero : host::hero(); }

IMapView* mapView() { return gStandInsSet ? gStandInMap : host::mapView(); }

int32_t distance(IMapView* map, const WalkTile& a, const WalkTile& b) {
    if (map) return map->getTileDistance(a.x, a.y, b.x, b.y);
    const int32_t dx = a.x > b.x ? a.x - b.x : b.x - a.x;
    const int32_t dy = a.y > b.y ? a.y - b.y : b.y - a.y;
    return dx > dy ? dx : dy;
}

void dropTurning(IEntity* e) {
    if (!e) return;
    if (NPCTurningManager* t = NPCTurningManager::getInstancePtr()) t->remove(e->getUID());
}

constexpr int32_t kEmptyTileRadius = 8;
}  // namespace

void CommandClose::setStandIns(IPerson* heroEntity, IMapView* map) {
    gStandInHero = heroEntity;
    gStandInMap = map;
    gStandInsSet = heroEntity || map;
}

CommandClose::CommandClose(int32_t x, int32_t y, int32_t closeDistance, int32_t maxPathLength)
    : target_{x, y}, goal_{x, y}, closeDistance_(closeDistance), maxPathLength_(maxPathLength) {
    dropTurning(hero());
}

void CommandClose::release() { delete this; }

void CommandClose::reset(int32_t x, int32_t y, int32_t closeDistance) {
    target_ = goal_ = WalkTile{x, y};
    closeDistance_ = closeDistance;
    batches_ = 0;
    waiting_ = false;
    lastSent_ = WalkTile{};
    path_.clear();
}

bool CommandClose::execute() {
    IPerson* h = hero();
    dropTurning(h);
    if (!h) {
        CTRL_LOG(kLogError, CTRL_W("角色还没有创建，自动寻路失败！！"));
        return true;
    }
    IMapView* map = mapView();
    WalkTile at;
    h->getTile(at.x, at.y);
    if (at == WalkTile{}) return true;
    if (batches_ > 256) return true;
    if (distance(map, at, goal_) <= closeDistance_) return true;
    if (path_.size() > static_cast<size_t>(kBatch) && distance(map, at, lastSent_) <= closeDistance_) waiting_ = false;
    if (waiting_) {
        waiting_ = h->isMoving();
        return false;
    }
    if (at == target_) return true;

    const WalkTile* tiles = nullptr;
    int32_t count = 0;
    if (!findPath(at.x, at.y, target_.x, target_.y, &tiles, &count) || !tiles || count <= 0) return true;
    if (count > maxPathLength_) return true;
    if (closeDistance_ >= 0) {
        for (int32_t i = count - 1; i >= 0; --i) {
            if (distance(map, tiles[i], goal_) > closeDistance_) break;
            count = i + 1;
        }
    }
    const int32_t m = count < kBatch ? count : kBatch;
    lastSent_ = tiles[m - 1];
    MovePathParam param{goal_.x, goal_.y, m, tiles};
    if (!h->sendAction(kWalkAction, 0, &param, sizeof(param))) return true;
    ++batches_;
    waiting_ = h->isMoving();
    return false;
}

bool CommandClose::findPath(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, const WalkTile** tiles,
                            int32_t* count) {
    (void)toX;
    (void)toY;
    const WalkTile from{fromX, fromY};
    // Reuse the cached path while the hero stands on it and it still leads to the target.
    if (!path_.empty() && path_.back() == target_) {
        for (size_t i = 0; i + 1 < path_.size(); ++i) {
            if (path_[i] == from) {
                *tiles = path_.data() + i;
                *count = static_cast<int32_t>(path_.size() - i);
                return true;
            }
        }
    }
    WalkTile chosen = target_;
    const bool straight = walkStraight(chosen, fromX, fromY);
    if (closeDistance_ < 0) {
        if (!straight) return false;
    } else if (!straight || distance(mapView(), chosen, target_) > 4) {
        if (!findEmptyTile(target_, chosen)) return false;
    }
    target_ = chosen;
    if (!findPathDirect(from, target_) && !findPathInArea(from, target_)) return false;
    if (path_.empty()) return false;
    *tiles = path_.data();
    *count = static_cast<int32_t>(path_.size());
    return true;
}

bool CommandClose::walkStraight(WalkTile& tile, int32_t fromX, int32_t fromY) {
    IMapView* map = mapView();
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

bool CommandClose::findPathDirect(const WalkTile& from, const WalkTile& to) {
    path_.clear();
    IMapView* map = mapView();
    if (!map) return false;
    const MapTile* raw = nullptr;
    int32_t n = 0;
    if (!map->findPath(from.x, from.y, to.x, to.y, &raw, &n, false, true)) return false;
    // The host's count is checked before its tiles are read.
    if (!raw || n <= 0 || n > 65536) return false;
    if (!(raw[n - 1] == to)) return false;
    path_.assign(raw, raw + n);
    return true;
}

bool CommandClose::findPathInArea(const WalkTile& /*from*/, const WalkTile& /*to*/) {
    // The area client is not reachable yet: only the direct search is tried.
    return false;
}

bool CommandClose::findEmptyTile(const WalkTile& around, WalkTile& out) {
    IMapView* map = mapView();
    if (!map) return false;
    for (int32_t r = 1; r <= kEmptyTileRadius; ++r) {
        for (int32_t dy = -r; dy <= r; ++dy) {
            for (int32_t dx = -r; dx <= r; ++dx) {
                if (dx != -r && dx != r && dy != -r && dy != r) continue;
                const WalkTile t{around.x + dx, around.y + dy};
                if (!map->isTileBlocked(t.x, t.y)) {
                    out = t;
                    return true;
                }
            }
        }
    }
    return false;
}
