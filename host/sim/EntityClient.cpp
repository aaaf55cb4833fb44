/*
 * Answers the entity and scheme lookups from the shared world and display views, and keeps the map
 * entry calls and map lookups in call order.
 */
#include "host/sim/EntityClient.h"

#include "host/sim/MapView.h"
#include "host/sim/StandInViews.h"

namespace standin {

void EntityClient::takeMapEntryValue(uint32_t value) { calls_.push_back("entry value " + std::to_string(value)); }

void EntityClient::takeMapId(uint32_t mapId) {
    calls_.push_back("map id " + std::to_string(mapId));
    // installScene enters the map itself, so the world must not be entered here as well.
    if (mapView_)
        mapView_->installScene(mapId);
    else
        world_.enterMap(mapId);
}

void EntityClient::takeMapEntryWord(uint32_t word) { calls_.push_back("entry word " + std::to_string(word)); }

IEntity* EntityClient::getEntity(uint32_t uidLow, uint32_t uidHigh) {
    // Widened before the shift, which 32 bits could not hold: high 1 and low 5 give 0x100000005.
    return world_.entities().find(static_cast<uint64_t>(uidHigh) << 32 | uidLow);
}

const SEquipRule* EntityClient::getEquipRule(uint32_t itemId, uint32_t flag) {
    return views().getEquipRule(itemId, flag);
}
const SAppearanceRule* EntityClient::getAppearanceRule(uint32_t itemId, uint32_t sex) {
    return views().getAppearanceRule(itemId, sex);
}

const SMapScheme* EntityClient::getMapScheme(uint32_t mapId) {
    lookups_.push_back(mapId);
    return world_.mapRecord(mapId);
}

}  // namespace standin
