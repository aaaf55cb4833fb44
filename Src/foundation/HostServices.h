// The host's services, fetched from the client global at each use and never
// kept (the host may replace them). Each answers null when the host has no
// client global yet or no such service.
#pragma once
#include "client/IClientGlobal.h"
#include "morvek/ClientGlobal.h"

namespace host {

inline IClientGlobal* global() noexcept { return qen::getClientGlobal(); }

inline IEventEngine* eventEngine() noexcept {
    IClientGlobal* g = global();
    return g ? g->getEventEngine() : nullptr;
}
inline qen::TimerAxis* timerAxis() noexcept {
    IClientGlobal* g = global();
    return g ? g->getTimerAxis() : nullptr;
}
inline IMessageDispatcher* dispatcher() noexcept {
    IClientGlobal* g = global();
    return g ? g->getMessageDispatcher() : nullptr;
}
inline IEntityClient* entityClient() noexcept {
    IClientGlobal* g = global();
    return g ? g->getEntityClient() : nullptr;
}
inline IMapView* mapView() noexcept {
    IClientGlobal* g = global();
    return g ? g->getMapView() : nullptr;
}
inline ILuaEngine* luaEngine() noexcept {
    IClientGlobal* g = global();
    return g ? g->getLuaEngine() : nullptr;
}
inline IVisualManager* visualManager() noexcept {
    IClientGlobal* g = global();
    return g ? g->getVisualManager() : nullptr;
}
inline INetConnection* connection() noexcept {
    IClientGlobal* g = global();
    return g ? g->getNetConnection() : nullptr;
}
inline IInputManager* inputManager() noexcept {
    IClientGlobal* g = global();
    return g ? g->getInputManager() : nullptr;
}
inline INetStatus* netStatus() noexcept {
    IClientGlobal* g = global();
    return g ? g->getNetStatus() : nullptr;
}
inline ISkillClient* skillClient() noexcept {
    IClientGlobal* g = global();
    return g ? g->getSkillClient() : nullptr;
}
inline ITeamClient* teamClient() noexcept {
    IClientGlobal* g = global();
    return g ? g->GetTeamClient() : nullptr;
}
inline ISchemeEngine* schemeEngine() noexcept {
    IClientGlobal* g = global();
    return g ? g->getSchemeEngine() : nullptr;
}
inline qen::IRenderSystem* renderSystem() noexcept {
    IClientGlobal* g = global();
    return g ? g->getRenderSystem() : nullptr;
}
inline ISoundEngine* soundEngine() noexcept {
    IClientGlobal* g = global();
    return g ? g->getSoundEngine() : nullptr;
}
inline IChatClient* chatClient() noexcept {
    IClientGlobal* g = global();
    return g ? g->getChatClient() : nullptr;
}
inline IGameService* gameService() noexcept {
    IClientGlobal* g = global();
    return g ? g->getGameService() : nullptr;
}
inline IAreaClient* areaClient() noexcept {
    IClientGlobal* g = global();
    return g ? g->getAreaClient() : nullptr;
}
// The host's client time in milliseconds; 0 before the host made its global.
inline uint32_t clientTime() noexcept {
    IClientGlobal* g = global();
    return g ? g->getTime() : 0;
}
// The records the entity client reads its entities from (maps, creatures).
inline ISchemeCenter* schemeCenter() noexcept {
    IEntityClient* entities = entityClient();
    return entities ? entities->getSchemeCenter() : nullptr;
}
// The player's own character, or null outside the game.
inline IPerson* hero() noexcept {
    IEntityClient* entities = entityClient();
    return entities ? entities->getHero() : nullptr;
}

}  // namespace host
