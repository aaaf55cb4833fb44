// The scene's filter of entity views: the host asks it, view by view, whether
// a view is drawn (and can be picked). Other players outside the hero's team
// and the NPCs that belong to another player are hidden.
#pragma once
#include "ModuleAlloc.h"
#include "client/IVisualManager.h"
#include "morvek/Singleton.h"

class PreRenderSink final : public IPreRenderSink, public qen::SingletonEx<PreRenderSink>, public ModuleAlloc {
public:
    // A view with this flag is always drawn.
    static constexpr uint32_t kAlwaysDrawn = 0x80000;
    // Creature type of an NPC that belongs to a player.
    static constexpr int32_t kOwnedNpcType = 5;

    PreRenderSink();
    ~PreRenderSink();
    PreRenderSink(const PreRenderSink&) = delete;
    PreRenderSink& operator=(const PreRenderSink&) = delete;

    // The third argument is the host's draw mode, passed pointer-sized; in
    // mode 0 every view is drawn. The first one is not used.
    bool onPreRender(void* scene, EntityView* view, void* mode) override;

private:
    static bool shown(EntityView* view, void* mode);
};
