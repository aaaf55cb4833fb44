// What the minimap asks of the host: the minimap picture's object, the scene
// view, the entity views around it, the hero's place, and the hero's named area.
#pragma once
#include <cstdint>
#include "client/IMiniMap.h"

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
    virtual IMiniMap* getMiniMap() = 0;
    // left, top, right, bottom of the scene view in world units (null: none).
    virtual const int32_t* getViewRect() = 0;
    // The scene's entity views: index 0.. until false.
    virtual bool entityView(uint32_t index, MinimapEntityView* out) = 0;
    // The hero's tile; false when there is no hero.
    virtual bool heroTile(MinimapPoint* tile) = 0;
    virtual MinimapPoint mapTileToWorld(const MinimapPoint& tile) = 0;
    virtual MinimapPoint worldToTile(const MinimapPoint& world) = 0;
    // The hero's current area: writes its id, returns its name (null or "": none).
    virtual const char* getCurrentArea(uint32_t* areaId) = 0;

protected:
    ~IMinimapHost() = default;
};
