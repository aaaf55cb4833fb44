// The host's service object: every host service the library uses is fetched
// from it at each use (qen::getClientGlobal), never kept.
#pragma once
#include <cstdint>
#include "client/IAreaClient.h"
#include "client/IChatClient.h"
#include "client/IEntityClient.h"
#include "client/IEventEngine.h"
#include "client/IGameService.h"
#include "client/IInputManager.h"
#include "client/ILuaEngine.h"
#include "client/IMapView.h"
#include "client/IMessageDispatcher.h"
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
    // The client time in milliseconds (wrapping at 2^32): the one clock of the
    // HUD's timings (cast bar, notice lists, minimap).
    virtual uint32_t getTime() = 0;
    // The hero, entities, maps and the scheme centre of records.
    virtual IEntityClient* getEntityClient() = 0;
    // Scene loading, the world's tiles, paths, views and coordinates.
    virtual IMapView* getMapView() = 0;
    virtual ISoundEngine* getSoundEngine() = 0;
    // The hero's team; null when the host has no team client.
    virtual ITeamClient* GetTeamClient() = 0;
    // The skill table of the host (cast bar names); null when there is none.
    virtual ISkillClient* getSkillClient() = 0;
    // The scene's selected object (a view's visual handle; null: none).
    virtual void setSelectedObject(EntityView* view) = 0;
    // System tips for the player.
    virtual IChatClient* getChatClient() = 0;
    // Told when the player leaves the game world.
    virtual IGameService* getGameService() = 0;
    // The hero's named area.
    virtual IAreaClient* getAreaClient() = 0;

protected:
    ~IClientGlobal() = default;
};
