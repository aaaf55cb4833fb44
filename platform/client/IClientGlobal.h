// The host's service object: every host service the library uses is fetched
// from it at each use (qen::getClientGlobal), never kept.
#pragma once
#include <cstdint>
#include "client/IEntityClient.h"
#include "client/IEventEngine.h"
#include "client/IInputManager.h"
#include "client/ILuaEngine.h"
#include "client/IMapView.h"
#include "client/IMessageDispatcher.h"
#include "client/IMinimapHost.h"
#include "client/INetConnection.h"
#include "client/INetStatus.h"
#include "client/IRenderSystem.h"
#include "client/ISchemeEngine.h"
#include "client/ISkillClient.h"
#include "client/ISoundEngine.h"
#include "client/ITeamClient.h"
#include "client/IVisualManager.h"
#include "morvek/ClientGlobal.h"
#include "morvek/Timer.h"

class IClientGlobal {
public:
    virtual qen::IRenderSystem* getRenderSystem() = 0;
    virtual IEventEngine* getEventEngine() = 0;
    virtual ISchemeEngine* getSchemeEngine() = 0;
    virtual qen::TimerAxis* getTimerAxis() = 0;
    virtual ILuaEngine* getLuaEngine() = 0;
    virtual IMessageDispatcher* getMessageDispatcher() = 0;
    virtual IInputManager* getInputManager() = 0;
    virtual IVisualManager* getVisualManager() = 0;
    virtual INetConnection* getNetConnection() = 0;
    virtual INetStatus* getNetStatus() = 0;

    virtual void refreshNow() = 0;
    virtual void setNetFilter(void* filter) = 0;
    virtual void reportClientStage(uint32_t flag, const char* text) = 0;
    // The hero, entities, maps and the scheme centre of records.
    virtual IEntityClient* getEntityClient() { return nullptr; }
    // Scene loading (and the world's coordinates, paths and picking).
    virtual IMapView* getMapView() { return nullptr; }
    virtual ISoundEngine* getSoundEngine() { return nullptr; }
    // The hero's team; null when the host has no team client.
    virtual ITeamClient* GetTeamClient() { return nullptr; }
    // The skill table of the host (cast bar names); null when there is none.
    virtual ISkillClient* getSkillClient() { return nullptr; }
    // Target manager: the scene's selected object (a view's visual handle; null: none).
    virtual void setSelectedObject(EntityView* /*view*/) {}
    // Minimap: the minimap picture, scene view, entity views and areas (null: none).
    virtual IMinimapHost* getMinimapHost() { return nullptr; }

protected:
    ~IClientGlobal() = default;
};
