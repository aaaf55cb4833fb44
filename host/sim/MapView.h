// The host's map view. Scene loads are recorded with their arguments, report
// progress through the callback in a few steps and can be made to fail; a
// scene's world file ("Maps\x.mp" in the client folder, host/README.md) is read
// at its load and becomes the map's world when the entity client takes the map
// id. Everything else answers from the stand-in world's current map: tiles and
// paths (TilePathFinder), the scene's views, and conversions with a camera on
// the hero (one window pixel per world unit; the camera's point is the
// window's centre).
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "client/IMapView.h"
#include "client/IRenderSystem.h"
#include "host/sim/StandInMiniMap.h"
#include "host/sim/TilePathFinder.h"
#include "host/sim/WorldMap.h"

namespace standin {

class StandInWorld;
class SceneView;

struct SceneLoad {
    std::string mapFile;
    std::string secondFile;
    ViewRect view;
    IVisualManager* visualManager = nullptr;
    bool flag = false;
    std::vector<uint8_t> entryData;  // the 8 bytes at the entry address
    bool withCallback = false;
    bool succeeded = false;
};

class MapView : public IMapView {
public:
    // Progress of a successful load: onProgress(i * 100 / steps, 100) for
    // i = 1..steps. A failing load reports the first half of the steps.
    static constexpr uint32_t kDefaultSteps = 4;
    // The most tiles that findNextTile's answer may hold.
    static constexpr int32_t kMaxNextTiles = 256;

    // world: the world whose current map is answered (null: none, as before
    // any scene); renderSystem: the window size (null: 1024 x 768).
    explicit MapView(StandInWorld* world = nullptr, qen::IRenderSystem* renderSystem = nullptr)
        : world_(world), render_(renderSystem) {}
    virtual ~MapView() = default;

    // A scene whose world file exists but is not valid is refused (false) with
    // an "ERROR: " trace line naming the file, the line and the fault.
    bool loadScene(const char* mapFile, const char* secondFile, const ViewRect& view, IVisualManager* visualManager,
                   bool flag, const void* entryData, LoadingSceneCallback* callback) override;
    int32_t getTileDistance(int32_t ax, int32_t ay, int32_t bx, int32_t by) override;
    // The shortest way in steps. Blocked tiles are never entered; with
    // avoidFlagged, tiles with water (0x10) or no-walk (0x2000) marks are not
    // either, nor occupied tiles (0x10000) unless inArea.
    bool findPath(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, const MapTile** tiles, int32_t* count,
                  bool inArea, bool avoidFlagged) override;
    // As findPath without inArea, for ways of at most kMaxNextTiles tiles.
    bool findNextTile(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, const MapTile** tiles, int32_t* count,
                      bool avoidFlagged) override;
    bool isTileBlocked(int32_t x, int32_t y) override;
    const STileHandle* getTileHandles(int32_t x, int32_t y) override;
    bool tileToWorld(int32_t originX, int32_t originY, int32_t x, int32_t y, MapPoint& world) override;
    bool mapTileToWorld(int32_t x, int32_t y, MapPoint& world) override;
    bool worldToTile(const MapPoint& world, MapTile& tile) override;
    bool worldToScreen(const MapPoint& world, MapPoint& screen) override;
    bool tileToScreen(int32_t x, int32_t y, MapPoint& screen) override;
    bool screenToTile(const MapPoint& screen, MapTile& tile) override;
    bool screenToScene(const MapPoint& screen, MapPoint& scene) override;
    // The views of the scene's entities in scene order, then the views of no entity.
    EntityView* firstEntity() override;
    EntityView* nextEntity() override;
    bool pickViews(const MapPoint& screen, EntityView** views, int32_t* count, EntityView* heroView) override;
    IMiniMap* getMiniMap() override;
    const int32_t* getViewRect() override;

    // --- the scene that a load read, taken by the entity client with the map id
    // The map id's world: the world file of the last load when it had one.
    void installScene(uint32_t mapId);

    // --- set by tests
    void setProgressSteps(uint32_t steps) { steps_ = steps; }
    // The next n loads fail, whatever the map.
    void failNextLoads(uint32_t n) { failNext_ = n; }
    // Every load of this map file ("Maps\x.mp") fails until cleared.
    void failMap(const std::string& mapFile) { failMaps_.insert(mapFile); }
    void clearFailures() {
        failNext_ = 0;
        failMaps_.clear();
    }
    // A camera that stays at this world point (instead of on the hero).
    void setCamera(const MapPoint& world) { camera_ = world; }
    void followHero() { camera_.reset(); }
    void setMiniMapPresent(bool present) { miniMapPresent_ = present; }
    StandInMiniMap& miniMap() { return miniMap_; }

    // --- records
    const std::vector<SceneLoad>& loads() const { return loads_; }
    // The map file of the last load that succeeded ("" before any).
    const std::string& loadedMap() const { return loaded_; }
    // The fault of the last world file refused ("" when none was).
    const std::string& lastError() const { return lastError_; }
    uint32_t pathRequests() const { return pathRequests_; }
    void clearRecords() { loads_.clear(); }

protected:
    // The scene's views in order, for the iteration and the pick.
    struct SceneItem {
        uint64_t uid;  // an entity's view
        size_t loose;  // else the index of a view of no entity
        bool isLoose;
    };
    EntityView* resolve(const SceneItem& item);
    void snapshot(std::vector<SceneItem>& out);
    bool camera(MapPoint& centre);
    void windowSize(int32_t& w, int32_t& h);

    StandInWorld* world_;
    qen::IRenderSystem* render_;

private:
    bool search(const MapTile& from, const MapTile& to, uint32_t avoid, const MapTile** tiles, int32_t* count,
                int32_t limit);

    uint32_t steps_ = kDefaultSteps;
    uint32_t failNext_ = 0;
    std::set<std::string> failMaps_;
    std::vector<SceneLoad> loads_;
    std::string loaded_;
    std::string lastError_;
    std::optional<WorldMap> pendingScene_;
    MapTile pendingTile_;
    TilePathFinder finder_;
    std::vector<MapTile> path_;
    uint32_t pathRequests_ = 0;
    std::vector<SceneItem> items_;
    size_t cursor_ = 0;
    std::vector<SceneItem> pickItems_;
    std::vector<EntityView*> picked_;
    std::optional<MapPoint> camera_;
    int32_t viewRect_[4] = {0, 0, 0, 0};
    bool miniMapPresent_ = true;
    StandInMiniMap miniMap_;
};

}  // namespace standin
