-- The progress screen of the headless client: the login queue and the
-- loading of the map, with the loading bar drawn as text.

Progress = Progress or {}
Progress.width = 30

function Progress_OnLoadingStart(args)
  Screen.say("== progress form (queue and map loading)")
  Screen.say("event OnLoadingStart")
end

function Progress_OnLoadingEnd(args)
  Screen.say("event OnLoadingEnd")
end

function Progress_OnQueue(args)
  local q = tolua.cast(args, "LoginProgressInfoEventArgs")
  Screen.say("event onEventLoginQueueUpdate: queue " .. q.first .. ", position " .. q.second)
end

function Progress_OnServerInfo(args)
  Screen.say("event onEventLoginServerInfo: " .. tolua.cast(args, "InfoEventArgs").text)
end

function ProgressLoginBar_Show()
  Screen.say("script call ProgressLoginBar_Show: the loading bar is shown")
end

function ProgressLoginBar_ExchangMapShow()
  Screen.say("script call ProgressLoginBar_ExchangMapShow: a new map loads")
end

function ProgressLoginBar_SetBar(done, total)
  local share = 0
  if total and total > 0 then share = done / total end
  if share > 1 then share = 1 end
  local filled = math.floor(share * Progress.width + 0.5)
  Screen.say(string.format("map  [%s%s] %3d%%", string.rep("#", filled), string.rep(".", Progress.width - filled),
    math.floor(share * 100 + 0.5)))
end

function ProgressLoginBar_LoadUIWnd()
  Screen.say("script call ProgressLoginBar_LoadUIWnd: the game windows are loaded")
end

function ProgressLoginBar_SetAlpha()
  Screen.say("script call ProgressLoginBar_SetAlpha: the loading screen fades out")
end

SubscriberScriptEvent("OnLoadingStart", "Progress_OnLoadingStart")
SubscriberScriptEvent("OnLoadingEnd", "Progress_OnLoadingEnd")
SubscriberScriptEvent("onEventLoginQueueUpdate", "Progress_OnQueue")
SubscriberScriptEvent("onEventLoginServerInfo", "Progress_OnServerInfo")
