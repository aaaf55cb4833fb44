/*
 * Loads scenes and answers path, coordinate and picking questions about the world's current map.
 * loadScene only parks the scene and the hero's tile; installScene later gives them a map id and
 * enters the map, so the load has to come first. Screen conversions rest on getViewRect, which
 * centres the window on the camera point. Paths and the view rectangle are handed out as pointers
 * into members that the next such call overwrites.
 */
#include "host/sim/MapView.h"

#include <cstring>
#include "host/morvek/StandIn.h"
#include "host/sim/SceneView.h"
#include "host/sim/StandInWorld.h"
#include "host/sim/WorldMapReader.h"
#include "morvek/Trace.h"

namespace standin {
namespace {
constexpr const char* kSource = "host\\sim\\MapView";

bool fitsI32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// The tiles that findPath and findNextTile keep out of, by their arguments.
uint32_t avoidMask(bool inArea, bool avoidFlagged) {
    // inArea matters only when flagged tiles are to be avoided; otherwise nothing extra is kept
    // out.
    if (!avoidFlagged) return 0;
    return inArea ? (kTileWater | kTileNoWalk) : kTileFlagged;
}
}  // namespace

bool MapView::loadScene(const char* mapFile, const char* secondFile, const ViewRect& view,
                        IVisualManager* visualManager, bool flag, const void* entryData,
                        LoadingSceneCallback* callback) {
    SceneLoad load;
    load.mapFile = mapFile ? mapFile : "";
    load.secondFile = secondFile ? secondFile : "";
    load.view = view;
    load.visualManager = visualManager;
    load.flag = flag;
    if (entryData) {
        const auto* bytes = static_cast<const uint8_t*>(entryData);
        // entryData has no length of its own: the caller must supply at least 8 bytes, the tile's
        // x and then its y.
        load.entryData.assign(bytes, bytes + 8);
    }
    load.withCallback = callback != nullptr;

    bool fail = failMaps_.count(load.mapFile) != 0;
    // A forced failure is used up by this load even when the map's name already makes it fail.
    if (failNext_ > 0) {
        --failNext_;
        fail = true;
    }
    // The scene's world file, when the client folder has one; a scene without
    // one is a plain.
    std::optional<WorldMap> scene;
    if (!fail && !load.mapFile.empty()) {
        WorldMap map;
        std::string problem;
        switch (WorldMapReader::load(load.mapFile, map, problem)) {
            case WorldMapReader::LoadResult::kLoaded:
                scene = std::move(map);
                break;
            case WorldMapReader::LoadResult::kMissing:
                // A missing file is no error: the load succeeds with no scene, while an unreadable
                // one fails it.
                break;
            case WorldMapReader::LoadResult::kFailed:
                lastError_ = problem;
                qen::trace(("ERROR: world file " + lastError_ + "\n").c_str(), 8, kSource, __LINE__);
                fail = true;
                break;
        }
    }
    const uint32_t steps = steps_ == 0 ? 1 : steps_;
    // A failed load stops reporting halfway: with 10 steps the last report is 50, and with a
    // single step there is none.
    const uint32_t reported = fail ? steps / 2 : steps;
    // Recorded before the progress calls, so a callback sees its own load.
    loads_.push_back(load);
    // Kept as an index because a callback that starts another load can make the list reallocate,
    // which would leave a reference dangling.
    const size_t index = loads_.size() - 1;
    if (callback) {
        for (uint32_t i = 1; i <= reported; ++i) callback->onProgress(i * 100 / steps, 100);
    }
    loads_[index].succeeded = !fail;
    // A failed load leaves the scene and tile parked by an earlier one in place.
    if (!fail) {
        loaded_ = load.mapFile;
        // Also assigned when empty, so a scene parked earlier cannot be installed under this
        // load's map.
        pendingScene_ = std::move(scene);
        pendingTile_ = MapTile{};
        if (load.entryData.size() == 8) {
            std::memcpy(&pendingTile_.x, load.entryData.data(), 4);
            std::memcpy(&pendingTile_.y, load.entryData.data() + 4, 4);
        }
    }
    return !fail;
}

// Uses up what the last load parked, so a second call without a new load enters with the default
// tile. The scene must be stored under the map id before the tile is tested against that map.
void MapView::installScene(uint32_t mapId) {
    if (!world_) return;
    if (pendingScene_) world_->setMap(mapId, std::move(*pendingScene_));
    pendingScene_.reset();
    MapTile at = pendingTile_;
    pendingTile_ = MapTile{};
    const WorldMap* m = world_->map(mapId);
    // A blocked entry tile is replaced by the default one.
    if (m && m->blocked(at.x, at.y)) at = MapTile{};
    world_->enterMap(mapId, at);
}

int32_t MapView::getTileDistance(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    // The leading colons pick the free function; without them the method would call itself.
    return ::getTileDistance(ax, ay, bx, by);
}

// Shared by both path calls. The tiles stay in path_, which the caller does not own and which
// holds only until the next search. On failure the caller's outputs are left as they were.
bool MapView::search(const MapTile& from, const MapTile& to, uint32_t avoid, const MapTile** tiles, int32_t* count,
                     int32_t limit) {
    // Counted before any check, so requests that fail are included.
    ++pathRequests_;
    const WorldMap* map = world_ ? world_->currentMap() : nullptr;
    if (!map || !tiles || !count) return false;
    if (!finder_.find(*map, from, to, avoid, path_)) return false;
    // A path over the limit counts as not found; it is not cut short.
    if (static_cast<int64_t>(path_.size()) > limit) {
        path_.clear();
        return false;
    }
    *tiles = path_.data();
    *count = static_cast<int32_t>(path_.size());
    return true;
}

bool MapView::findPath(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, const MapTile** tiles, int32_t* count,
                       bool inArea, bool avoidFlagged) {
    return search({fromX, fromY}, {toX, toY}, avoidMask(inArea, avoidFlagged), tiles, count, INT32_MAX);
}

bool MapView::findNextTile(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, const MapTile** tiles,
                           int32_t* count, bool avoidFlagged) {
    return search({fromX, fromY}, {toX, toY}, avoidMask(false, avoidFlagged), tiles, count, kMaxNextTiles);
}

bool MapView::isTileBlocked(int32_t x, int32_t y) {
    const WorldMap* map = world_ ? world_->currentMap() : nullptr;
    // Without a current map every tile counts as blocked.
    return !map || map->blocked(x, y);
}

const STileHandle* MapView::getTileHandles(int32_t x, int32_t y) {
    const WorldMap* map = world_ ? world_->currentMap() : nullptr;
    return map ? map->handle(x, y) : nullptr;
}

bool MapView::tileToWorld(int32_t originX, int32_t originY, int32_t x, int32_t y, MapPoint& world) {
    // The half tile added gives the tile's centre, not its corner. The sums are made in 64 bits so
    // that a result out of range is refused instead of wrapping.
    const int64_t wx = int64_t{originX} + int64_t{x} * kTileWorldSize + kTileWorldSize / 2;
    const int64_t wy = int64_t{originY} + int64_t{y} * kTileWorldSize + kTileWorldSize / 2;
    if (!fitsI32(wx) || !fitsI32(wy)) return false;
    world = MapPoint{static_cast<int32_t>(wx), static_cast<int32_t>(wy)};
    return true;
}

bool MapView::mapTileToWorld(int32_t x, int32_t y, MapPoint& world) {
    if (!world_ || !world_->currentMap()) return false;
    const MapPoint o = world_->origin();
    return tileToWorld(o.x, o.y, x, y, world);
}

bool MapView::worldToTile(const MapPoint& world, MapTile& tile) {
    if (!world_ || !world_->currentMap()) return false;
    tile = world_->worldToTile(world);
    return true;
}

void MapView::windowSize(int32_t& w, int32_t& h) {
    // This size stands when there is no render object; the cap below keeps each side within 65535.
    uint32_t width = 1024, height = 768;
    if (render_) render_->getWindowSize(&width, &height);
    w = static_cast<int32_t>(width > 65535 ? 65535 : width);
    h = static_cast<int32_t>(height > 65535 ? 65535 : height);
}

// An explicitly set camera wins, then the hero's position, then the map's start tile; with none of
// these there is no view.
bool MapView::camera(MapPoint& centre) {
    if (camera_) {
        centre = *camera_;
        return true;
    }
    if (!world_) return false;
    if (StandInEntity* hero = world_->entities().hero()) {
        centre = hero->worldPosition();
        return true;
    }
    if (const WorldMap* map = world_->currentMap()) {
        centre = world_->tileToWorld(map->start());
        return true;
    }
    return false;
}

const int32_t* MapView::getViewRect() {
    MapPoint c;
    if (!camera(c)) return nullptr;
    int32_t w = 0, h = 0;
    windowSize(w, h);
    // Left, top, right, bottom: a centre of 1000, 1000 in a 1024 by 768 window gives 488, 616,
    // 1512, 1384.
    viewRect_[0] = c.x - w / 2;
    viewRect_[1] = c.y - h / 2;
    viewRect_[2] = viewRect_[0] + w;
    viewRect_[3] = viewRect_[1] + h;
    return viewRect_;
}

bool MapView::worldToScreen(const MapPoint& world, MapPoint& screen) {
    const int32_t* rect = getViewRect();
    if (!rect) return false;
    // With that rectangle the world point 1000, 1000 lands on 512, 384, the middle of the window.
    const int64_t x = int64_t{world.x} - rect[0], y = int64_t{world.y} - rect[1];
    if (!fitsI32(x) || !fitsI32(y)) return false;
    screen = MapPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)};
    return true;
}

bool MapView::screenToScene(const MapPoint& screen, MapPoint& scene) {
    const int32_t* rect = getViewRect();
    if (!rect) return false;
    const int64_t x = int64_t{screen.x} + rect[0], y = int64_t{screen.y} + rect[1];
    if (!fitsI32(x) || !fitsI32(y)) return false;
    scene = MapPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)};
    return true;
}

bool MapView::tileToScreen(int32_t x, int32_t y, MapPoint& screen) {
    MapPoint world;
    return mapTileToWorld(x, y, world) && worldToScreen(world, screen);
}

bool MapView::screenToTile(const MapPoint& screen, MapTile& tile) {
    MapPoint world;
    return screenToScene(screen, world) && worldToTile(world, tile);
}

// Notes ids and list positions instead of view pointers, so resolve can find out later that an
// item is gone.
void MapView::snapshot(std::vector<SceneItem>& out) {
    out.clear();
    if (!world_) return;
    for (const auto& e : world_->entities().all()) out.push_back(SceneItem{e->getUID(), 0, false});
    const size_t loose = world_->entities().looseViews().size();
    for (size_t i = 0; i < loose; ++i) out.push_back(SceneItem{0, i, true});
}

EntityView* MapView::resolve(const SceneItem& item) {
    if (!world_) return nullptr;
    if (item.isLoose) {
        const auto& loose = world_->entities().looseViews();
        return item.loose < loose.size() ? loose[item.loose].get() : nullptr;
    }
    StandInEntity* e = world_->entities().find(item.uid);
    return e ? e->getView() : nullptr;
}

// Starts the walk that nextEntity continues. The list and cursor are shared, so a second walk
// begun meanwhile ends the first.
EntityView* MapView::firstEntity() {
    snapshot(items_);
    cursor_ = 0;
    return nextEntity();
}

EntityView* MapView::nextEntity() {
    // Entities that left the scene meanwhile are passed over.
    while (cursor_ < items_.size()) {
        if (EntityView* v = resolve(items_[cursor_++])) return v;
    }
    return nullptr;
}

// On entry count is the room in views, on return the number written.
bool MapView::pickViews(const MapPoint& screen, EntityView** views, int32_t* count, EntityView* heroView) {
    if (!views || !count || *count <= 0) {
        if (count) *count = 0;
        return false;
    }
    // A list of its own, so picking does not disturb a walk through firstEntity and nextEntity.
    snapshot(pickItems_);
    picked_.clear();
    bool heroHit = false;
    for (const SceneItem& item : pickItems_) {
        EntityView* v = resolve(item);
        if (!v) continue;
        MapPoint world, at;
        v->getPosition(world);
        if (!worldToScreen(world, at)) continue;
        ViewRect r;
        v->getRect(r);
        // The view's rectangle is relative to its position, and the right and bottom edges are
        // outside: at 100 with left -16 and right 16, pixels 84 to 115 hit.
        const int64_t left = int64_t{at.x} + r.left, right = int64_t{at.x} + r.right;
        const int64_t top = int64_t{at.y} + r.top, bottom = int64_t{at.y} + r.bottom;
        if (screen.x < left || screen.x >= right || screen.y < top || screen.y >= bottom) continue;
        if (v == heroView)
            heroHit = true;
        else
            picked_.push_back(v);
    }
    // The hero goes last, so whatever else lies under the point comes first; when the others fill
    // the caller's array, the hero is left out.
    if (heroHit) picked_.push_back(heroView);
    const int32_t n = picked_.size() < static_cast<size_t>(*count) ? static_cast<int32_t>(picked_.size()) : *count;
    for (int32_t i = 0; i < n; ++i) views[i] = picked_[static_cast<size_t>(i)];
    *count = n;
    return n > 0;
}

IMiniMap* MapView::getMiniMap() {
    const WorldMap* map = world_ ? world_->currentMap() : nullptr;
    if (!miniMapPresent_ || !map) return nullptr;
    const MapPoint o = world_->origin();
    const int64_t right = int64_t{o.x} + int64_t{map->width()} * kTileWorldSize;
    const int64_t bottom = int64_t{o.y} + int64_t{map->height()} * kTileWorldSize;
    // Set anew at each request, so the mini map follows the current map; an edge beyond the 32-bit
    // range is held at its maximum.
    miniMap_.cover(o.x, o.y, fitsI32(right) ? static_cast<int32_t>(right) : INT32_MAX,
                   fitsI32(bottom) ? static_cast<int32_t>(bottom) : INT32_MAX);
    return &miniMap_;
}

}  // namespace standin
