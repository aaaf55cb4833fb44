-- The login screen of the headless client: it logs in with the account the
-- host hands over, and shows what the login form reports. Also the small
-- frame of every screen script: Screen.say prints a transcript line, and
-- Screen.later runs a step at the next frame, as a button pressed by the
-- player would, never inside the event that asked for it.

Screen = Screen or {}
Screen.steps = Screen.steps or {}

function Screen.say(text)
  HostPrint(text)
end

function Screen.later(step)
  table.insert(Screen.steps, step)
end

-- The host calls this once per frame; one step per frame.
function OnHostFrame()
  local step = table.remove(Screen.steps, 1)
  if step then step() end
end

function Login_OnEnter(args)
  Screen.say("== login form")
  Screen.later(function()
    local account, password = HostAccount()
    Screen.say("script: UserLogin(\"" .. account .. "\", <password>)")
    if not UserLogin(account, password, false) then
      Screen.say("script: UserLogin was refused: the login form is not current")
    end
  end)
end

function Login_OnEnable(args)
  Screen.say("event OnLoginEnable: the login button is on")
end

function Login_OnDisable(args)
  Screen.say("event OnLoginDisable: the login button is off")
end

function Login_OnOpenProgressInfo(args)
  Screen.say("event OnOpenProgressInfo: the progress box opens")
end

function Login_OnRefreshProgressInfo(args)
  local info = tolua.cast(args, "RefreshProgressInfoArgs")
  Screen.say("event OnRefreshProgressInfo: \"" .. info.text .. "\" (kind " .. info.kind .. ")")
end

function Login_OnLoginOk(args)
  Screen.say("event OnLoginOk: account and password accepted")
end

function Login_OnReloadUserName(args)
  Screen.say("event OnReloadUserName")
end

SubscriberScriptEvent("OnLoginEnter", "Login_OnEnter")
SubscriberScriptEvent("OnLoginEnable", "Login_OnEnable")
SubscriberScriptEvent("OnLoginDisable", "Login_OnDisable")
SubscriberScriptEvent("OnOpenProgressInfo", "Login_OnOpenProgressInfo")
SubscriberScriptEvent("OnRefreshProgressInfo", "Login_OnRefreshProgressInfo")
SubscriberScriptEvent("OnLoginOk", "Login_OnLoginOk")
SubscriberScriptEvent("OnReloadUserName", "Login_OnReloadUserName")
