// Tooltip texts by numeric id for the GUI scripts, from the table
// "Scp\Tooltip.csc" that the host's table engine reads at the first lookup.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include "ModuleAlloc.h"
#include "client/ISchemeEngine.h"
#include "morvek/Singleton.h"

class TooltipMgr : public qen::ISchemeUpdateSink, public qen::SingletonEx<TooltipMgr>, public ModuleAlloc {
public:
    static constexpr const char* kTableFile = "Scp\\Tooltip.csc";
    // The longest text read from a cell, with its terminator.
    static constexpr int32_t kTextBufferSize = 2048;

    TooltipMgr();
    virtual ~TooltipMgr();
    TooltipMgr(const TooltipMgr&) = delete;
    TooltipMgr& operator=(const TooltipMgr&) = delete;

    // The table is read only from CSV.
    bool OnSchemeLoad(TiXmlDocument* document, const char* name) override;
    bool OnSchemeLoad(qen::ICSVReader* reader, const char* name) override;
    bool OnSchemeUpdate(TiXmlDocument* document, const char* name) override;
    // Rebuilds the table from the rows (column 0 id, column 1 text).
    bool OnSchemeUpdate(qen::ICSVReader* reader, const char* name) override;

    // Loads the table unless it is loaded; a refused file is tried again next time.
    void create();
    // The text of that id, "" when there is none (or the table cannot be loaded).
    std::string findTooltip(uint32_t id);

private:
    using Texts = std::unordered_map<uint32_t, std::string, std::hash<uint32_t>, std::equal_to<uint32_t>,
                                     ModuleAllocator<std::pair<const uint32_t, std::string>>>;

    Texts texts_;
    bool loaded_ = false;
    std::string answer_;
};
