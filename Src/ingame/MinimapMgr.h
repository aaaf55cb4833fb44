// The minimap: one icon per entity near the view centre (the scripts draw
// them), the map name with the hero's coordinates, and the hero's named area.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>
#include "ModuleAlloc.h"
#include "client/IEventEngine.h"
#include "client/MapTile.h"
#include "morvek/Singleton.h"

class EntityView;
namespace qengui {
class Canvas;
}

class MinimapMgr : public qen::IEventExecuteSink, public qen::SingletonEx<MinimapMgr>, public ModuleAlloc {
public:
    MinimapMgr();
    virtual ~MinimapMgr();
    MinimapMgr(const MinimapMgr&) = delete;
    MinimapMgr& operator=(const MinimapMgr&) = delete;

    // Host event 11 (map changed) re-announces the map name.
    void OnExecute(uint16_t eventId, uint8_t sourceType, uint32_t sourceId, const void* data, uint32_t length) override;

    // Adds the minimap's script events to the form manager's event set.
    void init();
    void setMapName(const std::string& name) { mapName_ = name; }
    const std::string& getMapName() const noexcept { return mapName_; }
    // Fires "OnMapNameUpdate" with the hero's coordinates.
    void onUpdateMapName();
    // Once per frame from the game form (inside "GameForm::update MinimapMgr").
    void update();
    // One icon pass.
    void refresh(bool force);
    void setOpenState(bool open) { open_ = open; }
    bool isOpen() const noexcept { return open_; }
    void setMinimapRect(float, float, float, float) {}

    const std::string* acquireItemName();
    void releaseItem(const std::string* name);

private:
    void updateFrame();
    struct MinimapObj {
        const std::string* name;
        int32_t x, y;
        float alpha;
        uint32_t flags;
    };

    void updateView();
    void checkArea();
    void releaseAll();
    // Takes an icon record out, keeping its node for the next icon: the full
    // release every 2000 ms then costs no allocation once the scene is known.
    void dropObject(uint64_t uid) noexcept;
    // Puts a record in, in a kept node when there is one.
    void addObject(uint64_t uid, const MinimapObj& obj);
    // A new icon, announced to the scripts once the walk is over.
    struct NewIcon {
        uint64_t uid;
        const std::string* name;
        float x, y, alpha;
    };
    // Tells the scripts of the walk's new icons. A handler may walk the scene
    // itself (FindSpecialIDEntity): the host has one cursor, so no handler
    // runs inside the refresh's walk.
    void announceNewIcons();
    // One view of the refresh's walk over the scene.
    void handleView(EntityView* view, EntityView* heroView, const int32_t* worldRect, qengui::Canvas& canvas,
                    bool& heroSeen, MapPoint& heroPos);

    bool open_ = false;
    std::string mapName_;
    std::unordered_map<uint64_t, MinimapObj, std::hash<uint64_t>, std::equal_to<uint64_t>,
                       ModuleAllocator<std::pair<const uint64_t, MinimapObj>>>
        objects_;
    std::vector<decltype(objects_)::node_type, ModuleAllocator<decltype(objects_)::node_type>> spareNodes_;
    // Kept from refresh to refresh, so that announcing costs no allocation
    // once the scene is known.
    std::vector<NewIcon, ModuleAllocator<NewIcon>> newIcons_;
    uint32_t nameCounter_ = 0;
    uint32_t lastRefreshTime_ = 0;
    uint32_t lastAreaId_ = 0xFFFFFFFFu;
    uint32_t lastReleaseTime_ = 0;
    bool mapNameSent_ = false;
    std::map<std::string, bool, std::less<std::string>, ModuleAllocator<std::pair<const std::string, bool>>> namePool_;
    int32_t centreX_ = 0, centreY_ = 0;
    int32_t viewLeft_ = 0, viewTop_ = 0, viewRight_ = 0, viewBottom_ = 0;
    int32_t viewRadiusSq_ = 0;
    bool recentred_ = false;
};
