// The exported script functions called from Lua with arbitrary arguments, as the
// GUI's scripts call them: the stand-in's script layer binds them into the
// host's Lua state, and each call goes through that binding under lua_pcall.
// The functions are found at start, not listed here: every function that the
// binding of the script API registers (host/bindings/ScriptApi.pkg, opened in a
// scratch Lua state of its own) is called, so the target grows with the API.
//
// What must hold: no crash or undefined behaviour (sanitizers); no exception
// leaves the library (a foreign exception ends a protected call with status
// -1, which aborts here); and after each input the host holds exactly the
// registrations it held before it.
//
// The form manager is made once per process (with the stand-in host, over a
// client folder of the target's own) and kept: making one costs far more than
// an input. Between inputs it is reset cheaply: the current form is closed, the
// notices the host added are taken back, a second of the host's clock passes
// (so a delayed return to actor selection ends), the events and subscriptions
// the scripts made are dropped, the Lua stack is emptied and collected, and the
// records are cleared.
// Leaks are checked per input; an input that connects pays for a full check,
// since the base library's stand-in keeps every net filter it made for good.
//
// Input: byte 0 picks the form made current first (% 8: login, actor selection,
// progress, actor creation, game, matrix card, unlock; 7: none), then steps:
//   u8 f; f < 0xE0: a call of function f % count (in name order) with u8 n % 7
//                   arguments, each {u8 tag; payload}:
//       tag % 10: 0 nil, 1 false, 2 true, 3 i32 (4 bytes), 4 a number from a
//                 table of edges (huge, negative, NaN, infinities, fractions),
//                 5 a double (8 raw bytes), 6 a string (u8 length, bytes, NULs
//                 kept), 7 a text from a table (event and function names,
//                 double-byte texts, cut double-byte texts), 8 a table of up to
//                 3 values, 9 an empty table
//   0xE0..0xEF: a call by name: u8 length and the name, then the arguments as
//               above; a name that is not one of the functions calls nothing
//               (so the seeds keep their meaning as the API grows)
//   0xF0..0xF7: a frame of the host (100 ms per step number, then update and render)
//   0xF8..0xFB: the host adds a notice (u8 type); 0xFC..0xFF an application notice
//
// Skipped functions: none of the library's today. A function that would block
// the process (a modal wait, a sleep, a blocking socket) or end it (an exit)
// is listed in kSkipped with its reason and is never called. The classes'
// metamethods ("__gc", "__index", ...) are the script runtime's own, made by
// tolua++ for each bound class, not the library's: they trust the collector's
// arguments (a "__gc" called by hand with a number reads through null inside
// the runtime), so names whose last part starts with "__" are not called. Login_Vellmar with a partner
// mode runs the partner plug-in's own dialog, which may be modal: the target's
// client folder holds no plug-in, so there the call only finds it missing.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FormBase.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "LoginForm.h"
#include "ProcessState.h"
#include "ScratchFolder.h"
#include "host/lumetra/StandInRender.h"
#include "host/morvek/StandIn.h"
#include "host/morvek/StandInModule.h"
#include "host/sim/StandInHost.h"
#include "morvek/Lua.h"

// The entry of the script API's binding (generated from host/bindings/ScriptApi.pkg).
int tolua_ScriptApi_open(lua_State* L);

namespace {
const std::set<std::string> kSkipped = {};

std::filesystem::path gRoot;
std::unique_ptr<standin::StandInHost> gHost;
IFormManager* gManager = nullptr;
std::vector<std::string> gFunctions;  // dotted names, sorted
std::vector<std::string> gTexts;
std::map<std::string, size_t> gEvents;  // name -> subscribers when the manager was made
std::vector<std::string> gRegistrations;
std::vector<uint32_t> gNotices, gAppNotices;  // what the host added in this input

void write(const std::filesystem::path& path, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream(path, std::ios::binary) << text;
}

void writeConfig() {
    write(gRoot / "config.ini", "[Network]\nip=10.0.0.1\nport=7001\nEnableUDP=0\n[Login]\nversion=1\nPartnerID=0\n");
}

// The functions of the table at the top of the stack, by dotted name (tables
// below it one level deep).
void collect(lua_State* L, const std::string& prefix, int depth, std::vector<std::string>& out) {
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING) {
            const std::string name = prefix + lua_tostring(L, -2);
            if (lua_iscfunction(L, -1)) {
                out.push_back(name);
            } else if (lua_istable(L, -1) && depth > 0 && name != "tolua" && name != "_G") {
                collect(L, name + ".", depth - 1, out);
            }
        }
        lua_pop(L, 1);
    }
}

// The script API's functions: what its binding registers in a state of its own.
std::vector<std::string> boundFunctions() {
    lua_State* L = luaL_newstate();
    if (!L) std::abort();
    tolua_ScriptApi_open(L);
    std::vector<std::string> names;
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    collect(L, "", 1, names);
    lua_close(L);
    std::sort(names.begin(), names.end());
    return names;
}

// Pushes the value of a dotted global name (nil when missing).
void pushNamed(lua_State* L, const std::string& name) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t at = 0;
    for (;;) {
        const size_t dot = name.find('.', at);
        const std::string part = name.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_pushnil(L);
            return;
        }
        lua_getfield(L, -1, part.c_str());
        lua_remove(L, -2);
        if (dot == std::string::npos) return;
        at = dot + 1;
    }
}

struct Reader {
    const uint8_t* p;
    size_t left;
    bool more() const { return left > 0; }
    uint8_t u8() {
        if (!left) return 0;
        --left;
        return *p++;
    }
    void bytes(void* out, size_t n) {
        std::memset(out, 0, n);
        const size_t k = std::min(n, left);
        std::memcpy(out, p, k);
        p += k;
        left -= k;
    }
};

const double kEdges[] = {0.0,
                         -0.0,
                         1.0,
                         -1.0,
                         0.5,
                         -0.5,
                         2.5,
                         255.0,
                         256.0,
                         65535.0,
                         65536.0,
                         -32769.0,
                         2147483647.0,
                         2147483648.0,
                         -2147483648.0,
                         -2147483649.0,
                         4294967295.0,
                         4294967296.0,
                         9007199254740993.0,
                         1e300,
                         -1e300,
                         std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::denorm_min()};

void pushValue(lua_State* L, Reader& in, int depth) {
    switch (in.u8() % 10) {
        case 0:
            lua_pushnil(L);
            break;
        case 1:
            lua_pushboolean(L, 0);
            break;
        case 2:
            lua_pushboolean(L, 1);
            break;
        case 3: {
            int32_t v;
            in.bytes(&v, sizeof v);
            lua_pushnumber(L, v);
            break;
        }
        case 4:
            lua_pushnumber(L, kEdges[in.u8() % (sizeof kEdges / sizeof kEdges[0])]);
            break;
        case 5: {
            double v;
            in.bytes(&v, sizeof v);
            lua_pushnumber(L, v);
            break;
        }
        case 6: {
            std::string s(in.u8(), '\0');
            in.bytes(s.data(), s.size());
            lua_pushlstring(L, s.data(), s.size());
            break;
        }
        case 7: {
            const std::string& s = gTexts[in.u8() % gTexts.size()];
            lua_pushlstring(L, s.data(), s.size());
            break;
        }
        case 8: {
            lua_newtable(L);
            const int n = in.u8() % 4;
            for (int i = 1; i <= n && depth < 2; ++i) {
                pushValue(L, in, depth + 1);
                lua_rawseti(L, -2, i);
            }
            break;
        }
        default:
            lua_newtable(L);
            break;
    }
}

void call(lua_State* L, Reader& in, const std::string& name) {
    const int argc = in.u8() % 7;
    pushNamed(L, name);
    for (int i = 0; i < argc; ++i) pushValue(L, in, 0);
    const int status = lua_pcall(L, argc, LUA_MULTRET, 0);
    // A C++ exception that is not Lua's own ends the protected call with -1:
    // it came out of the library.
    if (status != 0 && status != LUA_ERRRUN && status != LUA_ERRMEM) {
        std::fprintf(stderr, "an exception left %s (status %d)\n", name.c_str(), status);
        std::abort();
    }
    lua_settop(L, 0);
}

void switchTo(uint8_t form) {
    auto* manager = static_cast<FormManager*>(gManager);
    switch (form % 8) {
        case 0:
            manager->switchToLoginForm();
            break;
        case 1:
            manager->switchToSelectActorForm();
            break;
        case 2:
            manager->switchToProgressForm();
            break;
        case 3:
            manager->switchToCreateActorForm();
            break;
        case 4:
            manager->switchToGameForm();
            break;
        case 5:
            manager->switchToMatrixCardForm();
            break;
        case 6:
            manager->switchToUnLockForm();
            break;
        default:
            break;
    }
}

// What the scripts changed goes; what the manager was made with stays.
void reset() {
    // A login that is still connecting keeps the servers it has not tried
    // (and each login while the connection is down adds the configured ones):
    // failed connections use them up, as the host reports them.
    auto* manager = static_cast<FormManager*>(gManager);
    if (auto* login = dynamic_cast<LoginForm*>(manager->getCurrentForm())) {
        for (size_t n = login->remainingServers(); n > 0 && login->remainingServers() > 0; --n) gHost->raiseError(111);
    }
    // The game form's close keeps the world's managers running (it leaves the
    // game only when another form is entered): leave it as the player does.
    if (FormBase* current = manager->getCurrentForm(); current && current->getFormId() == FormManager::kGameForm)
        manager->switchToSelectActorForm();
    gManager->closeCurrentForm();
    // Only the host adds notices: it takes back those of this input.
    for (uint32_t serial : gNotices) gManager->removeDida(serial);
    for (uint32_t serial : gAppNotices) gManager->removeAppDida(serial);
    gNotices.clear();
    gAppNotices.clear();
    // A delayed return to actor selection stays armed after the form closed:
    // with no form current, its tick only ends it.
    gHost->advance(1001);
    // The forms write "config.ini" and the last user: the next input meets
    // the files as the first one did, so a finding replays alone.
    writeConfig();
    std::error_code ec;
    std::filesystem::remove_all(gRoot / "UserData", ec);
    std::vector<std::string> added, subscribed;
    for (EventSet::ConstBaseIterator it = manager->getIterator(); !it.isAtEnd(); ++it) {
        auto known = gEvents.find(it.getCurrentKey());
        if (known == gEvents.end()) {
            added.push_back(it.getCurrentKey());
        } else if (it.getCurrentValue()->subscriberCount() != known->second) {
            subscribed.push_back(it.getCurrentKey());
        }
    }
    for (const std::string& name : added) manager->removeEvent(name);
    // Only scripts subscribe, and none had when the manager was made: the
    // event is made anew without them.
    for (const std::string& name : subscribed) {
        manager->removeEvent(name);
        manager->addEvent(name);
    }
    lua_State* L = gHost->luaState();
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    standin::clearRecords();
    standin::clearModuleLoads();
    standin::render::clearEvents();
    gHost->clearRecords();
}
}  // namespace

// The manager every input starts from: made, a form entered once (so the
// default connection handler holds the connection between forms, as from
// then on), and closed again; what the host then holds is the baseline.
void startManager() {
    gManager = CreateFormManager();
    if (!gManager) std::abort();

    auto* manager = static_cast<FormManager*>(gManager);
    for (EventSet::ConstBaseIterator it = manager->getIterator(); !it.isAtEnd(); ++it) {
        if (it.getCurrentValue()->subscriberCount() != 0) {
            std::fprintf(stderr, "event %s has subscribers of the library's: reset() cannot drop the scripts' alone\n",
                         it.getCurrentKey().c_str());
            std::abort();
        }
        gEvents[it.getCurrentKey()] = 0;
    }

    switchTo(0);
    reset();
    gRegistrations = gHost->leftoverRegistrations();
}

// A game played keeps, by design, what only the form manager's
// release gives back (module 33, the slot controller's hero-created event,
// the target manager's watch on the hero): end the manager, which must leave
// nothing at all, and start a fresh one.
void restartManager() {
    gManager->release();
    gManager = nullptr;
    resetProcessState();
    if (!gHost->leftoverRegistrations().empty()) {
        std::fprintf(stderr, "the release left the host with registrations:\n");
        for (const std::string& r : gHost->leftoverRegistrations()) std::fprintf(stderr, "  %s\n", r.c_str());
        std::abort();
    }
    gEvents.clear();
    startManager();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gRoot = ScratchFolder::make("ctrl-scriptapi-fuzz");
    writeConfig();
    write(gRoot / "Scp" / "AssistData.csv", "");
    write(gRoot / "Scp" / "AssistData2.csv", "");
    write(gRoot / "Scp" / "Tooltip.csc", "Id,Text\n1,first\n2,\"a,b\"\n1001,\xC4\xE3\xBA\xC3\n");
    standin::setTraceLevel(31);
    standin::setMachineId("FUZZ-MACHINE");
    gHost = std::make_unique<standin::StandInHost>(gRoot.string());
    startManager();

    lua_State* L = gHost->luaState();
    // Script handlers that subscriptions may name: one that runs, one that fails.
    if (luaL_dostring(L,
                      "function FuzzSink(...) return true end\n"
                      "function FuzzError() error('boom') end\n"
                      "Fuzz = { sink = FuzzSink }\n") != 0)
        std::abort();

    for (const std::string& name : boundFunctions()) {
        if (kSkipped.count(name)) continue;
        const size_t last = name.rfind('.');
        if (name.compare(last == std::string::npos ? 0 : last + 1, 2, "__") == 0) continue;
        pushNamed(L, name);
        const bool bound = lua_isfunction(L, -1);
        lua_pop(L, 1);
        if (bound) gFunctions.push_back(name);
    }
    if (gFunctions.empty()) std::abort();
    std::fprintf(stderr, "scriptapi_fuzz: %zu script functions\n", gFunctions.size());

    gTexts = {"", "FuzzSink", "Fuzz.sink", "FuzzError", "Missing.function", "a..b", ".", "Root/BottomBar",
              // double-byte texts of code page 936, whole and cut after a lead byte
              "\xC4\xE3\xBA\xC3", "\xC4", "\xBA\xC3\xC4", "a b", std::string(40, 'n')};
    for (const auto& [event, count] : gEvents) gTexts.push_back(event);

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    switchTo(data[0]);
    lua_State* L = gHost->luaState();
    Reader in{data + 1, size - 1};
    while (in.more()) {
        const uint8_t f = in.u8();
        if (f < 0xE0) {
            call(L, in, gFunctions[f % gFunctions.size()]);
        } else if (f < 0xF0) {
            std::string name(in.u8(), '\0');
            in.bytes(name.data(), name.size());
            // Only the script API's own functions, and nothing else of the state.
            if (std::binary_search(gFunctions.begin(), gFunctions.end(), name)) {
                call(L, in, name);
            } else {
                in.u8();  // the argument count of a call that is not made
            }
        } else if (f < 0xF8) {
            gHost->advance(100u * (f - 0xF0 + 1));
            gManager->update();
            gManager->render(gHost->getRenderSystem());
        } else if (f < 0xFC) {
            gNotices.push_back(gManager->addDida(in.u8(), "t1", 1, "t2", 0, "t3", 0, "t4", 0, "t5", 30));
        } else {
            gAppNotices.push_back(gManager->addAppDida(in.u8(), "a1", 1, "a2", 0, "a3", 0));
        }
    }
    reset();
    // Entering the game registers module 33, which only the release gives back.
    const std::vector<std::string> left = gHost->leftoverRegistrations();
    if (std::any_of(left.begin(), left.end(), [](const std::string& r) { return r.rfind("module 33 ", 0) == 0; })) {
        restartManager();
        return 0;
    }
    if (gHost->leftoverRegistrations() != gRegistrations) {
        std::fprintf(stderr, "the input left the host with other registrations:\n");
        for (const std::string& r : gHost->leftoverRegistrations()) std::fprintf(stderr, "  %s\n", r.c_str());
        std::fprintf(stderr, "instead of:\n");
        for (const std::string& r : gRegistrations) std::fprintf(stderr, "  %s\n", r.c_str());
        std::abort();
    }
    return 0;
}
