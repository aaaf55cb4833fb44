// The road of one login as the headless client drives it: the client's screens
// (the windows of its layouts and its models and pictures), the host functions
// its GUI scripts call, the scripts themselves and the frame loop that runs
// until the game form is current, then in the game until the scripts leave it.
// Shared by the headless host program and its end-to-end test, so both walk
// the very same road.
#pragma once
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "IFormManager.h"
#include "host/lumetra/StandInRender.h"
#include "host/morvek/StandIn.h"
#include "host/qengui/StandInGui.h"
#include "host/qengui/StandInWindows.h"
#include "host/sim/StandInHost.h"
#include "hostcommon/SecretText.h"
#include "morvek/Lua.h"

namespace road {

// One line of the transcript, UTF-8, without its line end.
using Sink = std::function<void(const std::string&)>;

// The bundled scripts, in the order the GUI loads them.
inline constexpr const char* kScripts[] = {"login.lua", "actor.lua", "progress.lua", "world.lua"};

// The client's window size: the layouts (and the pedestal points of the
// creation screen's script) are laid out for it.
inline constexpr uint32_t kWindowWidth = 1024;
inline constexpr uint32_t kWindowHeight = 768;

// The minimap of the game screen's layout: its window (at the top right) and
// the canvas of its icons.
inline constexpr const char* kMinimapWindow = "Root/MiniFrame/MapArea/sMiniMap";
inline constexpr const char* kMinimapCanvas = "Root/MiniFrame/MapArea/sMiniMap/Map";

// What the client's resource pack holds for the login-side screens: the
// windows of their layouts, their background pictures and their models.
inline void prepareScreens(standin::StandInHost& host) {
    host.setWindowSize(kWindowWidth, kWindowHeight);
    for (const char* window : {"Root/CreateActorBack", "Root/CreateActorBack/SetParticularInfo"})
        standin::gui::setWindow(window, true, true);
    standin::gui::setWindow(kMinimapWindow, true, true);
    standin::gui::setWindowRect(kMinimapWindow, qengui::Rect{824, 0, 1024, 200});
    standin::gui::setWindow(kMinimapCanvas, true, true);
    standin::gui::makeCanvas(kMinimapCanvas);
    for (const char* picture : {"UI201\\bg\\55589.jpg", "UI201\\bg\\55590.jpg", "UI201\\bg\\55592.jpg"})
        standin::render::addLoadableImage(picture, kWindowWidth, kWindowHeight);
    static const char* const kModels[] = {
        "UI201\\UIModel\\loginForm\\logging_EF.Mz",
        "UI201\\UIModel\\loginForm\\selece_EF.Mz",
        "Creature\\Common\\CommonEffect\\E8_select.Mz",
        "UI201\\UIModel\\zhantai\\zhanlidian.Mz",
        "UI201\\UIModel\\zhanlidian\\zhanlidian_E_EF.Mz",
        "UI201\\UIModel\\CreateBg\\zhanlidian_D_EF.Mz",
        "UI201\\UIModel\\Model_1001\\Character_1001.Mz",
        "UI201\\UIModel\\Model_1001\\00_zs_man_play.Mz",
        "UI201\\UIModel\\Model_1001\\00_zs_man_stand.Mz",
        "UI201\\UIModel\\Model_1001\\RightWeapon\\Character_1001_07_05.Mz",
        "UI201\\UIModel\\Model_1002\\Character_1002.Mz",
        "UI201\\UIModel\\Model_1002\\00_zs_wom_play.Mz",
        "UI201\\UIModel\\Model_1002\\RightWeapon\\Character_1001_07_05.Mz",
        "UI201\\UIModel\\Model_1003\\Character_1003.Mz",
        "UI201\\UIModel\\Model_1003\\00_FS_man_play.Mz",
        "UI201\\UIModel\\Model_1003\\00_FS_man_stand.Mz",
        "UI201\\UIModel\\Model_1003\\00_FS_man_Spine1.Mz",
        "UI201\\UIModel\\Model_1004\\Character_1004.Mz",
        "UI201\\UIModel\\Model_1004\\00_FS_wom_play.Mz",
        "UI201\\UIModel\\Model_1004\\00_FS_wom_stand.Mz",
        "UI201\\UIModel\\Model_1004\\00_FS_wom_Spine1.Mz",
        "UI201\\UIModel\\Model_1005\\Character_1005.Mz",
        "UI201\\UIModel\\Model_1005\\00_JX_man_play.Mz",
        "UI201\\UIModel\\Model_1005\\00_JX_man_stand.Mz",
        "UI201\\UIModel\\Model_1006\\Character_1006.Mz",
        "UI201\\UIModel\\Model_1006\\00_JX_wom_play.Mz",
        "UI201\\UIModel\\Model_1006\\00_JX_wom_stand.Mz",
        "UI201\\UIModel\\Model_1007\\Character_1007.Mz",
        "UI201\\UIModel\\Model_1007\\00_FZ_man_play.Mz",
        "UI201\\UIModel\\Model_1007\\00_FZ_man_stand.Mz",
        "UI201\\UIModel\\Model_1007\\00_FZ_man_hand_l.Mz",
        "UI201\\UIModel\\Model_1007\\00_FZ_man_hand_r.Mz",
        "UI201\\UIModel\\Model_1008\\Character_1008.Mz",
        "UI201\\UIModel\\Model_1008\\00_FZ_wom_hand.Mz",
        "UI201\\UIModel\\Model_1008\\00_FZ_wom_play.Mz",
        "UI201\\UIModel\\Model_1008\\00_FZ_wom_stand.Mz",
    };
    for (const char* model : kModels) standin::render::addLoadableModel(model);
}

class Road {
public:
    struct Limits {
        long maxFrames = 100000;
        uint32_t maxClockMs = 20000;  // of the manual clock
        uint32_t frameMs = 16;        // the least the manual clock moves per frame
        // Real time to wait per frame, so the loopback server's queue runs meanwhile.
        uint32_t sleepUs = 4000;
    };
    enum class Result { InGame, Left, Reached, FrameLimit, ClockLimit };

    Road(standin::StandInHost& host, Sink sink) : host_(host), sink_(std::move(sink)) {}
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    // The account the login script uses. The password reaches the script only
    // through HostAccount() and is never written anywhere.
    void setAccount(const std::string& name, const std::string& password) {
        account_ = name;
        password_.assign(password);
    }

    void say(const std::string& utf8) {
        if (sink_) sink_(utf8);
    }

    // Host functions of the GUI's scripts:
    //   HostPrint(text)        a transcript line (text in the client's code page)
    //   HostAccount()          the account name and its password
    // beside those the stand-in registers in every state (HostMouseClick and
    // the others of host/sim/HostScriptFunctions.h).
    void openHostFunctions() {
        lua_State* L = host_.luaState();
        if (!L) return;
        const struct {
            const char* name;
            lua_CFunction fn;
        } functions[] = {{"HostPrint", &Road::hostPrint}, {"HostAccount", &Road::hostAccount}};
        for (const auto& f : functions) {
            lua_pushlightuserdata(L, this);
            lua_pushcclosure(L, f.fn, 1);
            lua_setglobal(L, f.name);
        }
    }

    // Runs the bundled scripts of dir in order; false (with the error said) at the first that fails.
    bool runScripts(const std::string& dir) {
        lua_State* L = host_.luaState();
        if (!L) {
            say("error: the host has no Lua state");
            return false;
        }
        for (const char* name : kScripts) {
            const std::string path = dir + "/" + name;
            const int top = lua_gettop(L);
            if (luaL_loadfile(L, path.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
                const char* message = lua_tostring(L, -1);
                say(std::string("error: script ") + path + ": " + (message ? message : "(no message)"));
                lua_settop(L, top);
                return false;
            }
            lua_settop(L, top);
        }
        return true;
    }

    // Frames until the game form is current or a limit is reached: each frame
    // moves the manual clock, polls the network, gives the scripts their
    // frame, then update and render. Animations play out after about a second.
    Result run(IFormManager* manager, const Limits& limits, const std::function<void()>& afterFrame = {}) {
        return frameLoop(
            manager, limits, [manager] { return manager->isInGame(); }, Result::InGame, afterFrame);
    }

    // Frames in the game until the scripts have left it (the form manager is
    // no longer in the game) or a limit of this phase is reached.
    Result play(IFormManager* manager, const Limits& limits, const std::function<void()>& afterFrame = {}) {
        return frameLoop(
            manager, limits, [manager] { return !manager->isInGame(); }, Result::Left, afterFrame);
    }

    // Frames until done() holds or a limit is reached.
    Result until(IFormManager* manager, const Limits& limits, const std::function<bool()>& done,
                 const std::function<void()>& afterFrame = {}) {
        return frameLoop(manager, limits, done, Result::Reached, afterFrame);
    }

    long frames() const { return frames_; }

private:
    Result frameLoop(IFormManager* manager, const Limits& limits, const std::function<bool()>& done, Result reached,
                     const std::function<void()>& afterFrame) {
        using Clock = std::chrono::steady_clock;
        auto last = Clock::now();
        uint32_t clock = 0;
        uint32_t sinceAnimation = 0;
        for (frames_ = 0; frames_ < limits.maxFrames; ++frames_) {
            if (done()) return reached;
            if (clock >= limits.maxClockMs) return Result::ClockLimit;
            const auto now = Clock::now();
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
            last = now;
            const uint32_t step = elapsed > limits.frameMs ? static_cast<uint32_t>(elapsed) : limits.frameMs;
            clock += step;
            host_.advance(step);
            sinceAnimation += step;
            if (sinceAnimation >= 1000) {
                sinceAnimation = 0;
                standin::render::endAllAnimations();
            }
            host_.pollNetwork();
            scriptFrame();
            manager->update();
            manager->render(host_.getRenderSystem());
            if (afterFrame) afterFrame();
            if (limits.sleepUs) ::usleep(limits.sleepUs);
        }
        return done() ? reached : Result::FrameLimit;
    }

    // The scripts' own per-frame step (the GUI's frame tick), when they have one.
    void scriptFrame() {
        lua_State* L = host_.luaState();
        if (!L) return;
        const int top = lua_gettop(L);
        lua_getglobal(L, "OnHostFrame");
        if (lua_type(L, -1) == LUA_TFUNCTION) {
            if (lua_pcall(L, 0, 0, 0) != 0) {
                const char* message = lua_tostring(L, -1);
                say(std::string("error: OnHostFrame: ") + (message ? message : "(no message)"));
            }
        }
        lua_settop(L, top);
    }

    static Road* self(lua_State* L) { return static_cast<Road*>(lua_touserdata(L, lua_upvalueindex(1))); }

    static int hostPrint(lua_State* L) {
        size_t length = 0;
        const char* text = luaL_checklstring(L, 1, &length);
        if (Road* road = self(L)) road->say(standin::gbkToUtf8(std::string(text, length)));
        return 0;
    }

    static int hostAccount(lua_State* L) {
        Road* road = self(L);
        if (!road) return 0;
        lua_pushlstring(L, road->account_.data(), road->account_.size());
        lua_pushlstring(L, road->password_.str().data(), road->password_.size());
        return 2;
    }

    standin::StandInHost& host_;
    Sink sink_;
    std::string account_;
    hostcommon::SecretText password_;  // wiped when replaced and when the road ends
    long frames_ = 0;
};

}  // namespace road
