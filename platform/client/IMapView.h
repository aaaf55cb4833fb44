// The host's map view: loads map scenes (and, for the world parts, converts
// coordinates, finds paths and picks). Only what the library uses is declared.
#pragma once
#include <cstdint>

class IVisualManager;

// The host loader's progress interface, called during a scene load.
class LoadingSceneCallback {
public:
    virtual void onProgress(uint32_t a, uint32_t b) = 0;

protected:
    ~LoadingSceneCallback() = default;
};

// A rectangle of the window in pixels.
struct ViewRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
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
    // Walk to a goal (CommandClose): tiles are (x, y) pairs of i32.
    virtual int32_t getTileDistance(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        const int32_t dx = ax > bx ? ax - bx : bx - ax;
        const int32_t dy = ay > by ? ay - by : by - ay;
        return dx > dy ? dx : dy;
    }
    // A path from one tile to another; the host keeps the tiles (2 * count i32)
    // until its next path call. False: no path.
    virtual bool findPath(int32_t /*fromX*/, int32_t /*fromY*/, int32_t /*toX*/, int32_t /*toY*/,
                          const int32_t** /*tiles*/, int32_t* /*count*/, bool /*inArea*/, bool /*flag*/) {
        return false;
    }
    virtual bool isTileBlocked(int32_t /*x*/, int32_t /*y*/) { return true; }

protected:
    ~IMapView() = default;
};
