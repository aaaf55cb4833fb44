// The host's entity client and its scheme centre, as far as the library uses
// them: map records (from the client folder's "Scp\MapScheme.csv" and from
// tests) and the map-entry values the scene loader hands over. Equipment and
// appearance records come from the display-view stand-in (standin::views()).
//
// "Scp\MapScheme.csv" (optional; read at the first map lookup), header then
// one row per map, texts in code page 936:
//   id,name,flag,nation,file,second
//   1,<name>,0,1,town01,town01.ter
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "client/IEntityClient.h"
#include "host/sim/StandInEntities.h"

namespace standin {

struct MapRecord {
    std::string name;  // code page 936
    uint32_t flag = 0;
    uint32_t nation = 0;
    std::string file;    // stem under "Maps\", without ".mp"
    std::string second;  // file name under "Maps\"
};

class EntityClient final : public IEntityClient, public ISchemeCenter {
public:
    // --- IEntityClient
    ISchemeCenter* getSchemeCenter() override { return this; }
    void takeMapEntryValue(uint32_t value) override;
    void takeMapId(uint32_t mapId) override;
    void takeMapEntryWord(uint32_t word) override;
    IEntity* getHero() override { return entities_.hero(); }
    IEntity* getEntity(uint64_t uid) override { return entities_.find(uid); }

    // --- ISchemeCenter
    const SEquipRule* getEquipRule(uint32_t itemId, uint32_t flag) override;
    const SAppearanceRule* getAppearanceRule(uint32_t itemId, uint32_t sex) override;
    const SMapScheme* getMapScheme(uint32_t mapId) override;
    const SCreatureRecord* getCreatureRecord(uint32_t npcId) override { return entities_.creatureRecord(npcId); }

    // --- set by tests (over the file's rows). Texts longer than their
    // fields are cut, as a host table would hold them.
    void setMap(uint32_t mapId, const MapRecord& record);
    void removeMap(uint32_t mapId);
    // Entities, the hero, NPC records and the team client.
    StandInEntities& entities() { return entities_; }

    // --- records, in order: "entry value 7", "map id 3", "entry word 9"
    const std::vector<std::string>& mapEntryCalls() const { return calls_; }
    // Map ids looked up, in order.
    const std::vector<uint32_t>& mapLookups() const { return lookups_; }
    void clearRecords() {
        calls_.clear();
        lookups_.clear();
    }

private:
    void loadTable();

    bool tableRead_ = false;
    std::map<uint32_t, SMapScheme> maps_;
    std::vector<std::string> calls_;
    std::vector<uint32_t> lookups_;
    StandInEntities entities_;
};

}  // namespace standin
