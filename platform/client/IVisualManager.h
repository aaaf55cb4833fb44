// The host's visual manager (entity views of the scene).
#pragma once
#include <cstdint>
#include "client/MapTile.h"
#include "client/ViewRect.h"
#include "lumetra/Vector.h"

namespace qen {
class MemoryStream;
class IRenderSystem;
}  // namespace qen
class IEntity;

// View commands (EntityView::command).
// The tile where the view's current movement ends: param1 points at a MapTile
// (when the view does not move: its tile).
constexpr int32_t kViewCommandMoveEnd = 32;
// The view's colour: param1 points at a qen::Color4 (r, g, b, a), filled in.
constexpr int32_t kViewCommandColour = 39;

// A display view of an entity. The scene's views belong to their entities;
// a view made by the visual manager is owned by whoever asked for it until
// release().
class EntityView {
public:
    virtual uint32_t getFlag() = 0;
    virtual void setFlag(uint32_t flags) = 0;
    void addFlag(uint32_t flags) { setFlag(getFlag() | flags); }
    void removeFlag(uint32_t flags) { setFlag(getFlag() & ~flags); }
    // Whether every bit of flags is set.
    virtual bool hasFlags(uint32_t flags) = 0;
    virtual void setState(uint32_t state) = 0;
    // View commands; a parameter may carry an address (a float, a qen::Color4,
    // a MapTile).
    virtual int32_t command(int32_t cmd, intptr_t param1, intptr_t param2) = 0;
    virtual bool attach(void* parent) = 0;
    virtual void detach() = 0;
    // Destroys a view made by the visual manager.
    virtual void release() = 0;
    // Drawing a view outside the map scene (the figures of the login screens):
    // place it, advance it to `now` (ms, `delta` after the last update), draw it.
    virtual void setPosition(const qen::Vector3& position) = 0;
    virtual void update(float now, float delta) = 0;
    virtual void render(qen::IRenderSystem* renderSystem) = 0;
    // The entity that the view shows; null for a view of no entity.
    virtual IEntity* getEntity() = 0;
    // The figure's rectangle in window pixels, relative to the view's anchor.
    virtual void getRect(ViewRect& rect) = 0;
    // The anchor's position in world units.
    virtual void getPosition(MapPoint& world) = 0;
    // The facing in whole degrees: 0 along the tile x axis, 90 along y.
    virtual int32_t getDirection() = 0;
    virtual void setDirection(int32_t degrees) = 0;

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
    virtual EntityView* createView(uint32_t type, qen::MemoryStream* stream, uint32_t length) = 0;
    // A visual effect on a view, placed and removed by id.
    virtual void addEffect(EntityView* view, uint32_t effectId, uint32_t a, uint32_t b) = 0;
    virtual void removeEffect(EntityView* view, uint32_t effectId) = 0;
    // A one-off effect on a ground tile (1003: the walk target).
    virtual void playGroundEffect(uint32_t effectId, int32_t x, int32_t y) = 0;

protected:
    ~IVisualManager() = default;
};
