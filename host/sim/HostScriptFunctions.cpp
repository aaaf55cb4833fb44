// The host's own script functions: what the headless host's scripts may do
// that a player does with the mouse.
#include "host/sim/HostScriptFunctions.h"

#include "client/IInputManager.h"
#include "client/InputMessages.h"
#include "host/sim/InputManager.h"
#include "host/sim/StandInHost.h"
#include "morvek/Lua.h"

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
}

}  // namespace standin
