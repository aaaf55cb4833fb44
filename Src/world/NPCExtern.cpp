// Loads per-NPC-type settings from a CSV table into a map and answers questions about single types
// from it. Construction hands this object to the scheme engine as the sink, and the CSV callbacks
// fill the map; an update takes the same path as a load and rebuilds it. The queries look the type
// up through find and fall back to a default when it has no row, so callers need no check of their
// own.
#define CTRL_SOURCE "..\\Src\\NPCExtern"
#include "NPCExtern.h"

#include "HostServices.h"
#include "Log.h"
#include "ShellLog.h"

NPCExtern::NPCExtern() {
    shellLogRecord("NPCExtern created");
    // A missing file leaves the table empty: every type then has the defaults.
    if (ISchemeEngine* engine = host::schemeEngine()) engine->load("Scp\\NPCExtern.csv", this, false);
}

NPCExtern::~NPCExtern() { shellLogRecord("NPCExtern released"); }

bool NPCExtern::OnSchemeLoad(TiXmlDocument*, const char*) { return false; }

bool NPCExtern::OnSchemeLoad(qen::ICSVReader* reader, const char*) {
    if (!reader) return false;
    // Emptied first, so that a type dropped from the file does not survive a reload.
    m_records.clear();
    const int32_t rows = reader->getRowCount();
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t type = reader->getInt(row, 1, 0);
        NPCExternRecord record{};
        record.turn = reader->getInt(row, 3, 0);
        record.value4 = reader->getInt(row, 4, 0);
        record.foreignTalk = reader->getInt(row, 5, 0);
        record.nativeClosed = reader->getInt(row, 6, 0);
        record.value7 = reader->getInt(row, 7, 0);
        record.cursor = reader->getInt(row, 8, 0);
        record.taskTip = reader->getInt(row, 9, 0);
        record.talkRange = reader->getInt(row, 10, kDefaultTalkRange);
        // A cell of 0 or less becomes 15 as well; a cell of 3 stays 3.
        if (record.talkRange <= 0) record.talkRange = kDefaultTalkRange;
        m_records[type] = record;  // a later row of the same type wins
    }
    return true;
}

bool NPCExtern::OnSchemeUpdate(TiXmlDocument*, const char*) { return false; }

bool NPCExtern::OnSchemeUpdate(qen::ICSVReader* reader, const char* name) { return OnSchemeLoad(reader, name); }

// The pointer goes into the map itself, so it is good only until the next load clears the records.
const NPCExternRecord* NPCExtern::find(int32_t type) const {
    auto it = m_records.find(type);
    return it == m_records.end() ? nullptr : &it->second;
}

bool NPCExtern::isTurnDisabled(int32_t type) const {
    // An unlisted type still turns, and so does a row holding -1: only an exact 0 disables it.
    const NPCExternRecord* r = find(type);
    return r && r->turn == 0;
}

int32_t NPCExtern::getCursor(int32_t type) const {
    const NPCExternRecord* r = find(type);
    return r ? r->cursor : 0;
}

bool NPCExtern::isForeignTalkAllowed(int32_t type) const {
    const NPCExternRecord* r = find(type);
    return r && r->foreignTalk > 0;
}

bool NPCExtern::isSkillBlockedForNatives(int32_t type) const {
    const NPCExternRecord* r = find(type);
    return r && r->nativeClosed > 0;
}

bool NPCExtern::isTalkBlockedForNatives(int32_t type) const { return isSkillBlockedForNatives(type); }

bool NPCExtern::hasTaskTip(int32_t type) const {
    const NPCExternRecord* r = find(type);
    return r && r->taskTip > 0;
}

int32_t NPCExtern::getTalkRange(int32_t type) const {
    const NPCExternRecord* r = find(type);
    return r ? r->talkRange : kDefaultTalkRange;
}
