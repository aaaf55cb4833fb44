// The assist data table ("Scp\AssistData.csv", 27 columns), loaded by the
// host's table engine at start-up and read by the host and other modules
// through the exported members.
#pragma once
#include <cstdint>
#include "Export.h"
#include "ModuleAlloc.h"
#include "RecordSet.h"
#include "client/ISchemeEngine.h"
#include "morvek/Singleton.h"

class AssistDataManger;
// The instance registration is part of the exported interface: one for the
// whole process, whichever module asks.
extern template class CTRL_API qen::SingletonEx<AssistDataManger>;

class CTRL_API AssistDataManger final : public qen::SingletonEx<AssistDataManger>,
                                        public qen::ISchemeUpdateSink,
                                        public ModuleAlloc {
public:
    enum : uint32_t { MAX_SUBASSISTDATA_COUNT = qen::RecordSet<1000>::_MaxSubRecordCount };
    static constexpr uint32_t kColumnCount = 27;

    AssistDataManger();
    virtual ~AssistDataManger();
    // The set pointer is owned: a copy would release it twice.
    AssistDataManger(const AssistDataManger&) = delete;
    AssistDataManger& operator=(const AssistDataManger&) = delete;

    // Tables are not read from XML.
    bool OnSchemeLoad(TiXmlDocument* document, const char* name) override;
    bool OnSchemeLoad(qen::ICSVReader* reader, const char* name) override;
    bool OnSchemeUpdate(TiXmlDocument* document, const char* name) override;
    bool OnSchemeUpdate(qen::ICSVReader* reader, const char* name) override;

    // Replaces the table on success; on failure the previous rows stay.
    bool read(qen::ICSVReader* csv);
    // The row stored under the key (id modulo 1000); null when none.
    const qen::XlsRecord* getRecord(uint32_t id);
    // The row's cell; the shared empty cell for a key out of range, no row, or a
    // column outside the row.
    const qen::XlsValue& getValue(uint32_t id, uint32_t column);

private:
    qen::RecordSet<1000>* m_recordSets[1] = {nullptr};
};
