// The scene's filter of entity views.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"
#include "client/IVisualManager.h"

class PreRenderSink final : public IPreRenderSink, public qen::SingletonEx<PreRenderSink>, public ModuleAlloc {
public:
    PreRenderSink();
    ~PreRenderSink();
    PreRenderSink(const PreRenderSink&) = delete;
    PreRenderSink& operator=(const PreRenderSink&) = delete;

    // Every view is drawn.
    bool onPreRender(void* scene, EntityView* view, void* context) override { return true; }
};
