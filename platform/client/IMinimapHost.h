// What the minimap asks of the host: the minimap picture's object, the scene
// view, the entity views around it, the hero's place, and the hero's named area.
#pragma once
#include <cstdint>

// The host's minimap picture.
class IMiniMap {
public:
    // left, top, right, bottom of the world that the picture covers.
    virtual const int32_t* getWorldRect() = 0;
    virtual bool isActive() = 0;
    virtual void setFullRelease(bool release) = 0;

protected:
    ~IMiniMap() = default;
};

// One entity view of the scene, as the minimap sees it.
struct MinimapEntityView {
    bool hasOwner = false;  // the view belongs to an entity
    bool isHero = false;    // the view is the hero's
    uint64_t uid = 0;       // the owner's id
    int32_t x = 0, y = 0;   // world position
    float alpha = 1.0f;     // colour alpha (property 39)
};

struct MinimapPoint {
    int32_t x = 0;
    int32_t y = 0;
};

class IMinimapHost {
public:
    // Null when there is no minimap.
    virtual IMiniMap* getMiniMap() { return nullptr; }
    // left, top, right, bottom of the scene view in world units (null: none).
    virtual const int32_t* getViewRect() { return nullptr; }
    // The scene's entity views: index 0.. until false.
    virtual bool entityView(uint32_t /*index*/, MinimapEntityView* /*out*/) { return false; }
    // The hero's tile; false when there is no hero.
    virtual bool heroTile(MinimapPoint* /*tile*/) { return false; }
    virtual MinimapPoint mapTileToWorld(const MinimapPoint& tile) { return tile; }
    virtual MinimapPoint worldToTile(const MinimapPoint& world) { return world; }
    // The hero's current area: writes its id, returns its name (null or "": none).
    virtual const char* getCurrentArea(uint32_t* /*areaId*/) { return nullptr; }

protected:
    ~IMinimapHost() = default;
};
