// The resource loader's switch and scene handles (no scene objects here).
#include "morvek/Stream.h"
#include <atomic>
#include "host/morvek/StandIn.h"

namespace {
class StandInResourceLoader final : public qen::ResourceLoader {
public:
    bool setSynchronous(bool synchronous) override { return synchronous_.exchange(synchronous); }
    bool synchronous() const { return synchronous_.load(); }

private:
    std::atomic<bool> synchronous_{false};
};

StandInResourceLoader& loader() {
    static StandInResourceLoader l;
    return l;
}
}  // namespace

namespace qen {
ResourceLoader* getResourceLoader() { return &loader(); }
SceneObject* getHandleObject(uint32_t) { return nullptr; }
}  // namespace qen

namespace standin {
bool resourceLoaderSynchronous() { return loader().synchronous(); }
}  // namespace standin
