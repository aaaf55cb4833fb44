// The assist data table ("Scp\AssistData.csv").
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "Export.h"
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"
#include "client/ISchemeEngine.h"

// Passed by FormManager::create as the sink of the first table load; it takes CSV and turns XML
// down.
class CTRL_API AssistDataManger final : public qen::SingletonEx<AssistDataManger>, public qen::ISchemeUpdateSink, public ModuleAlloc {
public:
    AssistDataManger();
    ~AssistDataManger();
    AssistDataManger(const AssistDataManger&) = delete;
    AssistDataManger& operator=(const AssistDataManger&) = delete;

    bool OnSchemeLoad(TiXmlDocument* document, const char* name) override { return false; }
    // Forwards to the update overload, so parsing needs to be written once for both calls.
    bool OnSchemeLoad(qen::ICSVReader* reader, const char* name) override { return OnSchemeUpdate(reader, name); }
    bool OnSchemeUpdate(TiXmlDocument* document, const char* name) override { return false; }
    // Accepts the table without reading it; an empty or null reader gives true as well.
    bool OnSchemeUpdate(qen::ICSVReader* reader, const char* name) override { return true; }
};
