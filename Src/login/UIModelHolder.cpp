#define CTRL_SOURCE "..\\Src\\UIModelHolder"
#include "UIModelHolder.h"

#include <new>
#include "FailurePolicy.h"
#include "lumetra/Color.h"
#include "lumetra/Model.h"
#include "lumetra/Vector.h"
#include "morvek/Stream.h"

UIModelHolder::UIModelHolder() noexcept = default;

UIModelHolder::~UIModelHolder() { release(); }

bool UIModelHolder::create(const char* path) noexcept {
    // The scenes are drawn at once: load the model now, not in the background.
    qen::ResourceLoader* loader = qen::getResourceLoader();
    const bool wasSynchronous = loader ? loader->setSynchronous(true) : false;
    qen::ModelNode* node = nullptr;
    bool loaded = false;
    // A model that cannot be made counts as one that did not load.
    CTRL_BEST_EFFORT("UIModelHolder::create", [&] {
        node = new (std::nothrow) qen::ModelNode;
        loaded = node && node->create(path, nullptr, 0);
    });
    if (loader) loader->setSynchronous(wasSynchronous);
    if (!loaded) {
        delete node;
        return false;
    }
    // A second load replaces the first model rather than losing it.
    release();
    node_ = node;
    return true;
}

void UIModelHolder::release() noexcept {
    if (!node_) return;
    qen::ModelNode* node = node_;
    node_ = nullptr;
    node->release();
}

void UIModelHolder::update(float now, float delta, qen::IRenderSystem* renderSystem) noexcept {
    if (node_) node_->update(now, delta, renderSystem, qen::Color4::White);
}

void UIModelHolder::render(qen::IRenderSystem* renderSystem) noexcept {
    if (node_) node_->render(renderSystem, true);
}

bool UIModelHolder::setAnimation(const char* name, bool loop) noexcept {
    if (!node_) return false;
    qen::ModelInstance* instance = node_->getModelInstance();
    return instance && instance->setCurrentAnimation(name, loop, true);
}

void UIModelHolder::setPosition(float x, float y, float z) noexcept {
    if (node_) node_->setPosition(qen::Vector3{x, y, z});
}

void UIModelHolder::setScale(float scale) noexcept {
    if (node_) node_->setScale(qen::Vector3{scale, scale, scale});
}

bool UIModelHolder::attach(qen::ModelNode* child, const char* bone, bool flag) noexcept {
    if (!node_ || !child) return false;
    return node_->attachNode(child, bone, flag, 0, 1);
}

void UIModelHolder::setName(const char* name) noexcept {
    // Out of memory: the old name stays.
    CTRL_BEST_EFFORT("UIModelHolder::setName", [&] { name_ = name ? name : ""; });
}
