-- Subscribers that read the argument objects the bridge hands them, the way
-- the GUI's scripts do: cast the "const EventArgs" to the class the event
-- carries and read its fields in place. What they read lands in `seen`.

seen = {}

function BridgeArgs_onInfo(args)
  seen.type = tolua.type(args)
  local info = tolua.cast(args, "InfoEventArgs")
  seen.text = info.text
  seen.viaGetter = info:getString()
  seen.handled = info.handled
end

function BridgeArgs_onProgress(args)
  local p = tolua.cast(args, "RefreshProgressInfoArgs")
  seen.text = p.text
  seen.length = string.len(p.text)
  seen.kind = p.kind
  seen.progress = p.progress
end

function BridgeArgs_onActors(args)
  local a = tolua.cast(args, "ActorInfoEventArgs")
  local n = a:getActorNum()
  seen.count = n
  seen.actors = {}
  for i = 0, n - 1 do
    seen.actors[i + 1] = {
      name = a:getActorName(i), level = a:getLevel(i), sex = a:getSex(i),
      nation = a:getNation(i), profession = a:getProfession(i),
      face = a:getFaceID(i), selected = a:isSelected(i),
    }
  end
  -- One past the list: neutral answers, never the bytes behind the records.
  seen.past = {
    name = a:getActorName(n), level = a:getLevel(n), sex = a:getSex(n),
    nation = a:getNation(n), profession = a:getProfession(n),
    face = a:getFaceID(n), selected = a:isSelected(n),
  }
end

-- "v1,v2,..." of the named fields of o, in the order given.
function BridgeArgs_dump(o, names)
  local out = {}
  for i, name in ipairs(names) do
    out[i] = tostring(o[name])
  end
  return table.concat(out, ",")
end
