// The host's visual manager (entity views of the scene).
#pragma once
#include <cstdint>
#include "lumetra/Vector.h"

namespace qen {
class MemoryStream;
class IRenderSystem;
}  // namespace qen
class IEntity;

// A display view of an entity, made by the visual manager and owned by whoever
// asked for it until release().
class EntityView {
public:
    virtual uint32_t getFlag() = 0;
    virtual void setFlag(uint32_t flags) = 0;
    void addFlag(uint32_t flags) { setFlag(getFlag() | flags); }
    void removeFlag(uint32_t flags) { setFlag(getFlag() & ~flags); }
    virtual void setState(uint32_t state) = 0;
    // View commands; a parameter may carry an address (a float, a qen::Color4).
    virtual int32_t command(int32_t cmd, intptr_t param1, intptr_t param2) = 0;
    virtual bool attach(void* parent) = 0;
    virtual void detach() = 0;
    // Destroys the view.
    virtual void release() = 0;
    // Drawing a view outside the map scene (the figures of the login screens):
    // place it, advance it to `now` (ms, `delta` after the last update), draw it.
    // A host that shows no such figures need not provide them.
    virtual void setPosition(const qen::Vector3& /*position*/) {}
    virtual void update(float /*now*/, float /*delta*/) {}
    virtual void render(qen::IRenderSystem* /*renderSystem*/) {}
    // The entity that the view shows; null for a view of no entity.
    virtual IEntity* getEntity() { return nullptr; }

protected:
    ~EntityView() = default;
};

// The scene's filter: asked before an entity view is drawn or picked.
class IPreRenderSink {
public:
    virtual bool onPreRender(void* scene, EntityView* view, void* context) = 0;

protected:
    ~IPreRenderSink() = default;
};

class IVisualManager {
public:
    virtual void setPreRenderSink(IPreRenderSink* sink) = 0;
    virtual IPreRenderSink* getPreRenderSink() = 0;
    virtual bool isEnabled() = 0;
    virtual void setEnabled(bool enabled) = 0;
    // A new view of the given type from a view description (length bytes of the
    // rewound stream); null when none could be made.
    virtual EntityView* createView(uint32_t type, qen::MemoryStream* stream, uint32_t length) { return nullptr; }
    // Target manager: a visual effect on a view, placed and removed by id.
    virtual void addEffect(EntityView* /*view*/, uint32_t /*effectId*/, uint32_t /*a*/, uint32_t /*b*/) {}
    virtual void removeEffect(EntityView* /*view*/, uint32_t /*effectId*/) {}

protected:
    ~IVisualManager() = default;
};
