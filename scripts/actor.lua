-- The actor selection and creation screens of the headless client: with an
-- empty list it opens the creation screen, clicks the warrior's pedestal and
-- creates an actor; with actors it selects one and enters the game.

Actors = Actors or {}
-- The actor this client creates when the account has none.
Actors.newName = "Wanderer"
-- The warrior's pedestal on the creation screen's 1024 x 768 layout.
Actors.pedestalX = 797
Actors.pedestalY = 400

local function listText(list)
  local n = list:getActorNum()
  if n == 0 then return "no actors" end
  local parts = {}
  for i = 0, n - 1 do
    parts[#parts + 1] = i .. ": " .. list:getActorName(i) .. " (level " .. list:getLevel(i) ..
      ", profession " .. list:getProfession(i) .. ", nation " .. list:getNation(i) .. ")"
  end
  return n .. " actor(s): " .. table.concat(parts, "; ")
end

function Actors_OnSelectEnter(args)
  Screen.say("== actor selection")
end

function Actors_OnSelectLeave(args)
  Screen.say("event OnSelectActorLeave")
end

function Actors_OnListChanged(args)
  local list = tolua.cast(args, "ActorInfoEventArgs")
  Screen.say("event OnActorListChanged: " .. listText(list))
  if Actors.entering then return end
  local n = list:getActorNum()
  if n == 0 then
    if Actors.creating then return end
    Actors.creating = true
    Screen.later(function()
      Screen.say("script: OpenCreateActorForm()")
      OpenCreateActorForm()
    end)
    return
  end
  local chosen = 0
  for i = 0, n - 1 do
    if list:getActorName(i) == Actors.newName then chosen = i end
  end
  local name = list:getActorName(chosen)
  Actors.entering = true
  Screen.later(function()
    Screen.say("script: OnSelectActor(" .. chosen .. ") -- " .. name)
    OnSelectActor(chosen)
  end)
  Screen.later(function()
    Screen.say("script: EnterGame(" .. chosen .. ")")
    EnterGame(chosen)
  end)
end

function Actors_OnSelectedInfo(args)
  local info = tolua.cast(args, "SelectedActorEventArgs")
  Screen.say("event OnSelectedActorInfo: " .. info.name .. " (level " .. info.level .. ")")
end

function Actors_OnEnterGame(args)
  Screen.say("event OnSelectActorEnterGame")
end

function Actors_OnSelectError(args)
  Screen.say("event OnSelectActorError: " .. tolua.cast(args, "InfoEventArgs").text)
end

function Actors_OnCreateEnter(args)
  Screen.say("== actor creation")
  Screen.later(function()
    Screen.say("script: SelectActorAndGender(1)")
    SelectActorAndGender(1)
  end)
  Screen.later(function()
    Screen.say("script: click on the warrior's pedestal at (" .. Actors.pedestalX .. ", " .. Actors.pedestalY .. ")")
    HostMouseClick(Actors.pedestalX, Actors.pedestalY)
  end)
  Screen.later(function()
    Screen.say("script: CreateActor(\"" .. Actors.newName .. "\", 1, 1)")
    local result = CreateActor(Actors.newName, 1, 1)
    if result ~= 0 then Screen.say("script: CreateActor refused the name (code " .. result .. ")") end
  end)
end

function Actors_OnCreateLeave(args)
  Screen.say("event OnCreateActorFormLeave")
end

function Actors_OnCreateBack(args)
  Screen.say("event OnCreateActoFormBack: back to actor selection")
end

function Actors_OnCreateError(args)
  Screen.say("event OnCreateActorError: " .. tolua.cast(args, "InfoEventArgs").text)
end

function CreateActorForm_ckeckVocation()
  Screen.say("script: choose a profession first (no pedestal was chosen)")
end

function CreateActorForm_ZhanShi_Info() Screen.say("script call CreateActorForm_ZhanShi_Info: the warrior") end
function CreateActorForm_FaShi_Info() Screen.say("script call CreateActorForm_FaShi_Info: the mage") end
function CreateActorForm_YouMing_Info() Screen.say("script call CreateActorForm_YouMing_Info") end
function CreateActorForm_JianXian_Info() Screen.say("script call CreateActorForm_JianXian_Info") end

SubscriberScriptEvent("OnSelectActorEnter", "Actors_OnSelectEnter")
SubscriberScriptEvent("OnSelectActorLeave", "Actors_OnSelectLeave")
SubscriberScriptEvent("OnActorListChanged", "Actors_OnListChanged")
SubscriberScriptEvent("OnSelectedActorInfo", "Actors_OnSelectedInfo")
SubscriberScriptEvent("OnSelectActorEnterGame", "Actors_OnEnterGame")
SubscriberScriptEvent("OnSelectActorError", "Actors_OnSelectError")
SubscriberScriptEvent("OnCreateActorFormEnter", "Actors_OnCreateEnter")
SubscriberScriptEvent("OnCreateActorFormLeave", "Actors_OnCreateLeave")
SubscriberScriptEvent("OnCreateActoFormBack", "Actors_OnCreateBack")
SubscriberScriptEvent("OnCreateActorError", "Actors_OnCreateError")
