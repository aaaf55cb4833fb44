-- The game screen of the headless client: once the hero stands in the world it
-- shows who and where the hero is and what stands around it, opens the
-- minimap and reports its icons and the named area, asks the world service to
-- lift the anti-addiction limit, and after a few seconds of the host's clock
-- goes back to actor selection.
--
-- The hero, its map and places on the map come from the library's script
-- functions; names, kinds and tiles of entities, and who stands around the
-- hero, from the host's own (what a real host's bindings give its GUI).

World = World or {}
-- How far around the hero the screen lists entities, in tiles.
World.nearRadius = 12
-- How long the client stays in the world, in ms of the host's clock.
World.stayMs = 4000
-- A sample ID number in the form the world service checks (never printed).
World.sampleId = "11010519491231002X"
-- The town's blacksmith, found by the record id of its NPC.
World.npcRecord = 5001
-- The map the town's east mast leads to.
World.otherMap = 2

-- entity: an entity object of the library or an entity id.
local function entityText(entity)
  local name, kind, x, y = HostEntityInfo(entity)
  if not name then
    if type(entity) == "number" then return "entity " .. string.format("%.0f", entity) .. " (gone)" end
    return "an entity no longer in the scene"
  end
  if name == "" then name = "(no name)" end
  return name .. " (" .. kind .. ") at (" .. x .. ", " .. y .. ")"
end

local function showWorld(hero)
  local name, _, x, y = HostEntityInfo(hero)
  if not name then return false end
  local mapId = GetMapID()
  Screen.say("hero: " .. name .. " on map " .. mapId .. " " .. GetMapName(mapId) .. " (zone " .. GetZoneID() ..
    ") at tile (" .. x .. ", " .. y .. ")")
  local onScreen = GetEntityScreenPosition(hero)
  Screen.say("hero on the screen at (" .. onScreen.x .. ", " .. onScreen.y .. ")")
  local found, freeX, freeY = FindEmptyTile(x + 1, y, 0, 0)
  if found then
    Screen.say("free tile beside the hero: (" .. freeX .. ", " .. freeY .. ")")
  else
    Screen.say("no free tile beside the hero")
  end
  local npc = FindSpecialIDEntity(World.npcRecord)
  if npc == -1 then
    Screen.say("NPC of record " .. World.npcRecord .. ": not on this map")
  else
    Screen.say("NPC of record " .. World.npcRecord .. ": " .. entityText(npc))
  end
  Screen.say("map " .. mapId .. " is the same map as " .. mapId .. ": " .. tostring(IsSameMap(mapId, mapId, true)) ..
    "; as " .. World.otherMap .. ": " .. tostring(IsSameMap(mapId, World.otherMap, false)))
  local near = HostEntitiesAround(World.nearRadius)
  Screen.say(#near .. " entities within " .. World.nearRadius .. " tiles:")
  for _, uid in ipairs(near) do
    Screen.say("  near: " .. entityText(uid))
  end
  World.heroName = name
  return true
end

-- Once per frame, after the screens' own step.
local screenFrame = OnHostFrame
function OnHostFrame()
  if screenFrame then screenFrame() end
  if not World.inGame then return end
  if not World.shownAt then
    local hero = GetHero()
    if not hero or not showWorld(hero) then return end
    World.shownAt = HostClockMs()
    Screen.later(function()
      Screen.say("script: SetMinimapOpenState(true)")
      SetMinimapOpenState(true)
    end)
    Screen.later(function()
      Screen.say("script: RemoveAntiAddict(\"" .. World.heroName .. "\", <ID number>)")
      RemoveAntiAddict(World.heroName, World.sampleId)
    end)
    return
  end
  if not World.leaving and HostClockMs() - World.shownAt >= World.stayMs then
    World.leaving = true
    Screen.say("script: ToSelectActor()")
    ToSelectActor()
  end
end

function World_OnGameEnter(args)
  Screen.say("== game form")
  Screen.say("event OnGameEnter")
  World.inGame = true
  World.shownAt = nil
  World.leaving = false
  World.icons = {}
  World.lastMapName = nil
end

function World_OnGameLeave(args)
  Screen.say("event OnGameLeave")
  World.inGame = false
end

function World_OnGameError(args)
  Screen.say("event OnGameError: " .. tolua.cast(args, "InfoEventArgs").text)
end

function World_OnReconnecting(args)
  Screen.say("event OnReconnecting")
end

function World_OnReconnectSuccess(args)
  Screen.say("event OnReconnectSuccess")
end

function World_OnAntiAddict(args)
  Screen.say("event OnAntiAddictRet: " .. tolua.cast(args, "InfoEventArgs").text)
end

function World_OnActiveCard(args)
  Screen.say("event OnNPCActiveCardRet: " .. tolua.cast(args, "InfoEventArgs").text)
end

-- Each icon is shown once, when it first appears; the minimap announces them
-- again after each full release.
function World_OnMinimapObject(args)
  local icon = tolua.cast(args, "MinimapObjectArgs")
  local uid = icon.u32_3 * 4294967296 + icon.u32_2
  if World.icons[uid] then return end
  World.icons[uid] = true
  Screen.say(string.format("event OnUpdateMinimapObject: icon %s at %.3f, %.3f for %s", icon.string_2, icon.f32_1,
    icon.f32_2, entityText(uid)))
end

function World_OnMapName(args)
  local update = tolua.cast(args, "PropertyUpdateArgs")
  local text = update.text .. " tile (" .. update.u32_4 .. ", " .. update.u32_5 .. ")"
  if text == World.lastMapName then return end
  World.lastMapName = text
  Screen.say("event OnMapNameUpdate: " .. text)
end

function World_OnSafeArea(args)
  Screen.say("event OnUpdateSafeAreaName: " .. tolua.cast(args, "UpdateSafeAreaArgs").areaName)
end

SubscriberScriptEvent("OnGameEnter", "World_OnGameEnter")
SubscriberScriptEvent("OnGameLeave", "World_OnGameLeave")
SubscriberScriptEvent("OnGameError", "World_OnGameError")
SubscriberScriptEvent("OnReconnecting", "World_OnReconnecting")
SubscriberScriptEvent("OnReconnectSuccess", "World_OnReconnectSuccess")
SubscriberScriptEvent("OnAntiAddictRet", "World_OnAntiAddict")
SubscriberScriptEvent("OnNPCActiveCardRet", "World_OnActiveCard")
SubscriberScriptEvent("OnUpdateMinimapObject", "World_OnMinimapObject")
SubscriberScriptEvent("OnMapNameUpdate", "World_OnMapName")
SubscriberScriptEvent("OnUpdateSafeAreaName", "World_OnSafeArea")
