#define CTRL_SOURCE "..\\Src\\SpecialVistData"
#include "SpecialVistData.h"

#include <cstdio>
#include <cstring>
#include "FailurePolicy.h"
#include "HostServices.h"
#include "Log.h"
#include "client/IEntityClient.h"
#include "morvek/Timer.h"

namespace {
constexpr uint32_t kNpcConditionPart = 2;
constexpr uint32_t kTipStyle = 0x20;
constexpr size_t kLinkLimit = 1024;

int32_t distance(int32_t a, int32_t b) {
    const int64_t d = static_cast<int64_t>(a) - static_cast<int64_t>(b);
    return static_cast<int32_t>(d < 0 ? (-d > INT32_MAX ? INT32_MAX : -d) : (d > INT32_MAX ? INT32_MAX : d));
}

// Reads a text cell into a zeroed field; a cell that is missing or too long
// leaves the field empty.
void readText(qen::ICSVReader& reader, int32_t row, int32_t column, char (&field)[256]) {
    std::memset(field, 0, sizeof field);
    int32_t size = static_cast<int32_t>(sizeof field) - 1;
    if (!reader.getString(row, column, field, &size)) std::memset(field, 0, sizeof field);
    field[sizeof field - 1] = '\0';
}
}  // namespace

IEntity* NpcVisitSeam::hero() { return host::hero(); }

// The host's entity part declares no condition test yet: no NPC passes one.
uint8_t NpcVisitSeam::conditionTest(IEntity* npc, int32_t) {
    if (!npc || !npc->getPart(kNpcConditionPart)) return 0;
    return 0;
}

// The host's entity declares no tile query yet.
bool NpcVisitSeam::tileOf(IEntity*, int32_t&, int32_t&) { return false; }

// The chat client is not among the host's services yet.
void NpcVisitSeam::showSystemTip(const char*, uint32_t) {}

// The task dialog's link handler is not built yet.
void NpcVisitSeam::taskItemClick(const char*) {}

// MouseCursorStateMgr has no state switch yet.
void NpcVisitSeam::switchCursor(int32_t) {}

SpecialVistData::SpecialVistData() {
    // A missing file leaves the table empty: no type is special.
    if (ISchemeEngine* engine = host::schemeEngine()) engine->load("Scp\\SpecialVist.csv", this, false);
}

SpecialVistData::~SpecialVistData() = default;

bool SpecialVistData::OnSchemeLoad(TiXmlDocument*, const char*) { return false; }

bool SpecialVistData::OnSchemeLoad(qen::ICSVReader* reader, const char*) {
    if (!reader) return false;
    // Read aside: a table that cannot be read whole leaves the earlier one.
    return CTRL_GUARDED("SpecialVistData::OnSchemeLoad", false, [this, reader] {
        RecordMap records;
        readRows(*reader, records);
        m_records.swap(records);
        return true;
    });
}

void SpecialVistData::readRows(qen::ICSVReader& csv, RecordMap& records) {
    qen::ICSVReader* reader = &csv;
    const int32_t rows = reader->getRowCount();
    for (int32_t row = 0; row < rows; ++row) {
        SpecialVistRecord record{};
        record.type = reader->getInt(row, 0, 0);
        record.cursor = reader->getInt(row, 2, 0);
        record.requiredCondition = reader->getInt(row, 3, 0);
        readText(*reader, row, 4, record.request);
        readText(*reader, row, 5, record.text);
        record.reach = reader->getInt(row, 6, 0);
        record.blockingCondition = reader->getInt(row, 7, 0);
        records[record.type] = record;  // a later row of the same type wins
    }
}

bool SpecialVistData::OnSchemeUpdate(TiXmlDocument*, const char*) { return false; }

bool SpecialVistData::OnSchemeUpdate(qen::ICSVReader* reader, const char* name) { return OnSchemeLoad(reader, name); }

const SpecialVistRecord* SpecialVistData::find(int32_t type) const {
    auto it = m_records.find(type);
    return it == m_records.end() ? nullptr : &it->second;
}

bool SpecialVistData::isSpecial(int32_t type) const { return find(type) != nullptr; }

bool SpecialVistData::passesConditions(NpcVisitSeam& s, const SpecialVistRecord& record, IEntity* npc) {
    // The blocking condition is tested first, so it wins over the required one.
    if (record.blockingCondition != 0 && s.conditionTest(npc, record.blockingCondition) == 1) return false;
    if (record.requiredCondition != 0 && s.conditionTest(npc, record.requiredCondition) != 1) return false;
    return true;
}

bool SpecialVistData::visit(IEntity* npc, int32_t type) {
    const SpecialVistRecord* record = find(type);
    if (!record) return false;
    NpcVisitSeam& s = seam();
    IEntity* hero = s.hero();
    if (!hero || !npc) return false;
    if (!passesConditions(s, *record, npc)) return false;

    // Repeated clicks are swallowed for a moment so one request goes out. The
    // very first click is never swallowed, whatever the clock reads.
    const uint32_t now = qen::getTickMs();
    if (m_visited && now - m_lastVisit < kVisitIntervalMs) return true;
    m_lastVisit = now;
    m_visited = true;

    int32_t heroX = 0, heroY = 0, npcX = 0, npcY = 0;
    const bool known = s.tileOf(hero, heroX, heroY) && s.tileOf(npc, npcX, npcY);
    if (!known || distance(heroX, npcX) > record->reach || distance(heroY, npcY) > record->reach) {
        s.showSystemTip(CTRL_W("距离目标过远,请走近一些"), kTipStyle);
        return true;
    }

    char link[kLinkLimit + 1];
    std::snprintf(link, sizeof link, "HTMLRequestHandler?1=%s&2=%lld", record->request,
                  static_cast<long long>(npc->getUID()));
    s.taskItemClick(link);
    return true;
}

bool SpecialVistData::updateCursor(IEntity* npc, int32_t type) {
    const SpecialVistRecord* record = find(type);
    if (!record) return false;
    NpcVisitSeam& s = seam();
    if (!s.hero() || !npc) return false;
    if (!passesConditions(s, *record, npc)) return false;
    if (record->cursor <= 0) return false;
    s.switchCursor(record->cursor);
    return true;
}

bool SpecialVistData::query(IEntity*, int32_t) { return false; }
