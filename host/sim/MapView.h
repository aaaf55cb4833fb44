// The host's map view: records every scene load with its arguments, reports
// progress through the callback in a few steps and can be made to fail.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>
#include "client/IMapView.h"

namespace standin {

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

class MapView final : public IMapView {
public:
    // Progress of a successful load: onProgress(i * 100 / steps, 100) for
    // i = 1..steps. A failing load reports the first half of the steps.
    static constexpr uint32_t kDefaultSteps = 4;

    bool loadScene(const char* mapFile, const char* secondFile, const ViewRect& view, IVisualManager* visualManager,
                   bool flag, const void* entryData, LoadingSceneCallback* callback) override;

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

    // --- records
    const std::vector<SceneLoad>& loads() const { return loads_; }
    // The map file of the last load that succeeded ("" before any).
    const std::string& loadedMap() const { return loaded_; }
    void clearRecords() { loads_.clear(); }

private:
    uint32_t steps_ = kDefaultSteps;
    uint32_t failNext_ = 0;
    std::set<std::string> failMaps_;
    std::vector<SceneLoad> loads_;
    std::string loaded_;
};

}  // namespace standin
