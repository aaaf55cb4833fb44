// The second assist data table ("Scp\AssistData2.csv").
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "Export.h"
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"
#include "client/ISchemeEngine.h"

// The sink that FormManager::create passes to loadTable; CSV input is accepted and XML input
// refused.
class CTRL_API AssistData2Manger final : public qen::SingletonEx<AssistData2Manger>, public qen::ISchemeUpdateSink, public ModuleAlloc {
public:
    AssistData2Manger();
    ~AssistData2Manger();
    AssistData2Manger(const AssistData2Manger&) = delete;
    AssistData2Manger& operator=(const AssistData2Manger&) = delete;

    bool OnSchemeLoad(TiXmlDocument* document, const char* name) override { return false; }
    // A first load and a later update take the same path, so code added to OnSchemeUpdate serves
    // both.
    bool OnSchemeLoad(qen::ICSVReader* reader, const char* name) override { return OnSchemeUpdate(reader, name); }
    bool OnSchemeUpdate(TiXmlDocument* document, const char* name) override { return false; }
    // Returns true without touching the reader, so no rows are kept.
    bool OnSchemeUpdate(qen::ICSVReader* reader, const char* name) override { return true; }
};
