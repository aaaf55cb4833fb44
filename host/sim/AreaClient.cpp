/*
 * Answers from the hero's current area and the texts set by tests, returning C strings the client
 * owns.
 */
#include "host/sim/AreaClient.h"

#include "host/sim/StandInWorld.h"

namespace standin {

const char* AreaClient::getCurrentArea(uint32_t* areaId) {
    const WorldArea* area = world_.heroArea();
    if (areaId) *areaId = area ? area->id : 0;
    // Kept in a member so the returned pointer outlives this call.
    name_ = area ? area->name : "";
    return name_.c_str();
}

const char* AreaClient::getRelationText(int32_t code, int32_t) {
    auto it = texts_.find(code);
    return it == texts_.end() ? nullptr : it->second.c_str();
}

}  // namespace standin
