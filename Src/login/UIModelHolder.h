// One render-engine model of the login-side scenes, with a name and a value
// for its owner. It loads synchronously; on a holder whose model did not load
// every operation does nothing.
#pragma once
#include <cstdint>
#include <string>
#include "ModuleAlloc.h"

namespace qen {
class IRenderSystem;
class ModelNode;
}  // namespace qen

class UIModelHolder : public ModuleAlloc {
public:
    UIModelHolder() noexcept;
    ~UIModelHolder();
    UIModelHolder(const UIModelHolder&) = delete;
    UIModelHolder& operator=(const UIModelHolder&) = delete;

    // Loads the model file; false leaves the holder as it was.
    bool create(const char* path) noexcept;
    // Ends the model; the holder stays, without a model.
    void release() noexcept;

    void update(float now, float delta, qen::IRenderSystem* renderSystem) noexcept;
    void render(qen::IRenderSystem* renderSystem) noexcept;
    // Plays the named animation; false without a model or without that animation.
    bool setAnimation(const char* name, bool loop) noexcept;
    void setPosition(float x, float y, float z) noexcept;
    void setScale(float scale) noexcept;
    // The child model follows the bone of this one; false when it was not attached.
    bool attach(qen::ModelNode* child, const char* bone, bool flag) noexcept;

    void setUserValue(const uint32_t& value) noexcept { userValue_ = value; }
    uint32_t getUserValue() const noexcept { return userValue_; }
    void setName(const char* name) noexcept;
    const std::string& getName() const noexcept { return name_; }
    // The model, or null.
    qen::ModelNode* getNode() const noexcept { return node_; }

private:
    qen::ModelNode* node_ = nullptr;
    std::string name_;
    uint32_t userValue_ = 0;
};
