// Holds one table of rows read from CSV and answers lookups by key. Loading and updating take the
// same path through read, which hands the set pointer and the column layout to the assist helpers;
// these swap in the new rows only after a complete read. The XML variants refuse.
#define CTRL_SOURCE "..\\Src\\AssistData2Manger"
#include "AssistData2Manger.h"

#include "AssistTableRead.h"
#include "Log.h"

namespace {
using assist::Column;

constexpr Column kColumns[AssistData2Manger::kColumnCount] = {
    Column::Int,  Column::Text, Column::Int,  Column::Text, Column::Int,  Column::Text, Column::Text, Column::Text,
    Column::Text, Column::Text, Column::Text, Column::Text, Column::Text, Column::Text, Column::Text,
};

// The cell buffer of 3072 bytes is as large as the one readRows has, so the reader may use all of
// it.
constexpr assist::TableLayout kLayout{kColumns, AssistData2Manger::kColumnCount, 3072, CTRL_SOURCE};
}  // namespace

template class qen::SingletonEx<AssistData2Manger>;

AssistData2Manger::AssistData2Manger() = default;

AssistData2Manger::~AssistData2Manger() { assist::releaseRows(m_recordSets[0]); }

bool AssistData2Manger::OnSchemeLoad(TiXmlDocument*, const char*) { return false; }

bool AssistData2Manger::OnSchemeLoad(qen::ICSVReader* reader, const char* name) { return OnSchemeUpdate(reader, name); }

bool AssistData2Manger::OnSchemeUpdate(TiXmlDocument*, const char*) { return false; }

bool AssistData2Manger::OnSchemeUpdate(qen::ICSVReader* pCSVReader, const char*) {
    CTRL_ASSERT(pCSVReader != NULL, return false);
    if (!read(pCSVReader)) {
        CTRL_LOG(kLogError, "SceneEffectDataManager::read failed");
        return false;
    }
    return true;
}

bool AssistData2Manger::read(qen::ICSVReader* csv) {
    CTRL_ASSERT(csv != NULL, return false);
    return assist::replaceRows(*csv, m_recordSets[0], kLayout);
}

const qen::XlsRecord* AssistData2Manger::getRecord(uint32_t id) {
    // The id must already be reduced to the key range; a larger one gives null here and the shared
    // empty cell in getValue.
    CTRL_ASSERT(id < MAX_SUBASSISTDATA2_COUNT, return nullptr);
    return assist::recordOf(m_recordSets[0], id);
}

const qen::XlsValue& AssistData2Manger::getValue(uint32_t id, uint32_t column) {
    CTRL_ASSERT(id < MAX_SUBASSISTDATA2_COUNT, return qen::XlsRecord::s_emptyValue);
    return assist::valueOf(m_recordSets[0], id, column);
}
