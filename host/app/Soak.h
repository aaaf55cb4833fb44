// The main job's road walked again and again, as a player who plays for an
// hour: log in (creating the actor when the account has none), enter the
// game and play the world script, go back to actor selection and into the
// game once more, then delete the actor and go back to the login form, where
// the login script logs in again. The clock is the host's manual clock, moved
// a frame's time per frame (more only when a frame took longer in real
// time), so an hour of play runs in a small part of an hour.
//
// After each round the soak samples what a leak shows as: the allocator's
// live bytes and blocks (the library's), the Lua state's live bytes after a
// full collection, and every registration the host holds. The round's end
// is the same point each time: the frame in which the login form became
// current again and the login script sent its request.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "IFormManager.h"
#include "host/app/Road.h"
#include "host/lumetra/StandInRender.h"
#include "host/morvek/StandIn.h"
#include "host/sim/LuaEngine.h"
#include "host/sim/StandInHost.h"
#include "morvek/Lua.h"

namespace road {

class Soak {
public:
    struct Options {
        // Game visits per round (the first from the login, the others from actor selection).
        uint32_t visitsPerRound = 2;
        // Time in the game per visit, in ms of the host's clock (the world script's stay).
        uint32_t stayMs = 4000;
        // A full collection of the Lua state after every frame. At the
        // collector's own pace the garbage that a table of the state meets
        // when it grows depends on when the server's answers come, so its
        // room (not what it holds) differs by some hundred bytes from round
        // to round; collected every frame, every round grows it alike.
        bool collectEveryFrame = false;
        // Each phase's limits (frame time, real time per frame, the host clock's limit).
        Road::Limits limits;
    };

    struct Sample {
        uint32_t round = 0;
        int64_t libraryBytes = 0;
        int64_t libraryBlocks = 0;
        int64_t luaBytes = 0;
        std::vector<std::string> registrations;
        uint32_t clockMs = 0;  // the host's clock
        long frames = 0;       // frames so far, all rounds
    };

    Soak(standin::StandInHost& host, Road& road, IFormManager* manager, const Options& options)
        : host_(host), road_(road), manager_(manager), options_(options) {}
    Soak(const Soak&) = delete;
    Soak& operator=(const Soak&) = delete;

    // After the bundled scripts ran and before the login form is entered:
    // the soak's own script step, which takes the bundled scripts round the
    // road again instead of stopping at actor selection.
    bool prepare(std::string& error) {
        lua_State* L = host_.luaState();
        if (!L) {
            error = "the host has no Lua state";
            return false;
        }
        if (luaL_loadbuffer(L, kScript, sizeof kScript - 1, "=soak") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            const char* message = lua_tostring(L, -1);
            error = std::string("the soak's script: ") + (message ? message : "(no message)");
            lua_pop(L, 1);
            return false;
        }
        lua_getglobal(L, "Soak");
        lua_pushnumber(L, options_.visitsPerRound);
        lua_setfield(L, -2, "visits");
        lua_pop(L, 1);
        lua_getglobal(L, "World");
        if (lua_istable(L, -1)) {
            lua_pushnumber(L, options_.stayMs);
            lua_setfield(L, -2, "stayMs");
        }
        lua_pop(L, 1);
        return true;
    }

    // One round, from the login form (current, its login request sent) to
    // the login form again; false with what went wrong.
    bool round(std::string& error) {
        // In the game the limit comes on top of the stay.
        Road::Limits inGame = options_.limits;
        inGame.maxClockMs += options_.stayMs;
        for (uint32_t visit = 0; visit < options_.visitsPerRound; ++visit) {
            if (!phase(road_.run(manager_, options_.limits, keepRecordsSmall()), Road::Result::InGame,
                       "the game form was not reached", error))
                return false;
            if (!phase(road_.play(manager_, inGame, keepRecordsSmall()), Road::Result::Left, "the game was not left",
                       error))
                return false;
        }
        IFormManager* manager = manager_;
        if (!phase(road_.until(
                       manager_, options_.limits, [manager] { return manager->isInLogin(); }, keepRecordsSmall()),
                   Road::Result::Reached, "the login form was not reached again", error))
            return false;
        ++rounds_;
        return true;
    }

    // What the round left, after a full collection of the Lua state.
    Sample sample() {
        Sample s;
        s.round = rounds_;
        if (lua_State* L = host_.luaState()) {
            // A userdata with a finalizer (every usertype object of the
            // script layer) is finalized in one cycle and freed in the next.
            lua_gc(L, LUA_GCCOLLECT, 0);
            lua_gc(L, LUA_GCCOLLECT, 0);
        }
        const standin::AllocCounters library = standin::allocCounters();
        s.libraryBytes = library.bytesLive;
        s.libraryBlocks = library.blocksLive;
        s.luaBytes = standin::luaAllocCounters().bytesLive;
        s.registrations = host_.leftoverRegistrations();
        s.clockMs = standin::tickMs();
        s.frames = frames_;
        return s;
    }

    // Where a sample differs from the one it should equal, one text each.
    static std::vector<std::string> differences(const Sample& base, const Sample& now) {
        std::vector<std::string> out;
        const auto number = [&out](const char* what, int64_t was, int64_t is) {
            if (was != is)
                out.push_back(std::string(what) + ": " + std::to_string(is) + " (was " + std::to_string(was) + ", " +
                              (is > was ? "+" : "") + std::to_string(is - was) + ")");
        };
        number("library bytes live", base.libraryBytes, now.libraryBytes);
        number("library blocks live", base.libraryBlocks, now.libraryBlocks);
        number("Lua bytes live", base.luaBytes, now.luaBytes);
        for (const std::string& r : now.registrations)
            if (std::find(base.registrations.begin(), base.registrations.end(), r) == base.registrations.end())
                out.push_back("registration added: " + r);
        for (const std::string& r : base.registrations)
            if (std::find(now.registrations.begin(), now.registrations.end(), r) == now.registrations.end())
                out.push_back("registration gone: " + r);
        if (out.empty() && now.registrations != base.registrations)
            out.push_back("registrations in another order or number");
        return out;
    }

    uint32_t rounds() const { return rounds_; }
    long frames() const { return frames_; }

private:
    bool phase(Road::Result result, Road::Result wanted, const char* what, std::string& error) {
        frames_ += road_.frames();
        if (result == wanted) return true;
        error = std::string(what) + " in round " + std::to_string(rounds_) + " (" +
                (result == Road::Result::FrameLimit ? "frame limit" : "clock limit") + ")";
        return false;
    }

    // The host's records of calls and samples serve tests of one road; over
    // an hour they would only grow.
    std::function<void()> keepRecordsSmall() {
        return [this] {
            standin::clearRecords();
            host_.clearRecords();
            standin::render::clearEvents();
            if (options_.collectEveryFrame)
                if (lua_State* L = host_.luaState()) lua_gc(L, LUA_GCCOLLECT, 0);
        };
    }

    // Runs after the bundled scripts: counts the visits of a round and, once
    // they are done, deletes the actor and goes back to the login form; each
    // login starts the bundled road afresh.
    static constexpr char kScript[] = R"lua(
Soak = Soak or {}
Soak.visits = 2
Soak.visited = 0
Soak.leaving = false

function Soak_OnLoginEnter(args)
  Soak.visited = 0
  Soak.leaving = false
  Actors.entering = false
  Actors.creating = false
end

function Soak_OnGameEnter(args)
  Soak.visited = Soak.visited + 1
end

-- Back from the game: into it again, or away once the round's visits are done.
function Soak_OnSelectEnter(args)
  if Soak.visited == 0 then return end
  if Soak.visited < Soak.visits then
    Actors.entering = false
  else
    Soak.leaving = true
  end
end

function Soak_OnListChanged(args)
  if not Soak.leaving then return end
  local list = tolua.cast(args, "ActorInfoEventArgs")
  if list:getActorNum() > 0 then
    Screen.later(function()
      local _, password = HostAccount()
      Screen.say("script: DeleteActor(0, <password>)")
      DeleteActor(0, password)
    end)
  else
    Screen.later(function()
      Screen.say("script: CloseSelectActorForm()")
      CloseSelectActorForm()
    end)
  end
end

SubscriberScriptEvent("OnLoginEnter", "Soak_OnLoginEnter")
SubscriberScriptEvent("OnGameEnter", "Soak_OnGameEnter")
SubscriberScriptEvent("OnSelectActorEnter", "Soak_OnSelectEnter")
SubscriberScriptEvent("OnActorListChanged", "Soak_OnListChanged")
)lua";

    standin::StandInHost& host_;
    Road& road_;
    IFormManager* manager_;
    Options options_;
    uint32_t rounds_ = 0;
    long frames_ = 0;
};

}  // namespace road
