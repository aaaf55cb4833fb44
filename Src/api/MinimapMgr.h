// The minimap.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include <string>
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class MinimapMgr : public qen::SingletonEx<MinimapMgr>, public ModuleAlloc {
public:
    MinimapMgr();
    ~MinimapMgr();
    MinimapMgr(const MinimapMgr&) = delete;
    MinimapMgr& operator=(const MinimapMgr&) = delete;

    void setMapName(const std::string& name) { mapName_ = name; }
    const std::string& getMapName() const noexcept { return mapName_; }

private:
    std::string mapName_;
};
