// The host's entity client and its scheme centre, answering from the stand-in
// world: the hero, the scene's entities, the current map and zone, the
// equipment container id, and the map, creature and goods records (map rows
// from the client folder's "Scp\MapScheme.csv" and from tests). Equipment and
// appearance records come from the display-view stand-in (standin::views()).
//
// "Scp\MapScheme.csv" (optional; read at the first map lookup), header then
// one row per map, texts in code page 936; the last four columns may be left out (0):
//   id,name,flag,nation,file,second,zone,region,originX,originY
//   1,<name>,0,1,town01,town01.ter,3,1,0,0
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "client/IEntityClient.h"
#include "host/morvek/StandIn.h"
#include "host/sim/StandInEntities.h"
#include "host/sim/StandInWorld.h"

namespace standin {

class MapView;

class EntityClient : public IEntityClient, public ISchemeCenter {
public:
    // mapView: where the scene of a load waits for the map id (null: none).
    explicit EntityClient(StandInWorld& world, MapView* mapView = nullptr) : world_(world), mapView_(mapView) {}
    virtual ~EntityClient() = default;

    // --- IEntityClient
    ISchemeCenter* getSchemeCenter() override { return this; }
    void takeMapEntryValue(uint32_t value) override;
    // Recorded; the map becomes the world's current map (with the scene that
    // the last load read, and the hero on the tile of the load's entry data).
    void takeMapId(uint32_t mapId) override;
    void takeMapEntryWord(uint32_t word) override;
    IPerson* getHero() override { return world_.entities().hero(); }
    IEntity* getEntity(uint32_t uidLow, uint32_t uidHigh) override;
    IEntity* getBySNO(uint32_t serial) override { return world_.entities().findBySerial(serial); }
    IEntity* getByDbId(uint32_t dbId) override { return world_.entities().findByDbId(dbId); }
    // 0 before a map was entered.
    uint32_t getMapId() override { return world_.currentMapId(); }
    uint32_t getZoneId() override { return world_.zoneId(); }
    uint32_t getEquipSkepId() override { return world_.equipSkepId(); }
    void setEquipSkepId(uint32_t skep) override { world_.setEquipSkepId(skep); }
    void leaveGame() override {
        noteHostCall("entity client leaveGame");
        world_.leaveGame();
    }

    // --- ISchemeCenter
    const SEquipRule* getEquipRule(uint32_t itemId, uint32_t flag) override;
    const SAppearanceRule* getAppearanceRule(uint32_t itemId, uint32_t sex) override;
    const SMapScheme* getMapScheme(uint32_t mapId) override;
    const SCreatureRecord* getCreatureRecord(uint32_t npcId) override {
        return world_.entities().creatureRecord(npcId);
    }
    const SGoodsScheme* getGoodsScheme(uint32_t goodsId) override { return world_.goods(goodsId); }

    // --- set by tests (over the file's rows). Texts longer than their
    // fields are cut, as a host table would hold them.
    void setMap(uint32_t mapId, const MapRecord& record) { world_.setMapRecord(mapId, record); }
    void removeMap(uint32_t mapId) { world_.removeMapRecord(mapId); }
    // Entities, the hero, NPC records and the team client.
    StandInEntities& entities() { return world_.entities(); }
    StandInWorld& world() { return world_; }

    // --- records, in order: "entry value 7", "map id 3", "entry word 9"
    const std::vector<std::string>& mapEntryCalls() const { return calls_; }
    // Map ids looked up, in order.
    const std::vector<uint32_t>& mapLookups() const { return lookups_; }
    void clearRecords() {
        calls_.clear();
        lookups_.clear();
    }

private:
    StandInWorld& world_;
    MapView* mapView_;
    std::vector<std::string> calls_;
    std::vector<uint32_t> lookups_;
};

}  // namespace standin
