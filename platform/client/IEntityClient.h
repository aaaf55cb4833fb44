// The host's entity client: the hero, entities, maps, and the scheme centre of
// configuration records. Only what the library uses is declared here.
#pragma once
#include <cstdint>

// Equipment rule of an item (ISchemeCenter::getEquipRule): the parts that it
// dresses on a display view. All fields 32-bit signed.
struct SEquipPartGroup {
    int32_t part;               // part index on the view
    int32_t resources[2][2];    // [0]: the two resources for sex 0, [1]: for any other sex
};

struct SEquipRule {
    int32_t scale;  // percent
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

class ISchemeCenter {
public:
    // Null when the item has no rule.
    virtual const SEquipRule* getEquipRule(uint32_t itemId, uint32_t flag) = 0;
    virtual const SAppearanceRule* getAppearanceRule(uint32_t itemId, uint32_t sex) = 0;
    // Null when the map id has no record.
    virtual const SMapScheme* getMapScheme(uint32_t /*mapId*/) { return nullptr; }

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

protected:
    ~IEntityClient() = default;
};
