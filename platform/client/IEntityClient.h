// The host's entity client: the hero, entities, maps, and the scheme centre of
// configuration records. Only what the library uses is declared here.
#pragma once
#include <cstdint>

// Equipment rule of an item (ISchemeCenter::getEquipRule): the parts that it
// dresses on a display view. All fields 32-bit signed.
struct SEquipPartGroup {
    int32_t part;             // part index on the view
    int32_t resources[2][2];  // [0]: the two resources for sex 0, [1]: for any other sex
};

struct SEquipRule {
    int32_t scale;                    // percent
    int32_t alpha, red, green, blue;  // 0-255
    SEquipPartGroup groups[4];
};

// Variant record of an item for one sex (ISchemeCenter::getAppearanceRule), read
// as 32-bit words: 1 part A, 2 + A resource of variant A; 11 part B, 12 + B
// resource of variant B; 22 part C, 23 resource C.
constexpr uint32_t kAppearanceRuleWords = 28;
struct SAppearanceRule {
    int32_t words[kAppearanceRuleWords];
};

// A map's configuration record (ISchemeCenter::getMapScheme). The host fills
// the texts zero-terminated within their fields; readers still stop at the
// field's end.
constexpr uint32_t kMapNameField = 32;
constexpr uint32_t kMapFileField = 64;
struct SMapScheme {
    char name[kMapNameField];        // display name
    uint32_t flag;                   // non-zero: handed to the scene loader as true
    uint32_t nation;                 // 0: none
    char mapFile[kMapFileField];     // file stem under "Maps\", without ".mp"
    char secondFile[kMapFileField];  // file name under "Maps\"
};

// An NPC's configuration record (ISchemeCenter::getCreatureRecord), fields
// used by the library.
struct SCreatureRecord {
    int32_t creatureType;  // 0, 1, 2, 7 monsters; 3, 4 NPCs; 5 a player's own NPC; 6 pets
};

// Numeric properties of an entity (IEntity::GetNumProp).
constexpr uint32_t CREATURE_PROP_PDBID = 2;     // a person's database id
constexpr uint32_t CREATURE_PROP_NPC_ID = 146;  // an NPC's record id

class EntityView;
class IEntity;

// Target manager: a part of an entity (the PK part answers friendTest: 0 when
// the other entity is hostile).
constexpr uint32_t kEntityPartPk = 23;
class IEntityPart {
public:
    virtual int32_t friendTest(IEntity* /*other*/) { return 1; }

protected:
    ~IEntityPart() = default;
};

// The kind of an entity.
class IEntityClass {
public:
    virtual bool isPerson() = 0;  // a player's character, the hero included
    virtual bool isNpc() = 0;     // monsters, NPCs and pets

protected:
    ~IEntityClass() = default;
};

// An entity of the scene. Ids are 64-bit; both halves count.
class IEntity {
public:
    virtual IEntityClass* getClass() = 0;
    virtual uint64_t getUID() = 0;
    virtual int32_t GetNumProp(uint32_t prop) = 0;
    // The id of the entity that this one belongs to (0: none).
    virtual uint64_t getOwnerUid() { return 0; }
    // Target manager: the entity's scene view (null: none), the source type of
    // its per-entity host events, its creature record (monster-kind entities;
    // null: none) and one of its parts by index (23: the PK part; null: none).
    virtual EntityView* getView() { return nullptr; }
    virtual uint8_t getEventSourceType() { return 0; }
    virtual const SCreatureRecord* getCreatureRecord() { return nullptr; }
    virtual IEntityPart* getPart(uint32_t /*part*/) { return nullptr; }
    // Walk to a goal (CommandClose): the entity's tile ((0, 0): none), whether
    // it moves, and the hero's actions (54: walk a MovePathParam; false: refused).
    virtual void getTile(int32_t& x, int32_t& y) {
        x = 0;
        y = 0;
    }
    virtual bool isMoving() { return false; }
    virtual bool sendAction(uint32_t /*action*/, uint32_t /*arg*/, const void* /*param*/, uint32_t /*len*/) {
        return false;
    }

protected:
    ~IEntity() = default;
};

class ISchemeCenter {
public:
    // Null when the item has no rule.
    virtual const SEquipRule* getEquipRule(uint32_t itemId, uint32_t flag) = 0;
    virtual const SAppearanceRule* getAppearanceRule(uint32_t itemId, uint32_t sex) = 0;
    // Null when the map id has no record.
    virtual const SMapScheme* getMapScheme(uint32_t /*mapId*/) { return nullptr; }
    // Null when the NPC record id has no record.
    virtual const SCreatureRecord* getCreatureRecord(uint32_t /*npcId*/) { return nullptr; }

protected:
    ~ISchemeCenter() = default;
};

class IEntityClient {
public:
    virtual ISchemeCenter* getSchemeCenter() = 0;
    // Values of the map-entry message, handed over around the scene load:
    // the word at offset 16 before it, then the map id and the word at offset 4.
    virtual void takeMapEntryValue(uint32_t /*value*/) {}
    virtual void takeMapId(uint32_t /*mapId*/) {}
    virtual void takeMapEntryWord(uint32_t /*word*/) {}
    // The player's own character; null outside the game.
    virtual IEntity* getHero() { return nullptr; }
    // Target manager: the entity with this id; null when the host has none.
    virtual IEntity* getEntity(uint64_t /*uid*/) { return nullptr; }

protected:
    ~IEntityClient() = default;
};
