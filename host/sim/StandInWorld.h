// The stand-in world: what the real host owns and the library only asks about.
// Its maps (grids, areas and the entities each scene brings), the map, creature
// and goods records, the current map and its scene's entities, the hero (made
// when the game is entered), the zone and the equipment container id; it
// fires the host events of the world (host/README.md has the table).
//
// The entity client, the map view, the area client and the minimap's queries
// all answer from the one world that the stand-in host owns.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "client/ISchemeCenter.h"
#include "client/MapTile.h"
#include "host/sim/StandInEntities.h"
#include "host/sim/WorldMap.h"

namespace standin {

class EventEngine;

// A map record as tests set it (over the rows of "Scp\MapScheme.csv").
struct MapRecord {
    std::string name;  // code page 936
    uint32_t flag = 0;
    uint32_t nation = 0;
    std::string file;    // stem under "Maps\", without ".mp"
    std::string second;  // file name under "Maps\"
    uint32_t zoneId = 0;
    uint32_t region = 0;
    int32_t originX = 0;
    int32_t originY = 0;
};

// The hero that entering the game makes.
struct HeroTemplate {
    uint64_t uid = 0x0000000100000001ull;
    std::string name = "Hero";  // code page 936
    uint32_t dbId = 1;          // property 2
    int32_t profession = 1;     // property 4
    int32_t level = 1;          // property 5
    int32_t nation = 1;         // property 6
    uint32_t serial = 1;
    int32_t facing = 90;
    MapTile tile;  // (0, 0): the map's start tile
};

// Host event ids that the world fires.
constexpr uint16_t kEventEntityDied = 3;      // on the entity
constexpr uint16_t kEventMapChanged = 11;     // global; 8 bytes: new map id, previous map id
constexpr uint16_t kEventEntityLeft = 12;     // on the entity, before it leaves the scene
constexpr uint16_t kEventHeroRelations = 16;  // on the hero: its PK relations changed
constexpr uint16_t kEventHeroCreated = 33;    // global
constexpr uint16_t kEventHeroDestroyed = 34;  // global, while the hero still answers

class StandInWorld {
public:
    // The default plain of a map without a world of its own.
    static constexpr int32_t kPlainSide = 256;

    // events: where the world's host events go (null: nowhere).
    explicit StandInWorld(EventEngine* events = nullptr);
    StandInWorld(const StandInWorld&) = delete;
    StandInWorld& operator=(const StandInWorld&) = delete;

    // --- maps
    // A map of free tiles under this id (replacing one there); build it on.
    WorldMap& addMap(uint32_t mapId, int32_t width, int32_t height);
    // A map from the text of a world file; false with the reader's error.
    bool addMapFromText(uint32_t mapId, std::string_view text, std::string* error = nullptr);
    // A map from a world file of the client folder ("Maps\x.mp"); false when
    // it cannot be read (error "cannot read ...") or is not a valid world file
    // (error "<file> line N: ...").
    bool loadMapFile(uint32_t mapId, const std::string& libraryPath, std::string* error = nullptr);
    void setMap(uint32_t mapId, WorldMap map);
    WorldMap* map(uint32_t mapId);
    // The map the scene shows; null before one was entered.
    WorldMap* currentMap();
    const WorldMap* currentMap() const;
    uint32_t currentMapId() const { return currentMapId_; }
    // Makes the map current (a map without a world becomes a kPlainSide plain):
    // the scene's entities but the hero leave and the map's come; the hero
    // stands on heroTile, or on the map's start tile for (0, 0). Event 11 when
    // the map id changed.
    void enterMap(uint32_t mapId, MapTile heroTile = {});

    // --- map records: the rows of "Scp\MapScheme.csv" (read at the first
    // lookup) and those that tests set. Texts longer than their fields are cut.
    const SMapScheme* mapRecord(uint32_t mapId);
    void setMapRecord(uint32_t mapId, const MapRecord& record);
    void removeMapRecord(uint32_t mapId);

    // --- goods records: "Scp\GoodsScheme.csv" (id,name; read at the first
    // lookup) and those that tests set.
    const SGoodsScheme* goods(uint32_t goodsId);
    void setGoods(uint32_t goodsId, const std::string& name);

    // --- geometry of the current map (origin 0, 0 without one): a tile's world
    // point is its centre.
    MapPoint tileToWorld(const MapTile& tile) const;
    MapTile worldToTile(const MapPoint& world) const;
    MapPoint origin() const;

    // --- the scene's entities
    StandInEntities& entities() { return entities_; }
    // An entity of the current scene as a map's spawn line describes it.
    StandInEntity& spawn(const EntitySpawn& spawn);
    StandInEntity& addNpc(uint32_t record, MapTile tile, int32_t facing = 0);
    StandInEntity& addMonster(uint32_t record, int32_t level, MapTile tile);
    StandInEntity& addBox(MapTile tile, int32_t kind = 0);
    StandInEntity& addMast(MapTile tile, uint32_t targetMap = 0);
    StandInEntity& addPerson(MapTile tile, const std::string& name, uint32_t dbId = 0);
    StandInEntity& addTank(MapTile tile, uint8_t kind = 1);

    // --- the hero and the game
    HeroTemplate& heroTemplate() { return hero_; }
    // The hero now (the one there is, or a new one from the template).
    StandInEntity& makeHero();
    // ILuaEngine::enterGame: on the next frame the hero is made (when there is
    // none) and event 33 fires.
    void enterGame();
    // IEntityClient::leaveGame: event 34 while the hero still answers, then the hero leaves.
    void leaveGame();
    // The host's frame (StandInHost::advance).
    void frame();
    bool inGame() const { return inGame_; }
    uint32_t enterGameCalls() const { return enterCalls_; }
    uint32_t leaveGameCalls() const { return leaveCalls_; }

    // --- host events of the world's entities
    void fireEvent(uint16_t eventId, uint8_t sourceType, uint32_t sourceId, const void* data = nullptr,
                   uint32_t length = 0);
    // An event on an entity: its source type and the low 32 bits of its id.
    void fireEntityEvent(uint64_t uid, uint16_t eventId, const void* data = nullptr, uint32_t length = 0);
    // The entity dies: event 3 on it; it stays in the scene, gone (move mode 4).
    void killEntity(uint64_t uid);
    // The entity leaves the scene: event 12 on it, then it is destroyed.
    void despawn(uint64_t uid);
    // The hero's PK relations changed: event 16 on the hero.
    void changeHeroRelations();

    // --- the zone (the current map record's), the equipment container id
    uint32_t zoneId();
    uint32_t equipSkepId() const { return equipSkep_; }
    void setEquipSkepId(uint32_t skep) { equipSkep_ = skep; }

    // The area of the current map that holds the hero's tile; null: none.
    const WorldArea* heroArea();

    // What the library left with the world ("world: the game was entered and not left").
    std::vector<std::string> leftovers() const;

private:
    void loadMapTable();
    void loadGoodsTable();
    uint64_t freeUid(EntityKind kind);
    uint32_t freeSerial();

    EventEngine* events_;
    std::map<uint32_t, WorldMap> maps_;
    uint32_t currentMapId_ = 0;
    bool hasCurrent_ = false;
    StandInEntities entities_;
    HeroTemplate hero_;
    bool inGame_ = false;
    bool heroPending_ = false;
    uint32_t enterCalls_ = 0;
    uint32_t leaveCalls_ = 0;
    bool mapTableRead_ = false;
    std::map<uint32_t, SMapScheme> mapRecords_;
    bool goodsTableRead_ = false;
    std::map<uint32_t, SGoodsScheme> goods_;
    uint32_t equipSkep_ = 0;
    uint32_t nextIndex_ = 100;
    uint32_t nextSerial_ = 1000;
};

}  // namespace standin
