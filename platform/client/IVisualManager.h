// The host's visual manager (entity views of the scene).
#pragma once
#include <cstdint>

class EntityView;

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

protected:
    ~IVisualManager() = default;
};
