#define CTRL_SOURCE "..\\Src\\SpecialVistData"
#include "SpecialVistData.h"

#include <cstdio>
#include <cstring>
#include <string>
#include "FailurePolicy.h"
#include "HostServices.h"
#include "Log.h"
#include "MouseCursorStateMgr.h"
#include "TaskSessionForm.h"
#include "client/IEntityClient.h"
#include "morvek/Timer.h"

namespace {
constexpr uint32_t kTipChannel = 2;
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
// The NPC's own condition test (its part 2); an NPC without one passes none.
uint8_t conditionTest(IEntity* npc, int32_t value) {
    IEntityPart* part = npc->getPart(kEntityPartCondition);
    return part ? part->conditionTest(value) : 0;
}

MapTile tileOf(IEntity* entity) {
    MapTile t;
    entity->getTile(t.x, t.y);
    return t;
}

void showSystemTip(const char* text) {
    if (IChatClient* chat = host::chatClient()) chat->showSystemTip(kTipChannel, kTipStyle, text);
}
}  // namespace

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

bool SpecialVistData::passesConditions(const SpecialVistRecord& record, IEntity* npc) {
    // The blocking condition is tested first, so it wins over the required one.
    if (record.blockingCondition != 0 && conditionTest(npc, record.blockingCondition) == 1) return false;
    if (record.requiredCondition != 0 && conditionTest(npc, record.requiredCondition) != 1) return false;
    return true;
}

bool SpecialVistData::visit(IEntity* npc, int32_t type) {
    const SpecialVistRecord* record = find(type);
    if (!record) return false;
    IEntity* hero = host::hero();
    if (!hero || !npc) return false;
    if (!passesConditions(*record, npc)) return false;

    // Repeated clicks are swallowed for a moment so one request goes out. The
    // very first click is never swallowed, whatever the clock reads.
    const uint32_t now = qen::getTickMs();
    if (m_visited && now - m_lastVisit < kVisitIntervalMs) return true;
    m_lastVisit = now;
    m_visited = true;

    const MapTile at = tileOf(hero), there = tileOf(npc);
    if (distance(at.x, there.x) > record->reach || distance(at.y, there.y) > record->reach) {
        showSystemTip(CTRL_W("距离目标过远,请走近一些"));
        return true;
    }

    char link[kLinkLimit + 1];
    std::snprintf(link, sizeof link, "HTMLRequestHandler?1=%s&2=%lld", record->request,
                  static_cast<long long>(npc->getUID()));
    if (TaskSessionForm* dialog = TaskSessionForm::getInstancePtr()) dialog->sendCommand(std::string(link));
    return true;
}

bool SpecialVistData::updateCursor(IEntity* npc, int32_t type) {
    const SpecialVistRecord* record = find(type);
    if (!record) return false;
    if (!host::hero() || !npc) return false;
    if (!passesConditions(*record, npc)) return false;
    if (record->cursor <= 0) return false;
    // Handled whatever the switch answers.
    if (MouseCursorStateMgr* cursors = MouseCursorStateMgr::getInstancePtr()) cursors->switchToState(record->cursor);
    return true;
}

bool SpecialVistData::query(IEntity*, int32_t) { return false; }
