#include "host/sim/MapView.h"
#include <cstring>

namespace standin {

bool MapView::loadScene(const char* mapFile, const char* secondFile, const ViewRect& view,
                        IVisualManager* visualManager, bool flag, const void* entryData,
                        LoadingSceneCallback* callback) {
    SceneLoad load;
    load.mapFile = mapFile ? mapFile : "";
    load.secondFile = secondFile ? secondFile : "";
    load.view = view;
    load.visualManager = visualManager;
    load.flag = flag;
    if (entryData) {
        const auto* bytes = static_cast<const uint8_t*>(entryData);
        load.entryData.assign(bytes, bytes + 8);
    }
    load.withCallback = callback != nullptr;

    bool fail = failMaps_.count(load.mapFile) != 0;
    if (failNext_ > 0) {
        --failNext_;
        fail = true;
    }
    const uint32_t steps = steps_ == 0 ? 1 : steps_;
    const uint32_t reported = fail ? steps / 2 : steps;
    // Recorded before the progress calls, so a callback sees its own load.
    loads_.push_back(load);
    const size_t index = loads_.size() - 1;
    if (callback) {
        for (uint32_t i = 1; i <= reported; ++i) callback->onProgress(i * 100 / steps, 100);
    }
    loads_[index].succeeded = !fail;
    if (!fail) loaded_ = load.mapFile;
    return !fail;
}

}  // namespace standin
