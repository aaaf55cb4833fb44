// An entity of the stand-in world. One class for every kind (its class object
// tells the kind), so the library's cast to ICreature or IPerson after a class
// test always holds. It walks on the one manual clock: a walk action moves it
// one tile every kStepMs milliseconds along the given tiles.
//
// accept(visitor) tests, in this order, and calls the first that holds:
//   the hero -> visitHero; a box -> visitBox; a mast -> visitMast;
//   a vehicle -> visitTank; the monster kind -> visitMonster;
//   a person -> visitPerson; anything else: no call.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "client/IEntity.h"
#include "client/ISchemeCenter.h"
#include "client/MovePathParam.h"
#include "host/sim/SceneView.h"
#include "host/sim/StandInPart.h"
#include "host/sim/WorldMap.h"

namespace standin {

class StandInWorld;

class StandInEntity : public IPerson {
public:
    // The time of one step of a walk.
    static constexpr uint32_t kStepMs = 200;
    // The most tiles one walk action may hold.
    static constexpr int32_t kMaxWalkTiles = 64;

    struct Action {
        uint32_t action;
        uint32_t arg;
        std::vector<uint8_t> param;  // as given (a walk's pointer included)
        bool accepted;
        // A walk action: its goal and its tiles.
        int32_t goalX = 0, goalY = 0;
        std::vector<MapTile> tiles;
    };

    // world: what the entity stands in (null: none; then it has no map and its
    // world point is its tile's centre with the origin 0, 0).
    StandInEntity(EntityKind kind, uint64_t uid, StandInWorld* world = nullptr);
    virtual ~StandInEntity() = default;
    StandInEntity(const StandInEntity&) = delete;
    StandInEntity& operator=(const StandInEntity&) = delete;

    // --- IEntity
    IEntityClass* getClass() override;
    uint64_t getUID() override { return uid_; }
    // Unset properties answer 0; every read is recorded.
    int32_t GetNumProp(uint32_t prop) override;
    uint64_t getOwnerUid() override { return ownerUid_; }
    EntityView* getView() override { return hasView_ ? &view_ : nullptr; }
    uint8_t getEventSourceType() override { return sourceType_; }
    const SCreatureRecord* getCreatureRecord() override { return hasRecord_ ? &record_ : nullptr; }
    IEntityPart* getPart(uint32_t part) override;
    void getTile(int32_t& x, int32_t& y) override;
    void accept(IItemVisitor* visitor) override;
    bool canOpenBox() override { return kind_ == EntityKind::kBox && canOpen_; }
    const char* getDisplayName() override { return name_.c_str(); }
    bool hasRightClickService() override { return rightClick_; }
    const STankInfo* getTankInfo() override { return kind_ == EntityKind::kTank ? &tank_ : nullptr; }
    // --- ICreature
    bool isMoving() override;
    int32_t getMoveMode() override { return moveMode_; }
    // --- IPerson
    const char* getName() override { return name_.c_str(); }
    // kActionWalk with a MovePathParam of the right length starts a walk (see
    // walk); kActionStop stops it; every other action is accepted. Every call
    // is recorded.
    bool sendAction(uint32_t action, uint32_t arg, const void* param, uint32_t length) override;

    // --- the world's side
    EntityKind kind() const { return kind_; }
    StandInWorld* world() const { return world_; }
    // Where it stands now (the clock moves it); in a vehicle or on a mount, where that stands.
    MapTile tile();
    // Its world point: the tile's centre on the current map, or the point set.
    MapPoint worldPosition();
    // Where the current walk ends; its tile when it does not walk.
    MapTile moveEnd();
    // Walks the tiles from now on: a first tile equal to the entity's own is
    // where the walk starts; each further tile takes kStepMs. Refused (false)
    // without a map, for 1 to kMaxWalkTiles tiles not given, for a tile outside
    // the map or blocked, or when a tile is not next to the one before.
    bool walk(const MapTile* path, int32_t count);
    void stop();

    // --- set by tests and the world (each answers *this)
    StandInEntity& setTile(int32_t x, int32_t y);
    // A fixed world point (the tile stays as set); a walk or setTile drops it.
    StandInEntity& setWorldPosition(int32_t x, int32_t y);
    StandInEntity& setNumProp(uint32_t prop, int32_t value);
    StandInEntity& setOwnerUid(uint64_t uid);
    StandInEntity& setEventSourceType(uint8_t type);
    StandInEntity& setName(const std::string& name);
    StandInEntity& setSerial(uint32_t serial);
    StandInEntity& setMoveMode(int32_t mode);
    StandInEntity& setFacing(int32_t degrees);
    // The entity's own creature record (none until set).
    StandInEntity& setRecord(const SCreatureRecord& record);
    StandInEntity& setCreatureType(int32_t type);
    StandInEntity& setCanOpen(bool can);
    StandInEntity& setRightClickService(bool has);
    StandInEntity& setTankKind(uint8_t kind);
    StandInEntity& setHasView(bool has);
    StandInEntity& setRefuseActions(bool refuse);
    // The part of this index (made on first use; getPart answers it from then on).
    StandInPart& part(uint32_t index);
    StandInPart& pkPart() { return part(kEntityPartPk); }
    void removePart(uint32_t index);
    // The hero flag is the store's (StandInEntities::setHero).
    void markHero(bool hero) { hero_ = hero; }
    bool isHero() const { return hero_; }
    uint32_t serial() const { return serial_; }
    uint32_t dbId();

    // The entity's own scene view.
    SceneView& view() { return view_; }

    // --- records
    const std::vector<uint32_t>& propReads() const { return propReads_; }
    const std::vector<Action>& actions() const { return actions_; }
    void clearRecords() {
        propReads_.clear();
        actions_.clear();
    }

private:
    void settle();
    StandInEntity* carrier();

    EntityKind kind_;
    uint64_t uid_;
    StandInWorld* world_;
    uint64_t ownerUid_ = 0;
    uint8_t sourceType_;
    std::string name_;
    uint32_t serial_ = 0;
    int32_t moveMode_ = kMoveModeWalk;
    std::map<uint32_t, int32_t> props_;
    std::vector<uint32_t> propReads_;
    SceneView view_;
    bool hasView_ = true;
    SCreatureRecord record_{};
    bool hasRecord_ = false;
    bool canOpen_ = true;
    bool rightClick_ = false;
    STankInfo tank_{1};
    bool refuseActions_ = false;
    bool hero_ = false;
    std::map<uint32_t, std::unique_ptr<StandInPart>> parts_;

    MapTile tile_;
    bool fixedPosition_ = false;
    MapPoint position_;
    // The walk under way: from origin_ through steps_, one per kStepMs from walkStart_.
    std::vector<MapTile> steps_;
    MapTile origin_;
    uint32_t walkStart_ = 0;

    std::vector<Action> actions_;
};

}  // namespace standin
