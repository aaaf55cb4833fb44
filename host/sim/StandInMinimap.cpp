/*
 * Answers the minimap's questions by passing them to the map view, the entity client and the area
 * client, and copying most results into the minimap's own structs. Entity views are walked by
 * index: index 0 takes a list that later indexes read, so a walk has to start at 0.
 */
#include "host/sim/StandInMinimap.h"

#include <climits>

#include "client/IAreaClient.h"
#include "client/IEntityClient.h"
#include "client/IMapView.h"
#include "client/IVisualManager.h"
#include "lumetra/Color.h"

namespace standin {

IMiniMap* StandInMinimapHost::getMiniMap() { return mapView_.getMiniMap(); }

const int32_t* StandInMinimapHost::getViewRect() { return mapView_.getViewRect(); }

bool StandInMinimapHost::entityView(uint32_t index, MinimapEntityView* out) {
    if (index == 0) {
        views_.clear();
        for (EntityView* v = mapView_.firstEntity(); v; v = mapView_.nextEntity()) {
            IEntity* owner = v->getEntity();
            // Keeps the owner's id rather than the view pointer, so an entity that leaves between
            // two calls is noticed by the lookup below instead of being reached through an old
            // pointer.
            views_.push_back(owner ? Item{owner->getUID(), nullptr} : Item{0, v});
        }
    }
    // With three views, indexes 0 to 2 answer true and 3 ends the walk; a null out at index 0
    // still renews the list.
    if (!out || index >= views_.size()) return false;
    const Item& item = views_[index];
    IEntity* owner = item.uid ? findEntityByUid(&entities_, item.uid) : nullptr;
    EntityView* v = owner ? owner->getView() : item.loose;
    MinimapEntityView m;
    if (!v) {
        // Gone meanwhile: nowhere near any view centre.
        m.x = m.y = INT32_MIN;
        *out = m;
        return true;
    }
    IPerson* hero = entities_.getHero();
    m.hasOwner = owner != nullptr;
    m.isHero = owner && hero && owner->getUID() == hero->getUID();
    m.uid = owner ? owner->getUID() : 0;
    MapPoint p;
    v->getPosition(p);
    m.x = p.x;
    m.y = p.y;
    qen::Color4 colour{1.0f, 1.0f, 1.0f, 1.0f};
    // The view writes its colour through the pointer; one that leaves it alone gives alpha 1.
    v->command(kViewCommandColour, reinterpret_cast<intptr_t>(&colour), 0);
    m.alpha = colour.a;
    *out = m;
    return true;
}

bool StandInMinimapHost::heroTile(MinimapPoint* tile) {
    IPerson* hero = entities_.getHero();
    if (!hero) return false;
    int32_t x = 0, y = 0;
    hero->getTile(x, y);
    if (tile) *tile = MinimapPoint{x, y};
    return true;
}

MinimapPoint StandInMinimapHost::mapTileToWorld(const MinimapPoint& tile) {
    MapPoint w;
    mapView_.mapTileToWorld(tile.x, tile.y, w);
    return MinimapPoint{w.x, w.y};
}

MinimapPoint StandInMinimapHost::worldToTile(const MinimapPoint& world) {
    MapTile t;
    mapView_.worldToTile(MapPoint{world.x, world.y}, t);
    return MinimapPoint{t.x, t.y};
}

const char* StandInMinimapHost::getCurrentArea(uint32_t* areaId) { return areas_.getCurrentArea(areaId); }

}  // namespace standin
