// A part of a stand-in entity (IEntity::getPart). One class for every part:
// the PK part's friend test, the condition part's test, the riding part's
// vehicle and mount, the vehicle part's flags; each answers neutrally for what
// a test did not set.
#pragma once
#include <cstdint>
#include <map>
#include <vector>
#include "client/IEntity.h"

namespace standin {

class StandInEntity;

class StandInPart final : public IEntityPart {
public:
    struct VehicleMove {
        int32_t goalX, goalY;
        std::vector<MapTile> path;
        bool accepted;
    };

    explicit StandInPart(StandInEntity* owner) : owner_(owner) {}

    // 0 for the entities marked hostile; otherwise the reason code set for the
    // entity, else 1.
    int32_t friendTest(IEntity* other) override;
    // The answer set for the value (unset: 0); every value asked is recorded.
    uint8_t conditionTest(int32_t value) override;
    bool canMoveVehicle() override { return canMoveVehicle_; }
    bool canUseVehicle() override { return canUseVehicle_; }
    // The entity of the vehicle id (null: none set, or the world has none).
    ICreature* getVehicle() override;
    uint64_t getMountUid() override { return mountUid_; }
    // The vehicle walks the path as a person walks (StandInEntity::walk); false
    // without a vehicle or when the walk is refused.
    bool moveVehicle(int32_t goalX, int32_t goalY, const MapTile* path, int32_t count) override;
    bool hasFlag(uint32_t flag) override { return (flags_ & flag) != 0; }

    // --- set by tests and by the world
    StandInPart& setHostile(uint64_t uid, bool hostile);
    StandInPart& setFriendCode(uint64_t uid, int32_t code);
    StandInPart& setConditionAnswer(int32_t value, uint8_t answer);
    StandInPart& setCanMoveVehicle(bool can);
    StandInPart& setCanUseVehicle(bool can);
    StandInPart& setVehicle(uint64_t uid);
    StandInPart& setMountUid(uint64_t uid);
    StandInPart& setFlags(uint32_t flags);
    uint64_t vehicleUid() const { return vehicleUid_; }
    uint64_t mountUid() const { return mountUid_; }

    // --- records
    const std::vector<int32_t>& conditionQueries() const { return conditionQueries_; }
    const std::vector<VehicleMove>& vehicleMoves() const { return vehicleMoves_; }

private:
    StandInEntity* owner_;
    std::map<uint64_t, int32_t> friendCodes_;  // 0: hostile
    std::map<int32_t, uint8_t> conditions_;
    std::vector<int32_t> conditionQueries_;
    bool canMoveVehicle_ = false;
    bool canUseVehicle_ = false;
    uint64_t vehicleUid_ = 0;
    uint64_t mountUid_ = 0;
    uint32_t flags_ = 0;
    std::vector<VehicleMove> vehicleMoves_;
};

}  // namespace standin
