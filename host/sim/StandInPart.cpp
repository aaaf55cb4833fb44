/*
 * Answers an entity part's questions from values set beforehand, and records condition queries and
 * vehicle moves. The vehicle is kept as an id and looked up in the owner's world on each use, so
 * the part holds no pointer to it. The setters return the part so that calls can be chained.
 */
#include "host/sim/StandInPart.h"

#include "host/sim/StandInEntity.h"
#include "host/sim/StandInWorld.h"

namespace standin {

int32_t StandInPart::friendTest(IEntity* other) {
    if (!other) return 1;
    auto it = friendCodes_.find(other->getUID());
    return it == friendCodes_.end() ? 1 : it->second;
}

uint8_t StandInPart::conditionTest(int32_t value) {
    conditionQueries_.push_back(value);
    auto it = conditions_.find(value);
    return it == conditions_.end() ? 0 : it->second;
}

ICreature* StandInPart::getVehicle() {
    if (vehicleUid_ == 0 || !owner_ || !owner_->world()) return nullptr;
    return owner_->world()->entities().find(vehicleUid_);
}

bool StandInPart::moveVehicle(int32_t goalX, int32_t goalY, const MapTile* path, int32_t count) {
    VehicleMove move{goalX, goalY, {}, false};
    // The path is copied because the caller's array need not outlive the call; a null path or a
    // count outside 1 to kMaxWalkTiles is recorded with an empty path.
    if (path && count > 0 && count <= StandInEntity::kMaxWalkTiles) move.path.assign(path, path + count);
    StandInEntity* vehicle =
        vehicleUid_ != 0 && owner_ && owner_->world() ? owner_->world()->entities().find(vehicleUid_) : nullptr;
    move.accepted = vehicle && vehicle->walk(path, count);
    // Refused moves are recorded too, with accepted false.
    vehicleMoves_.push_back(std::move(move));
    return vehicleMoves_.back().accepted;
}

StandInPart& StandInPart::setHostile(uint64_t uid, bool hostile) {
    // Hostility is code 0 in the same table as the reason codes, so lifting it erases the entry:
    // after setFriendCode(7, 3), setHostile(7, false) makes the answer 1, not 3.
    if (hostile)
        friendCodes_[uid] = 0;
    else
        friendCodes_.erase(uid);
    return *this;
}

StandInPart& StandInPart::setFriendCode(uint64_t uid, int32_t code) {
    friendCodes_[uid] = code;
    return *this;
}

StandInPart& StandInPart::setConditionAnswer(int32_t value, uint8_t answer) {
    conditions_[value] = answer;
    return *this;
}

StandInPart& StandInPart::setCanMoveVehicle(bool can) {
    canMoveVehicle_ = can;
    return *this;
}

StandInPart& StandInPart::setCanUseVehicle(bool can) {
    canUseVehicle_ = can;
    return *this;
}

StandInPart& StandInPart::setVehicle(uint64_t uid) {
    vehicleUid_ = uid;
    return *this;
}

StandInPart& StandInPart::setMountUid(uint64_t uid) {
    mountUid_ = uid;
    return *this;
}

StandInPart& StandInPart::setFlags(uint32_t flags) {
    flags_ = flags;
    return *this;
}

}  // namespace standin
