// The NPC extension table ("Scp\NPCExtern.csv"): per NPC type (the entity's
// numeric property 146), whether it turns to face the hero, its hover cursor,
// who may talk to it, its task tip and its talk range. Created on first use.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include "ModuleAlloc.h"
#include "client/ISchemeEngine.h"
#include "morvek/Singleton.h"

// Columns 3 to 10 of one row.
struct NPCExternRecord {
    int32_t turn;          // column 3: 0 = does not turn to face the hero
    int32_t value4;        // column 4: kept, not used
    int32_t foreignTalk;   // column 5: > 0 foreigners may talk
    int32_t nativeClosed;  // column 6: > 0 closed to natives
    int32_t value7;        // column 7: kept, not used
    int32_t cursor;        // column 8: hover cursor state
    int32_t taskTip;       // column 9: > 0 shows a task tip
    int32_t talkRange;     // column 10: tiles; <= 0 reads as the default
};

class NPCExtern final : public qen::ISchemeUpdateSink, public qen::Singleton<NPCExtern, 1>, public ModuleAlloc {
public:
    static constexpr int32_t kDefaultTalkRange = 15;

    NPCExtern();
    ~NPCExtern();
    NPCExtern(const NPCExtern&) = delete;
    NPCExtern& operator=(const NPCExtern&) = delete;

    bool OnSchemeLoad(TiXmlDocument* document, const char* name) override;
    bool OnSchemeLoad(qen::ICSVReader* reader, const char* name) override;
    bool OnSchemeUpdate(TiXmlDocument* document, const char* name) override;
    bool OnSchemeUpdate(qen::ICSVReader* reader, const char* name) override;

    bool isTurnDisabled(int32_t type) const;
    int32_t getCursor(int32_t type) const;
    bool isForeignTalkAllowed(int32_t type) const;
    bool isSkillBlockedForNatives(int32_t type) const;
    bool isTalkBlockedForNatives(int32_t type) const;
    bool hasTaskTip(int32_t type) const;
    int32_t getTalkRange(int32_t type) const;

    // The row of a type; null when the type is not listed.
    const NPCExternRecord* find(int32_t type) const;

private:
    using RecordMap = std::map<int32_t, NPCExternRecord, std::less<int32_t>,
                               ModuleAllocator<std::pair<const int32_t, NPCExternRecord>>>;
    static void readRows(qen::ICSVReader& csv, RecordMap& records);

    RecordMap m_records;
};
