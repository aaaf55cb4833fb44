// The host's scheme centre: its configuration records.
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
    uint32_t zoneId;
    uint32_t region;
    int32_t originX;  // the two origins of the map's tile-to-world conversion
    int32_t originY;
};

// A creature's record: by record id (ISchemeCenter::getCreatureRecord) and an
// entity's own (IEntity::getCreatureRecord, with its own level).
constexpr uint32_t kCreatureNameField = 32;
struct SCreatureRecord {
    int32_t creatureType;     // 0, 1, 2, 7 monsters; 3, 4 NPCs; 5 a player's own NPC; 6 pets
    int32_t interactionType;  // 1 talk; 0 hostile; 2, 3, 6 by the friend test; 4, 5 other
    int32_t level;
    char name[kCreatureNameField];
};

// A goods record (ISchemeCenter::getGoodsScheme).
constexpr uint32_t kGoodsNameField = 32;
struct SGoodsScheme {
    uint32_t id;
    char name[kGoodsNameField];
};

// A vehicle's record (IEntity::getTankInfo).
struct STankInfo {
    uint8_t kind;  // 1 enter; 2 to 4 need part 39 of the hero
};

class ISchemeCenter {
public:
    // Null when the item has no rule.
    virtual const SEquipRule* getEquipRule(uint32_t itemId, uint32_t flag) = 0;
    virtual const SAppearanceRule* getAppearanceRule(uint32_t itemId, uint32_t sex) = 0;
    // Null when the map id has no record.
    virtual const SMapScheme* getMapScheme(uint32_t mapId) = 0;
    // Null when the record id has no record.
    virtual const SCreatureRecord* getCreatureRecord(uint32_t npcId) = 0;
    // Null when the goods id has no record.
    virtual const SGoodsScheme* getGoodsScheme(uint32_t goodsId) = 0;

protected:
    ~ISchemeCenter() = default;
};
