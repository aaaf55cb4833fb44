// The special-visit table ("Scp\SpecialVist.csv"): NPC types whose click sends
// a request link to the task dialog instead of a normal talk, and whose hover
// shows a cursor of their own.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include "ModuleAlloc.h"
#include "client/ISchemeEngine.h"
#include "morvek/Singleton.h"

class IEntity;

struct SpecialVistRecord {
    int32_t type;               // column 0: the key
    int32_t cursor;             // column 2: hover cursor state when > 0
    int32_t requiredCondition;  // column 3: 0 none; else the NPC must pass it
    int32_t reach;              // column 6: tiles per axis
    char request[256];          // column 4: request name of the link
    char text[256];             // column 5: kept, not used
    int32_t blockingCondition;  // column 7: 0 none; else passing it makes the NPC ordinary
};

class SpecialVistData final : public qen::SingletonEx<SpecialVistData>,
                              public qen::ISchemeUpdateSink,
                              public ModuleAlloc {
public:
    static constexpr uint32_t kVisitIntervalMs = 500;

    SpecialVistData();
    ~SpecialVistData();
    SpecialVistData(const SpecialVistData&) = delete;
    SpecialVistData& operator=(const SpecialVistData&) = delete;

    bool OnSchemeLoad(TiXmlDocument* document, const char* name) override;
    bool OnSchemeLoad(qen::ICSVReader* reader, const char* name) override;
    bool OnSchemeUpdate(TiXmlDocument* document, const char* name) override;
    bool OnSchemeUpdate(qen::ICSVReader* reader, const char* name) override;

    bool isSpecial(int32_t type) const;
    const SpecialVistRecord* find(int32_t type) const;
    // A click on the NPC; false: the caller goes on with its normal handling.
    bool visit(IEntity* npc, int32_t type);
    // Hover over the NPC; true when the NPC's own cursor was switched to.
    bool updateCursor(IEntity* npc, int32_t type);
    // Kept for its callers-to-be; answers false.
    bool query(IEntity* npc, int32_t type);

private:
    // The two condition checks of a visit and a hover: true when the NPC counts as special.
    static bool passesConditions(const SpecialVistRecord& record, IEntity* npc);

    using RecordMap = std::map<int32_t, SpecialVistRecord, std::less<int32_t>,
                               ModuleAllocator<std::pair<const int32_t, SpecialVistRecord>>>;
    static void readRows(qen::ICSVReader& csv, RecordMap& records);

    RecordMap m_records;
    uint32_t m_lastVisit = 0;
    bool m_visited = false;
};
