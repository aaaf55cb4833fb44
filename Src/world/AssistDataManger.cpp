// Serves the assist data table: the scheme callbacks load it from CSV, and getRecord and getValue
// look rows up by key. The single set starts null and is owned here; a successful read replaces
// it, and the destructor releases it.
#define CTRL_SOURCE "..\\Src\\AssistDataManger"
#include "AssistDataManger.h"

#include "AssistTableRead.h"
#include "Log.h"

namespace {
using assist::Column;

// The position in the list is the CSV column. Columns 7, 8 and 11 to 14 are arrays, whose cells
// must hold an even number of values or the whole load fails.
constexpr Column kColumns[AssistDataManger::kColumnCount] = {
    Column::Int,      Column::Int,      Column::Int,      Column::Text, Column::Int,  Column::Int,
    Column::Text,     Column::IntArray, Column::IntArray, Column::Int,  Column::Int,  Column::IntArray,
    Column::IntArray, Column::IntArray, Column::IntArray, Column::Int,  Column::Text, Column::Text,
    Column::Text,     Column::Text,     Column::Text,     Column::Text, Column::Text, Column::Text,
    Column::Text,     Column::Text,     Column::Text,
};

// Text and array cells may use 512 bytes of the larger buffer in readRows.
constexpr assist::TableLayout kLayout{kColumns, AssistDataManger::kColumnCount, 512, CTRL_SOURCE};
}  // namespace

template class qen::SingletonEx<AssistDataManger>;

AssistDataManger::AssistDataManger() = default;

AssistDataManger::~AssistDataManger() { assist::releaseRows(m_recordSets[0]); }

bool AssistDataManger::OnSchemeLoad(TiXmlDocument*, const char*) { return false; }

bool AssistDataManger::OnSchemeLoad(qen::ICSVReader* reader, const char* name) { return OnSchemeUpdate(reader, name); }

bool AssistDataManger::OnSchemeUpdate(TiXmlDocument*, const char*) { return false; }

bool AssistDataManger::OnSchemeUpdate(qen::ICSVReader* pCSVReader, const char*) {
    CTRL_ASSERT(pCSVReader != NULL, return false);
    if (!read(pCSVReader)) {
        CTRL_LOG(kLogError, "AssistDataManger::read failed");
        return false;
    }
    return true;
}

bool AssistDataManger::read(qen::ICSVReader* csv) {
    CTRL_ASSERT(csv != NULL, return false);
    return assist::replaceRows(*csv, m_recordSets[0], kLayout);
}

const qen::XlsRecord* AssistDataManger::getRecord(uint32_t id) {
    CTRL_ASSERT(id < MAX_SUBASSISTDATA_COUNT, return nullptr);
    return assist::recordOf(m_recordSets[0], id);
}

const qen::XlsValue& AssistDataManger::getValue(uint32_t id, uint32_t column) {
    // A reference cannot be null, so a key out of range gets the shared empty cell, the same
    // answer as for a row that does not exist.
    CTRL_ASSERT(id < MAX_SUBASSISTDATA_COUNT, return qen::XlsRecord::s_emptyValue);
    return assist::valueOf(m_recordSets[0], id, column);
}
