// Functions of the host itself that scripts of the headless host may call,
// beside the library's exported ones.
//
//   HostMouseClick(x, y [, button])  -> bool
//     Clicks at a window position as the mouse does: a button-down message,
//     then the button's click message, both handed to the input manager's
//     current handler. x and y are client pixels (i16; a fraction is cut
//     toward zero); button 0 (left, the default) or 1 (right). Answers true
//     when a handler received the messages, false when there was none (then
//     nothing happens). Bad arguments raise a script error.
//
// What a real host's bindings give its GUI about the world (texts in the
// client's code page; entity ids are numbers, exact up to 2^53):
//
//   HostHero()                -> uid, or nil outside the game (no hero yet)
//   HostCurrentMap()          -> map id, map name; nil without a current map
//   HostEntityInfo(entity)    -> name, kind, x, y; nil for one not in the scene
//     entity: its id, or an entity object that a library function answered
//     (GetHero, GetEntity, ...), found by its address and never read
//     kind: "hero", "person", "npc", "monster", "pet", "box", "mast", "tank"
//     or "other" (the monster kind by its record's creature type: 3 and 4
//     NPCs, 6 pets, others monsters); x, y its tile now
//   HostEntitiesAround(radius) -> {uid, ...}: the scene's entities other than
//     the hero whose tile lies within radius tiles of the hero's on both axes
//     (0 to 1024), nearest first (by the larger axis distance, then scene
//     order); an empty table without a hero
//   HostClockMs()             -> the host's clock in milliseconds
#pragma once
#include <cstdint>

struct lua_State;

namespace standin {

// The host's mouse message kinds of a button press. The library reads only
// the click kinds (2 and 4, sent when the button comes up); the down kinds
// sit just below them and are ignored by the library.
constexpr uint32_t kMouseLeftDown = 1;
constexpr uint32_t kMouseRightDown = 3;

// Bits of the key flags while a button is held (on its down message only;
// the click that follows carries no held button and no modifier key).
constexpr uint32_t kKeyFlagLeftHeld = 0x01;
constexpr uint32_t kKeyFlagRightHeld = 0x02;

// Registers the host's own script functions as globals of the state.
void openHostScriptFunctions(lua_State* L);

// What HostMouseClick does once its arguments are checked (button 0 left,
// 1 right); false when there is no host or no input handler.
bool hostMouseClick(int16_t x, int16_t y, int button);

}  // namespace standin
