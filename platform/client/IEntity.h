// The host's entities: every entity is an IEntity; creatures (persons, monsters,
// NPCs, pets, vehicles) are ICreature, players' characters (the hero included)
// are IPerson. An entity's class (IEntityClass) tells its kind; a caller casts
// to ICreature or IPerson only after the class said so. Ids are 64-bit; both
// halves count.
#pragma once
#include <cstdint>
#include "client/MapTile.h"

class EntityView;
class IEntity;
class ICreature;
class IItemVisitor;
struct SCreatureRecord;
struct STankInfo;

// Numeric properties of an entity (IEntity::GetNumProp).
constexpr uint32_t CREATURE_PROP_PDBID = 2;       // a person's database id
constexpr uint32_t CREATURE_PROP_PROFESSION = 4;  // a person's profession; a box's kind
constexpr uint32_t CREATURE_PROP_LEVEL = 5;       // level
constexpr uint32_t CREATURE_PROP_NATION = 6;      // a person's nation
constexpr uint32_t CREATURE_PROP_NPC_ID = 146;    // an NPC's record id (its type)

// Parts of an entity (IEntity::getPart).
constexpr uint32_t kEntityPartCondition = 2;  // an NPC's condition test
constexpr uint32_t kEntityPartSkills = 7;
constexpr uint32_t kEntityPartPk = 23;       // friendTest
constexpr uint32_t kEntityPartRiding = 37;   // mounts and vehicles of a person
constexpr uint32_t kEntityPartVehicle = 39;  // a vehicle's own part

// Move modes of a creature (ICreature::getMoveMode).
constexpr int32_t kMoveModeWalk = 0;
constexpr int32_t kMoveModeMounted = 3;
constexpr int32_t kMoveModeGone = 4;     // a person that neither turns nor talks
constexpr int32_t kMoveModeVehicle = 6;  // driving a vehicle

// Actions of a person (IPerson::sendAction).
constexpr uint32_t kActionUseSkill = 10;
constexpr uint32_t kActionWalk = 54;  // parameter: MovePathParam
constexpr uint32_t kActionStop = 56;

// The kind of an entity.
class IEntityClass {
public:
    virtual bool isPerson() = 0;    // a player's character, the hero included
    virtual bool isNpc() = 0;       // monster kind: monsters, NPCs and pets
    virtual bool isCreature() = 0;  // persons, the monster kind and vehicles
    virtual bool isBox() = 0;
    virtual bool isMast() = 0;  // a map-channel mast
    virtual bool isTank() = 0;  // a vehicle

protected:
    ~IEntityClass() = default;
};

// A part of an entity. One interface for every part: each part answers the
// operations of its kind (the others answer neutrally).
class IEntityPart {
public:
    // PK part: 0 when the other entity is hostile, else a reason code.
    virtual int32_t friendTest(IEntity* other) = 0;
    // Condition part: only 1 counts as passing.
    virtual uint8_t conditionTest(int32_t value) = 0;
    // Riding part: whether the person may steer its vehicle, whether it sits in
    // a vehicle or on a mount, the vehicle (null: none), the mount's id (0: none),
    // and a walk of the vehicle (false: refused).
    virtual bool canMoveVehicle() = 0;
    virtual bool canUseVehicle() = 0;
    virtual ICreature* getVehicle() = 0;
    virtual uint64_t getMountUid() = 0;
    virtual bool moveVehicle(int32_t goalX, int32_t goalY, const MapTile* path, int32_t count) = 0;
    // Vehicle part: its flag bits (0x100 and others).
    virtual bool hasFlag(uint32_t flag) = 0;

protected:
    ~IEntityPart() = default;
};

class IEntity {
public:
    virtual IEntityClass* getClass() = 0;
    virtual uint64_t getUID() = 0;
    virtual int32_t GetNumProp(uint32_t prop) = 0;
    // The id of the entity that this one belongs to (0: none).
    virtual uint64_t getOwnerUid() = 0;
    // The entity's scene view (null: none).
    virtual EntityView* getView() = 0;
    // The source type of its per-entity host events.
    virtual uint8_t getEventSourceType() = 0;
    // Its own creature record (monster kind; null: none).
    virtual const SCreatureRecord* getCreatureRecord() = 0;
    // One of its parts by index (null: none).
    virtual IEntityPart* getPart(uint32_t part) = 0;
    // The tile it stands on ((0, 0): none).
    virtual void getTile(int32_t& x, int32_t& y) = 0;
    // Calls the visitor's one operation for the entity's kind.
    virtual void accept(IItemVisitor* visitor) = 0;
    // A box: whether it may be opened now.
    virtual bool canOpenBox() = 0;
    // A box's or mast's name ("" when it has none).
    virtual const char* getDisplayName() = 0;
    // Whether a right click reaches a service of the host.
    virtual bool hasRightClickService() = 0;
    // A vehicle's record (null: none).
    virtual const STankInfo* getTankInfo() = 0;

protected:
    ~IEntity() = default;
};

class ICreature : public IEntity {
public:
    virtual bool isMoving() = 0;
    virtual int32_t getMoveMode() = 0;

protected:
    ~ICreature() = default;
};

class IPerson : public ICreature {
public:
    virtual const char* getName() = 0;
    // An action of the person (kActionWalk and others); false: refused.
    virtual bool sendAction(uint32_t action, uint32_t arg, const void* param, uint32_t length) = 0;

protected:
    ~IPerson() = default;
};
