// The host's map view: loads map scenes and answers for the current one: its
// tiles and paths, its entity views, and conversions between tiles, world
// units and window pixels. Only what the library uses is declared.
#pragma once
#include <cstdint>
#include "client/IMiniMap.h"
#include "client/MapTile.h"
#include "client/ViewRect.h"

class IVisualManager;
class EntityView;

// The host loader's progress interface, called during a scene load.
class LoadingSceneCallback {
public:
    virtual void onProgress(uint32_t a, uint32_t b) = 0;

protected:
    ~LoadingSceneCallback() = default;
};

// The host's record of one tile (IMapView::getTileHandles); its first u32 is
// the tile's flag word.
struct STileHandle {
    uint32_t flags;
};

class IMapView {
public:
    // Loads the scene of a map. mapFile ("Maps\x.mp") and secondFile ("Maps\..."):
    // library paths; view: the window rectangle; flag: the map record's flag;
    // entryData: the 8 bytes of the map-entry message that the host's loader
    // reads; callback: progress reports, or null for none. False: not loaded.
    virtual bool loadScene(const char* mapFile, const char* secondFile, const ViewRect& view,
                           IVisualManager* visualManager, bool flag, const void* entryData,
                           LoadingSceneCallback* callback) = 0;
    // The tile distance of the map (whole tiles).
    virtual int32_t getTileDistance(int32_t ax, int32_t ay, int32_t bx, int32_t by) = 0;
    // A path from one tile to another: *count tiles at *tiles, the first the
    // start, the last the goal. The host keeps the tiles until its next
    // findPath or findNextTile. False: no path (the outputs are then not set).
    virtual bool findPath(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, const MapTile** tiles, int32_t* count,
                          bool inArea, bool avoidFlagged) = 0;
    // The same for a path to a nearby tile (a detour, a vehicle's walk, a test
    // whether a tile can be reached).
    virtual bool findNextTile(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, const MapTile** tiles,
                              int32_t* count, bool avoidFlagged) = 0;
    // True also for a tile outside the map, and when no scene is loaded.
    virtual bool isTileBlocked(int32_t x, int32_t y) = 0;
    // The tile's record; null for a tile outside the map.
    virtual const STileHandle* getTileHandles(int32_t x, int32_t y) = 0;

    // Conversions. World units are those of the views' positions; screen points
    // are window pixels. False when there is nothing to convert against (the
    // output is then left as it was).
    // A tile of a map whose record holds these two origins, to world units.
    virtual bool tileToWorld(int32_t originX, int32_t originY, int32_t x, int32_t y, MapPoint& world) = 0;
    // A tile of the current map to world units, and back.
    virtual bool mapTileToWorld(int32_t x, int32_t y, MapPoint& world) = 0;
    virtual bool worldToTile(const MapPoint& world, MapTile& tile) = 0;
    virtual bool worldToScreen(const MapPoint& world, MapPoint& screen) = 0;
    virtual bool tileToScreen(int32_t x, int32_t y, MapPoint& screen) = 0;
    virtual bool screenToTile(const MapPoint& screen, MapTile& tile) = 0;
    // A window point in the units of the views' rectangles and positions.
    virtual bool screenToScene(const MapPoint& screen, MapPoint& scene) = 0;

    // The scene's entity views one by one; null at the end.
    virtual EntityView* firstEntity() = 0;
    virtual EntityView* nextEntity() = 0;
    // The views whose rectangle holds the window point: at most *count are
    // written to views and *count becomes their number. heroView: the hero's
    // view, listed last when it is among them. False: none.
    virtual bool pickViews(const MapPoint& screen, EntityView** views, int32_t* count, EntityView* heroView) = 0;

    // The minimap picture of the current map; null when there is none.
    virtual IMiniMap* getMiniMap() = 0;
    // left, top, right, bottom of the scene view in world units; null: none.
    virtual const int32_t* getViewRect() = 0;

protected:
    ~IMapView() = default;
};
