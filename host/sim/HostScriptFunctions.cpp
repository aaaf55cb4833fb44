// The host's own script functions: what the headless host's scripts may do
// that a player does with the mouse.
#include "host/sim/HostScriptFunctions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/IInputManager.h"
#include "client/InputMessages.h"
#include "host/morvek/StandIn.h"
#include "host/sim/InputManager.h"
#include "host/sim/StandInEntity.h"
#include "host/sim/StandInHost.h"
#include "host/sim/StandInWorld.h"
#include "morvek/Lua.h"
#include "tolua++.h"

namespace standin {
namespace {

// A window coordinate from the script: any number whose integral part fits
// an i16 (NaN and infinities do not).
int16_t checkCoordinate(lua_State* L, int index) {
    const lua_Number v = luaL_checknumber(L, index);
    if (!(v > -32769.0 && v < 32768.0)) luaL_argerror(L, index, "window position out of the i16 range");
    return static_cast<int16_t>(v);
}

int checkButton(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return 0;
    const lua_Number v = luaL_checknumber(L, index);
    if (v == 0) return 0;
    if (v == 1) return 1;
    luaL_argerror(L, index, "button 0 (left) or 1 (right) expected");
    return 0;
}

void deliver(IInputManager* input, InputMessageHandler* handler, const MouseMessage& message) {
    // The stand-in's own manager delivers as the host does; another manager
    // (a test's) gets the message straight to the handler it holds.
    if (auto* own = dynamic_cast<InputManager*>(input)) {
        own->deliverMouse(message);
    } else if (handler) {
        handler->onMouseMessage(&message);
    }
}

int luaHostMouseClick(lua_State* L) {
    const int16_t x = checkCoordinate(L, 1);
    const int16_t y = checkCoordinate(L, 2);
    const int button = checkButton(L, 3);
    lua_pushboolean(L, hostMouseClick(x, y, button) ? 1 : 0);
    return 1;
}

// Entity ids travel as Lua numbers: exact integers up to 2^53.
constexpr double kMaxExactId = 9007199254740992.0;

StandInWorld* world() {
    StandInHost* host = StandInHost::current();
    return host ? &host->world() : nullptr;
}

void pushUid(lua_State* L, uint64_t uid) { lua_pushnumber(L, static_cast<lua_Number>(uid)); }

uint64_t checkUid(lua_State* L, int index) {
    const lua_Number v = luaL_checknumber(L, index);
    if (!(v >= 0 && v <= kMaxExactId) || v != static_cast<lua_Number>(static_cast<uint64_t>(v)))
        luaL_argerror(L, index, "an entity id (a whole number from 0 to 2^53) expected");
    return static_cast<uint64_t>(v);
}

const char* kindText(StandInEntity& entity) {
    if (entity.isHero()) return "hero";
    switch (entity.kind()) {
        case EntityKind::kPerson:
            return "person";
        case EntityKind::kNpc: {
            const SCreatureRecord* record = entity.getCreatureRecord();
            const int32_t type = record ? record->creatureType : 0;
            if (type == 3 || type == 4) return "npc";
            if (type == 6) return "pet";
            return "monster";
        }
        case EntityKind::kBox:
            return "box";
        case EntityKind::kMast:
            return "mast";
        case EntityKind::kTank:
            return "tank";
        default:
            return "other";
    }
}

int luaHostHero(lua_State* L) {
    StandInWorld* w = world();
    StandInEntity* hero = w ? w->entities().hero() : nullptr;
    if (!hero) return 0;
    pushUid(L, hero->getUID());
    return 1;
}

int luaHostCurrentMap(lua_State* L) {
    StandInWorld* w = world();
    if (!w || !w->currentMap()) return 0;
    const uint32_t id = w->currentMapId();
    const SMapScheme* record = w->mapRecord(id);
    lua_pushnumber(L, id);
    if (record)
        lua_pushlstring(L, record->name, ::strnlen(record->name, sizeof record->name));
    else
        lua_pushstring(L, "");
    return 2;
}

// An entity argument: its id, or an entity object of the script layer (what
// the library's GetHero or GetEntity answered). An object is looked up among
// the scene's entities by its address and never read, so one whose entity
// has left the scene is simply not in it.
StandInEntity* checkEntity(lua_State* L, int index) {
    StandInWorld* w = world();
    if (lua_type(L, index) == LUA_TUSERDATA) {
        tolua_Error error;
        if (!tolua_isusertype(L, index, "IEntity", 0, &error)) luaL_argerror(L, index, "an entity or its id expected");
        const void* object = tolua_tousertype(L, index, nullptr);
        if (!w || !object) return nullptr;
        for (const auto& e : w->entities().all()) {
            StandInEntity* s = e.get();
            if (object == static_cast<IEntity*>(s) || object == static_cast<ICreature*>(s) ||
                object == static_cast<IPerson*>(s))
                return s;
        }
        return nullptr;
    }
    const uint64_t uid = checkUid(L, index);
    return w ? w->entities().find(uid) : nullptr;
}

int luaHostEntityInfo(lua_State* L) {
    StandInEntity* entity = checkEntity(L, 1);
    if (!entity) return 0;
    const MapTile tile = entity->tile();
    lua_pushstring(L, entity->getName());
    lua_pushstring(L, kindText(*entity));
    lua_pushnumber(L, tile.x);
    lua_pushnumber(L, tile.y);
    return 4;
}

int luaHostEntitiesAround(lua_State* L) {
    const lua_Number r = luaL_checknumber(L, 1);
    if (!(r >= 0 && r <= 1024)) luaL_argerror(L, 1, "a radius of 0 to 1024 tiles expected");
    const int64_t radius = static_cast<int64_t>(r);
    lua_newtable(L);
    StandInWorld* w = world();
    StandInEntity* hero = w ? w->entities().hero() : nullptr;
    if (!hero) return 1;
    const MapTile centre = hero->tile();
    struct Near {
        int64_t distance;
        std::size_t order;
        uint64_t uid;
    };
    std::vector<Near> found;
    const auto& all = w->entities().all();
    for (std::size_t i = 0; i < all.size(); ++i) {
        StandInEntity& e = *all[i];
        if (&e == hero) continue;
        const MapTile t = e.tile();
        const int64_t dx = std::llabs(static_cast<int64_t>(t.x) - centre.x);
        const int64_t dy = std::llabs(static_cast<int64_t>(t.y) - centre.y);
        const int64_t d = std::max(dx, dy);
        if (d <= radius) found.push_back({d, i, e.getUID()});
    }
    std::sort(found.begin(), found.end(), [](const Near& a, const Near& b) {
        return a.distance != b.distance ? a.distance < b.distance : a.order < b.order;
    });
    for (std::size_t i = 0; i < found.size(); ++i) {
        pushUid(L, found[i].uid);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

int luaHostClockMs(lua_State* L) {
    lua_pushnumber(L, standin::tickMs());
    return 1;
}

}  // namespace

bool hostMouseClick(int16_t x, int16_t y, int button) {
    StandInHost* host = StandInHost::current();
    IInputManager* input = host ? host->getInputManager() : nullptr;
    if (!input || !input->getInputHandler()) return false;

    MouseMessage down{};
    down.kind = button == 1 ? kMouseRightDown : kMouseLeftDown;
    down.x = x;
    down.y = y;
    down.keyFlags = button == 1 ? kKeyFlagRightHeld : kKeyFlagLeftHeld;
    deliver(input, input->getInputHandler(), down);

    // The handler may have changed on the way down (a form left, say): the
    // click goes to whichever handler is current now, or nowhere.
    MouseMessage up{};
    up.kind = button == 1 ? MouseMessage::kRightClick : MouseMessage::kLeftClick;
    up.x = x;
    up.y = y;
    up.keyFlags = 0;
    deliver(input, input->getInputHandler(), up);
    return true;
}

void openHostScriptFunctions(lua_State* L) {
    if (!L) return;
    lua_register(L, "HostMouseClick", luaHostMouseClick);
    lua_register(L, "HostHero", luaHostHero);
    lua_register(L, "HostCurrentMap", luaHostCurrentMap);
    lua_register(L, "HostEntityInfo", luaHostEntityInfo);
    lua_register(L, "HostEntitiesAround", luaHostEntitiesAround);
    lua_register(L, "HostClockMs", luaHostClockMs);
}

}  // namespace standin
