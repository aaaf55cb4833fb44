// The minimap's host queries, answered from the one stand-in world through the
// host's own map view, entity client and area client: the minimap picture,
// the scene view, the scene's entity views (owner, world point, colour alpha),
// the hero's tile, the current map's conversions and the hero's area.
#pragma once
#include <cstdint>
#include <vector>
#include "client/IMinimapHost.h"

class IMapView;
class IEntityClient;
class IAreaClient;
class EntityView;

namespace standin {

class StandInMinimapHost final : public IMinimapHost {
public:
    StandInMinimapHost(IMapView& mapView, IEntityClient& entities, IAreaClient& areas)
        : mapView_(mapView), entities_(entities), areas_(areas) {}

    IMiniMap* getMiniMap() override;
    const int32_t* getViewRect() override;
    // Index 0 takes the scene's views anew (IMapView::firstEntity onwards); an
    // entity that left the scene since answers as a view of no entity far away.
    bool entityView(uint32_t index, MinimapEntityView* out) override;
    bool heroTile(MinimapPoint* tile) override;
    // Without a current map both answer (0, 0).
    MinimapPoint mapTileToWorld(const MinimapPoint& tile) override;
    MinimapPoint worldToTile(const MinimapPoint& world) override;
    const char* getCurrentArea(uint32_t* areaId) override;

private:
    IMapView& mapView_;
    IEntityClient& entities_;
    IAreaClient& areas_;
    struct Item {
        uint64_t uid;       // the owner's id (0: a view of no entity)
        EntityView* loose;  // a view of no entity
    };
    std::vector<Item> views_;
};

}  // namespace standin
