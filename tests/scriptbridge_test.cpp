// Events reaching real Lua scripts through the whole bridge: scripts subscribe
// with the exported SubscriberScriptEvent, called from Lua through the host's
// script layer, on the form manager's event set; the library fires; the
// scripts cast the argument objects and read their fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "Actor.h"
#include "EventArgs.h"
#include "EventSet.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "ScriptApi.h"
#include "host/sim/LuaEngine.h"
#include "morvek/Lua.h"
#include "support/HostFixture.h"
#include "support/LuaTexts.h"

#ifndef CTRL_SCRIPTS_DIR
#error "CTRL_SCRIPTS_DIR names the scripts folder"
#endif

namespace {

using Tags = std::vector<std::string>;

// Tests here share one Lua state, L, and one list in it. A test defines functions with run(),
// subscribes them, fires from C++ and then compares the tags from calls(), so the order of the
// calls is checked along with their number. Values that are not tags go into Lua globals and come
// back as text through eval().
class ScriptBridgeTest : public HostFixture {
protected:
    // The assertions here are fatal: gtest skips the test body when one fails in SetUp, so the
    // bodies can use gFormManager and L without checking them for null.
    void SetUp() override {
        HostFixture::SetUp();
        // The two tables hold a header line and no rows. They are written before
        // CreateFormManager() so that they are in place when it runs.
        writeFile("Scp\\AssistData.csv", "id\n");
        writeFile("Scp\\AssistData2.csv", "id\n");
        ASSERT_NE(CreateFormManager(), nullptr);
        ASSERT_NE(gFormManager, nullptr);
        L = host().luaState();
        ASSERT_NE(L, nullptr);
        // record looks up the global calls by name each time it runs, so calls() can swap in a new
        // table and later tags land in that one.
        run("calls = {}\n"
            "function record(tag) calls[#calls + 1] = tag end");
        // Lines traced while the manager was being created are dropped, so functorErrors() starts
        // from nothing in the test body.
        standin::clearTrace();
    }

    // Globals that a chunk defines stay in the state for later chunks, for subscribers and for
    // eval(); names declared local in the chunk end with it.
    void run(const std::string& code) { luatest::runChunk(L, code); }

    // The scripts in the tests folder define globals such as BridgeArgs_onInfo, so a test runs the
    // file before it fires an event that needs them.
    void runFile(const std::string& name) {
        const std::string path = std::string(CTRL_SCRIPTS_DIR) + "/tests/" + name;
        const int top = lua_gettop(L);
        ASSERT_EQ(luaL_dofile(L, path.c_str()), 0) << lua_tostring(L, -1);
        // Drops whatever values the script file returned, so a later height check does not count
        // them.
        lua_settop(L, top);
    }

    // tostring() of a Lua expression.
    std::string eval(const std::string& expression) {
        const int top = lua_gettop(L);
        // tostring turns nil, booleans and numbers into text that a test can compare, such as
        // "nil" or "false". It looks at its first argument alone, so an expression with several
        // results, such as a pcall, shows its first one.
        const std::string code = "return tostring(" + expression + ")";
        if (luaL_dostring(L, code.c_str()) != 0) {
            // lua_tostring gives null for an error value that is neither text nor a number, and a
            // std::string cannot be built from null. The text is copied before the stack is cut
            // back because Lua may collect it once it is off the stack.
            std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_settop(L, top);
            // The failure is recorded without ending the test, and the empty text returned here
            // then goes into the caller's comparison.
            ADD_FAILURE() << error;
            return {};
        }
        std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, top);
        return out;
    }

    // Reading also empties the list, so a second call returns just the tags recorded since the
    // first. A test with several stages can compare each stage by itself.
    Tags calls() {
        Tags out = luatest::textList(L, "calls");
        run("calls = {}");
        return out;
    }

    // Fires on the form manager with a balanced-stack check.
    void fire(const std::string& name, EventArgs& args) {
        // Binding a function and calling it both push values, so the height is compared around the
        // whole fire. One value left behind, for example an error message, shows up as a height
        // one too high.
        const int top = lua_gettop(L);
        gFormManager->fireEvent(name, args);
        EXPECT_EQ(lua_gettop(L), top) << "firing " << name << " left the Lua stack unbalanced";
    }
    // Starts handled at the given value and returns what it is after the fire. With true going in,
    // a test can see whether the event set ever lowers the flag.
    bool fire(const std::string& name, bool handledBefore = false) {
        EventArgs args;
        args.handled = handledBefore;
        fire(name, args);
        return args.handled;
    }

    // Picks the trace lines out by their source and leaves level and text to the caller. The trace
    // grows until clearTrace(), so the result covers everything since the last clear and not just
    // the last fire.
    std::vector<standin::TraceLine> functorErrors() const {
        std::vector<standin::TraceLine> out;
        for (const auto& line : standin::traceLines())
            if (line.source == "..\\Src\\LuaFunctor") out.push_back(line);
        return out;
    }

    // Taken from the host in SetUp and not closed by this class.
    lua_State* L = nullptr;
};

// A C++ subscriber that records its tag in the scripts' list, so that both
// kinds of subscriber share one order.
struct RecordingFunctor {
    // A plain pointer, so the state has to stay open for as long as the functor can still be
    // called.
    lua_State* L;
    std::string tag;
    // Handed back to the event set as this subscriber's answer. The tests pass false, so a handled
    // event in a mixed group cannot be credited to a C++ subscriber.
    bool result;
    // Goes through the same Lua function as the scripts do, which makes the position in the list
    // the true order of the calls, with no merging of two lists afterwards.
    bool operator()(const EventArgs&) const {
        lua_getglobal(L, "record");
        lua_pushstring(L, tag.c_str());
        // One argument and no results: a successful call takes both the function and the tag off
        // the stack, so the height that fire() compares is unchanged.
        lua_pcall(L, 1, 0, 0);
        return result;
    }
};

// The two routes by which a script function comes to subscribe an event: the
// library's own call on the event set, and the exported SubscriberScriptEvent
// called from a script. Both must bind, call and report alike.
enum class Route { EventSetCall, ScriptExport };

// gtest finds this function through the namespace of Route and uses it to print the parameter in
// failure messages; without it an enum class value would be shown in a raw form. It has to stay in
// the same namespace as Route.
void PrintTo(Route route, std::ostream* out) {
    *out << (route == Route::EventSetCall ? "EventSet::subscribeScriptedEvent" : "SubscriberScriptEvent from a script");
}

// Each TEST_P body runs once for each route, and subscribe() is where the two differ. Since
// everything after the subscription is the same code with the same expected values, a difference
// between the routes fails one of the two runs.
class ScriptSubscriptionTest : public ScriptBridgeTest, public ::testing::WithParamInterface<Route> {
protected:
    // An ungrouped subscription of the function to the event, by the route.
    void subscribe(const std::string& event, const std::string& function) {
        if (GetParam() == Route::EventSetCall) {
            // The event set returns an object that can tell whether the subscription took hold.
            // The script route returns nothing, so there the later fires have to show it.
            EXPECT_TRUE(gFormManager->subscribeScriptedEvent(event, function).isValid());
        } else {
            // The names are pasted between single quotes in Lua source, so they must not contain a
            // quote or a backslash.
            run("SubscriberScriptEvent('" + event + "', '" + function + "')");
        }
    }

    // The functor's error lines, each checked for level, prefix and the name
    // at its end.
    std::size_t errorLinesNaming(const std::string& function) {
        // Returns how many lines there were, so the caller can compare the number of failed calls.
        // Lines naming some other function are counted too, but they fail the check of the ending.
        const auto lines = functorErrors();
        for (const auto& line : lines) {
            EXPECT_EQ(line.level, 8u);
            // Searching backwards from position 0 can match at the start of the text alone, so a
            // result of 0 means that the line begins with the prefix.
            EXPECT_EQ(line.text.rfind("ERROR: ", 0), 0u) << line.text;
            const std::string tail = function + "\n";
            // The length is tested first: on a line shorter than the tail the unsigned subtraction
            // would wrap to a huge position and compare would throw.
            EXPECT_TRUE(line.text.size() >= tail.size() &&
                        line.text.compare(line.text.size() - tail.size(), tail.size(), tail) == 0)
                << line.text;
        }
        return lines.size();
    }
};

// The name is kept as text when subscribing and looked up when the event first fires. Looking it
// up at once would find nothing here, since SubLater is defined two steps later.
TEST_P(ScriptSubscriptionTest, FunctionDefinedAfterTheSubscriptionIsFoundAtTheFirstFire) {
    subscribe("OnSubLater", "SubLater");
    EXPECT_TRUE(gFormManager->isEventPresent("OnSubLater")) << "subscribing creates the event";
    // Records two tags per call, the second being the Lua type of the argument, so two fires give
    // four entries.
    run("function SubLater(e) record('later'); record(type(e)) end");
    EXPECT_TRUE(fire("OnSubLater"));
    EXPECT_TRUE(fire("OnSubLater"));
    EXPECT_EQ(calls(), (Tags{"later", "userdata", "later", "userdata"}));
    EXPECT_TRUE(functorErrors().empty());
}

// The tables do not exist yet when the name is subscribed. At the fire the lookup goes from the
// global ui to its field login and from there to onOk.
TEST_P(ScriptSubscriptionTest, DottedNameThroughTwoTablesIsFound) {
    subscribe("OnSubDotted", "ui.login.onOk");
    run("ui = { login = { onOk = function(e) record('onOk') end } }");
    EXPECT_TRUE(fire("OnSubDotted"));
    EXPECT_EQ(calls(), (Tags{"onOk"}));
}

// A failed lookup is remembered just as a successful one is: later fires report the error again
// without searching again.
TEST_P(ScriptSubscriptionTest, LookupThatFindsNoFunctionFailsEveryCallAndIsNotRetried) {
    run("ui = { panel = {} }\n"
        "notAFunction = 5");
    // The names cover the ways a lookup can end without a function. In order: the second table is
    // absent, the first table is absent, both tables exist but the function does not, a plain
    // global is absent, a global holds the number 5, and a path ends at a table.
    const char* names[] = {"ui.missing.onShow", "nobody.panel.onShow", "ui.panel.onShow",
                           "missingGlobal",     "notAFunction",        "ui.panel"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Every name gets an event of its own, so a fire reaches one subscriber and both the
        // handled flag and the error lines belong to that name.
        const std::string event = std::string("OnSubMissing_") + name;
        subscribe(event, name);
        // Removes the lines of the names before this one, so that the count of 2 below stands for
        // the two fires of this name.
        standin::clearTrace();
        // fire() checks that the binding and the failed call leave the stack as it was.
        EXPECT_FALSE(fire(event));
        EXPECT_FALSE(fire(event));
        EXPECT_EQ(errorLinesNaming(name), 2u) << "every call fails, not only the first";
    }
    // Once every name exists, the failed lookups are still not retried.
    run("ui.missing = { onShow = function() record('late') end }\n"
        "nobody = { panel = { onShow = function() record('late') end } }\n"
        "ui.panel.onShow = function() record('late') end\n"
        "function missingGlobal() record('late') end\n"
        "function notAFunction() record('late') end");
    // These are the same bindings as in the first loop, fired a third time. A new search would
    // find the functions just defined, record 'late' and mark the event handled.
    for (const char* name : names) EXPECT_FALSE(fire(std::string("OnSubMissing_") + name)) << name;
    EXPECT_TRUE(calls().empty());
}

// A binding holds the function value it found and not the name, so changes to the global
// afterwards have no effect on it.
TEST_P(ScriptSubscriptionTest, RedefiningTheGlobalAfterBindingDoesNotRebind) {
    run("function SubShow(e) record('first') end");
    subscribe("OnSubRebind", "SubShow");
    EXPECT_TRUE(fire("OnSubRebind"));
    run("function SubShow(e) record('second') end");
    EXPECT_TRUE(fire("OnSubRebind"));
    // With the global gone and a full collection done, the first function lives on only if the
    // binding keeps a reference to it. The third fire would fail if it did not.
    run("SubShow = nil; collectgarbage()");
    EXPECT_TRUE(fire("OnSubRebind"));
    EXPECT_EQ(calls(), (Tags{"first", "first", "first"}));
}

// The failing function sits between two good ones, so the tags show both that the call before it
// counted and that the call after it still happened.
TEST_P(ScriptSubscriptionTest, ErrorInOneSubscriberIsLoggedWithItsNameAndTheOthersStillRun) {
    run("function SubOk1(e) record('ok1') end\n"
        "function SubBad(e) record('bad'); error('boom') end\n"
        "function SubOk2(e) record('ok2') end");
    subscribe("OnSubMixed", "SubOk1");
    subscribe("OnSubMixed", "SubBad");
    subscribe("OnSubMixed", "SubOk2");
    // The same function on a second event, by itself, shows what a fire gives when no script
    // succeeds.
    subscribe("OnSubOnlyBad", "SubBad");
    EXPECT_TRUE(fire("OnSubMixed")) << "handled once any script ran without error";
    EXPECT_EQ(calls(), (Tags{"ok1", "bad", "ok2"}));
    // Fatal on a mismatch, because the next line reads the first element of the list. Three
    // subscribers ran and one failed, hence one line.
    ASSERT_EQ(errorLinesNaming("SubBad"), 1u);
    EXPECT_NE(functorErrors()[0].text.find("boom"), std::string::npos) << functorErrors()[0].text;

    EXPECT_FALSE(fire("OnSubOnlyBad")) << "a failed script does not count as handled";
    // A successful call raises the flag and a failed one leaves it alone, so true going in comes
    // out as true although the single subscriber failed.
    EXPECT_TRUE(fire("OnSubOnlyBad", true)) << "handled that was true before stays true";
    // SubBad records its tag before it raises the error, so the two fires above left two 'bad'
    // entries, which are discarded here.
    calls();
}

// A script that returns false still counts as having handled the event; what matters is that the
// call ended without an error.
TEST_P(ScriptSubscriptionTest, HandledCountsSuccessfulScriptCallsNotTheirResults) {
    run("function ReturnsFalse(e) return false end\n"
        "function ReturnsTrue(e) return true end\n"
        "function Fails(e) error('x') end");
    // One row: the functions to subscribe in order, the flag going into the fire and the flag
    // expected after it.
    struct Case {
        std::vector<std::string> functions;
        bool handledBefore;
        bool handledAfter;
    };
    // One failure and one success appear in both orders, and both give true: a later failure does
    // not take back an earlier success, and an earlier failure does not block a later one.
    const Case cases[] = {
        {{"ReturnsFalse"}, false, true},          {{"ReturnsTrue"}, false, true},           {{"Fails"}, false, false},
        {{"Fails", "ReturnsFalse"}, false, true}, {{"ReturnsFalse", "Fails"}, false, true}, {{"Fails"}, true, true},
        {{"Fails", "Fails"}, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Subscriptions add up on an event, so the rows use separate names, OnSubHandled0 to
        // OnSubHandled6. With a shared name, ReturnsFalse from the first row would still be there
        // to handle the event in the "Fails" row.
        const std::string event = "OnSubHandled" + std::to_string(n++);
        SCOPED_TRACE(event);
        for (const auto& f : c.functions) subscribe(event, f);
        EXPECT_EQ(fire(event, c.handledBefore), c.handledAfter);
    }
}

// Groups run in ascending order, subscribers within a group in the order they subscribed, and
// ungrouped subscribers after all groups. It makes no difference whether a subscriber is a script
// or C++.
TEST_P(ScriptSubscriptionTest, ScriptedAndCxxSubscribersRunTogetherByGroup) {
    run("function SubUngrouped(e) record('lua-ungrouped') end\n"
        "function SubGroup5(e) record('lua-5') end");
    subscribe("OnSubGroups", "SubUngrouped");
    gFormManager->subscribeEvent("OnSubGroups", 5, SubscriberSlot::fromFunctor(RecordingFunctor{L, "cpp-5", false}));
    // Goes to the event set on both routes, since subscribe() makes ungrouped subscriptions; the
    // route changes just the SubUngrouped one.
    gFormManager->subscribeScriptedEvent("OnSubGroups", 5, "SubGroup5");
    gFormManager->subscribeEvent("OnSubGroups",
                                 SubscriberSlot::fromFunctor(RecordingFunctor{L, "cpp-ungrouped", false}));
    // Subscribed last but expected first, which separates ordering by group number from ordering
    // by time of subscription.
    gFormManager->subscribeEvent("OnSubGroups", 1, SubscriberSlot::fromFunctor(RecordingFunctor{L, "cpp-1", false}));
    // The three C++ functors answer false, so the true here comes from the two scripts.
    EXPECT_TRUE(fire("OnSubGroups"));
    // Traced from the calls above: group 1 holds cpp-1; group 5 holds cpp-5 and then lua-5; the
    // ungrouped ones follow as lua-ungrouped and then cpp-ungrouped.
    EXPECT_EQ(calls(), (Tags{"cpp-1", "cpp-5", "lua-5", "lua-ungrouped", "cpp-ungrouped"}));
}

INSTANTIATE_TEST_SUITE_P(Routes, ScriptSubscriptionTest, ::testing::Values(Route::EventSetCall, Route::ScriptExport),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             // gtest accepts letters, digits and underscores in these names, so
                             // the text from PrintTo, with its colons and spaces, cannot serve
                             // here.
                             return info.param == Route::EventSetCall ? std::string("EventSetCall")
                                                                      : std::string("ScriptExport");
                         });

TEST_F(ScriptBridgeTest, SubscribingHandsNothingBackToTheScript) {
    // select('#', ...) counts results, so it tells no result from a single nil: a nil handed back
    // would give 1. The function f is not defined, which is fine because the event is not fired.
    run("results = select('#', SubscriberScriptEvent('OnBridgeCount', 'f'))");
    EXPECT_EQ(eval("results"), "0");
}

TEST_F(ScriptBridgeTest, SubscribingWithoutAFormManagerDoesNothing) {
    // Takes the form manager away that SetUp created, while the Lua state stays in use for the
    // script call below.
    resetProcessState();
    ASSERT_EQ(gFormManager, nullptr);
    const int top = lua_gettop(L);
    run("SubscriberScriptEvent('OnBridgeNobody', 'f')");
    EXPECT_EQ(lua_gettop(L), top);
    // The same exported function called straight from C++, so the case is covered without the
    // script layer in between too.
    SubscriberScriptEvent("OnBridgeNobody", "f");
}

TEST_F(ScriptBridgeTest, ScriptReadsAnInfoEventArgs) {
    runFile("bridge_args.lua");
    run("SubscriberScriptEvent('OnBridgeInfo', 'BridgeArgs_onInfo')");
    // The script gets at this very object and not a copy made for it, so the object has to live
    // through the whole fire.
    InfoEventArgs args;
    args.setString("hello, bridge");
    fire("OnBridgeInfo", args);
    EXPECT_EQ(eval("seen.type"), "const EventArgs") << "the object arrives as a const EventArgs user value";
    EXPECT_EQ(eval("seen.text"), "hello, bridge");
    EXPECT_EQ(eval("seen.viaGetter"), "hello, bridge");
    // The script sees the flag as it was when it was called. It turns true after the script has
    // ended without an error, which is why the C++ side reads true on the next line.
    EXPECT_EQ(eval("seen.handled"), "false");
    EXPECT_TRUE(args.handled);
}

TEST_F(ScriptBridgeTest, ScriptReadsARefreshProgressInfoArgsCutTo383Characters) {
    runFile("bridge_args.lua");
    run("SubscriberScriptEvent('OnBridgeProgress', 'BridgeArgs_onProgress')");
    // Longer than the text area of the class, so the constructor has to cut it: of the 500
    // characters the first 383 reach the script.
    const std::string longText(500, 'x');
    RefreshProgressInfoArgs args(longText.c_str(), 3, 77);
    fire("OnBridgeProgress", args);
    EXPECT_EQ(eval("seen.length"), "383");
    EXPECT_EQ(eval("seen.text"), std::string(383, 'x'));
    EXPECT_EQ(eval("seen.kind"), "3");
    EXPECT_EQ(eval("seen.progress"), "77");

    // The same object is filled again, with a text shorter than the one before, so any leftover of
    // the long text would show behind "short". The negative kind checks that the sign survives the
    // way into Lua.
    args.SetInfo("short", -2);
    fire("OnBridgeProgress", args);
    EXPECT_EQ(eval("seen.text"), "short");
    EXPECT_EQ(eval("seen.kind"), "-2");
    EXPECT_EQ(eval("seen.progress"), "77") << "SetInfo keeps the progress";
}

// An actor-list body as the login server sends it: u16 count, then 105-byte records.
std::vector<uint8_t> actorListBody(
    const std::vector<std::tuple<std::string, uint8_t, uint8_t, uint8_t, uint8_t, uint32_t>>& records) {
    // The buffer starts out as zeros, so bytes not set below stay 0. Two records give 2 + 2 * 105
    // = 212 bytes, with the second record starting at offset 107.
    std::vector<uint8_t> body(2 + Actor::kRecordSize * records.size(), 0);
    // Sets the low byte of the count and leaves the high byte at 0, so the helper serves lists of
    // up to 255 records.
    body[0] = static_cast<uint8_t>(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        uint8_t* r = body.data() + 2 + Actor::kRecordSize * i;
        const auto& [name, level, sex, nation, profession, face] = records[i];
        // At most 31 characters go into the 32 bytes before the level, so a zero byte ends even
        // the longest name.
        std::memcpy(r, name.data(), std::min<std::size_t>(name.size(), 31));
        r[32] = level;
        r[33] = sex;
        r[34] = nation;
        r[35] = profession;
        // The records start at offset 2 and the number sits 36 bytes into a record, so its address
        // need not be a multiple of 4. Copying bytes avoids an unaligned write; the bytes go in
        // the machine's own order.
        std::memcpy(r + 36, &face, 4);
    }
    return body;
}

TEST_F(ScriptBridgeTest, ScriptReadsAnActorInfoEventArgsOverAParsedList) {
    runFile("bridge_args.lua");
    run("SubscriberScriptEvent('OnBridgeActors', 'BridgeArgs_onActors')");
    const auto body = actorListBody({{"Alpha", 12, 0, 1, 3, 0x01020304u}, {"Beta", 40, 1, 2, 0, 77}});
    // The last argument is the zero-based index of the selected actor. Index 1 is Beta, which the
    // script's one-based list holds as actors[2].
    Actor actors(body.data(), static_cast<uint32_t>(body.size()), 1);
    // Keeps a pointer to the list, so actors has to outlive args and the fire.
    ActorInfoEventArgs args(&actors);
    fire("OnBridgeActors", args);
    EXPECT_EQ(eval("seen.count"), "2");
    EXPECT_EQ(eval("seen.actors[1].name"), "Alpha");
    EXPECT_EQ(eval("seen.actors[1].level"), "12");
    EXPECT_EQ(eval("seen.actors[1].sex"), "0");
    EXPECT_EQ(eval("seen.actors[1].nation"), "1");
    EXPECT_EQ(eval("seen.actors[1].profession"), "3");
    // The four bytes of this value differ, so a swapped byte order or a lost byte would change the
    // number, 16909060.
    EXPECT_EQ(eval("seen.actors[1].face"), std::to_string(0x01020304u));
    EXPECT_EQ(eval("seen.actors[1].selected"), "false");
    EXPECT_EQ(eval("seen.actors[2].name"), "Beta");
    EXPECT_EQ(eval("seen.actors[2].level"), "40");
    EXPECT_EQ(eval("seen.actors[2].sex"), "1");
    EXPECT_EQ(eval("seen.actors[2].nation"), "2");
    EXPECT_EQ(eval("seen.actors[2].profession"), "0");
    EXPECT_EQ(eval("seen.actors[2].face"), "77");
    EXPECT_EQ(eval("seen.actors[2].selected"), "true");
    // Index 2 is a record slot of the list, but past its count.
    EXPECT_EQ(eval("seen.past.name"), "");
    EXPECT_EQ(eval("seen.past.level"), "0");
    EXPECT_EQ(eval("seen.past.sex"), "0");
    EXPECT_EQ(eval("seen.past.nation"), "0");
    EXPECT_EQ(eval("seen.past.profession"), "0");
    EXPECT_EQ(eval("seen.past.face"), "0");
    EXPECT_EQ(eval("seen.past.selected"), "false");
}

// Every argument class reaches a script, casts by its name and shows each of
// its fields under the package's name, default-built and filled.
struct ClassCase {
    // Used as the target of the cast and also as part of the names of the event and the Lua probe
    // function, so it has to be usable inside a Lua identifier.
    const char* className;
    const char* fields;  // Lua list of field names, in the class's order
    // A factory and not a ready object, because the object is built fresh for its fire and
    // destroyed right after the checks.
    std::function<std::unique_ptr<EventArgs>()> makeDefault;
    // The field values joined by commas in the order of fields. An empty text leaves nothing
    // between its commas: "0,0,,0" is two zeros, an empty text and a zero.
    const char* defaults;
    std::function<std::unique_ptr<EventArgs>()> makeFilled;
    const char* filled;
};

template <class T>
std::unique_ptr<EventArgs> make(const std::function<void(T&)>& fill = nullptr) {
    // new T without parentheses leaves the starting values to the class itself. new T() could zero
    // the members of a class that has no constructor of its own and so hide a field without a
    // default.
    auto object = std::unique_ptr<T>(new T);
    // With no filler given the object stays as the class built it, which is what makeDefault
    // needs.
    if (fill) fill(*object);
    // Ownership passes to a pointer to the base class, so the object is later deleted as an
    // EventArgs, which relies on a virtual destructor there.
    return object;
}

// A new argument class gets a row here. Its filled values are best all different from the defaults
// and from one another where the types allow, so that two swapped fields give a different text.
std::vector<ClassCase> classCases() {
    std::vector<ClassCase> cases;
    cases.push_back({"EventArgs", "{'handled'}", [] { return make<EventArgs>(); }, "false",
                     [] { return make<EventArgs>([](EventArgs& a) { a.handled = true; }); }, "true"});
    cases.push_back({"InfoEventArgs", "{'text'}", [] { return make<InfoEventArgs>(); }, "",
                     [] { return make<InfoEventArgs>([](InfoEventArgs& a) { a.text = "t"; }); }, "t"});
    cases.push_back({"LoginProgressInfoEventArgs", "{'first','second'}",
                     [] { return make<LoginProgressInfoEventArgs>(); }, "0,0",
                     [] {
                         return make<LoginProgressInfoEventArgs>([](auto& a) {
                             a.first = 4;
                             a.second = 9;
                         });
                     },
                     "4,9"});
    cases.push_back({"SelectedActorEventArgs", "{'level','profession','name','nation'}",
                     [] { return make<SelectedActorEventArgs>(); }, "0,0,,0",
                     [] {
                         return make<SelectedActorEventArgs>([](auto& a) {
                             a.level = 50;
                             a.profession = 2;
                             a.name = "n";
                             a.nation = 3;
                         });
                     },
                     "50,2,n,3"});
    cases.push_back({"GameEntityArgs", "{'entity','flags','param','kind'}", [] { return make<GameEntityArgs>(); },
                     "0,0,0,0",
                     [] {
                         return make<GameEntityArgs>([](auto& a) {
                             a.entity = 1;
                             a.flags = 8;
                             a.param = 3;
                             // More than one byte can hold: cut to 8 bits, 513 would show as 1.
                             a.kind = 513;
                         });
                     },
                     "1,8,3,513"});
    cases.push_back({"StartTravelArgs", "{'mapId','x','y'}", [] { return make<StartTravelArgs>(); }, "0,0,0",
                     [] {
                         return make<StartTravelArgs>([](auto& a) {
                             a.mapId = 1015;
                             a.x = 20;
                             a.y = 30;
                         });
                     },
                     "1015,20,30"});
    cases.push_back({"TaskSessionArgs", "{'u32_1','string_1','string_2','string_3','string_4'}",
                     [] { return make<TaskSessionArgs>(); }, "0,,,,",
                     [] {
                         return make<TaskSessionArgs>([](auto& a) {
                             a.u32_1 = 7;
                             a.string_1 = "a";
                             a.string_2 = "b";
                             a.string_3 = "c";
                             a.string_4 = "d";
                         });
                     },
                     "7,a,b,c,d"});
    cases.push_back({"VisitPersonHelperArgs", "{'u32_1','u32_2','u32_3','u64_1'}",
                     [] { return make<VisitPersonHelperArgs>(); }, "0,0,0,0",
                     [] {
                         return make<VisitPersonHelperArgs>([](auto& a) {
                             a.u32_1 = 1;
                             a.u32_2 = 2;
                             a.u32_3 = 3;
                             // This is 2 to the power 40. Cut to 32 bits it would read 0, while a
                             // double, the usual Lua number, holds it exactly.
                             a.u64_1 = 1099511627776ull;
                         });
                     },
                     "1,2,3,1099511627776"});
    cases.push_back({"EventTargetorArgs", "{'idLow','idHigh','flag'}", [] { return make<EventTargetorArgs>(); },
                     "0,0,0",
                     [] {
                         return make<EventTargetorArgs>([](auto& a) {
                             // Above the range of a signed 32-bit number: read as one, it would
                             // show as -294967296.
                             a.idLow = 4000000000u;
                             a.idHigh = 2;
                             // The highest value of an unsigned byte; read as a signed one it
                             // would show as -1.
                             a.flag = 255;
                         });
                     },
                     "4000000000,2,255"});
    cases.push_back({"PropertyUpdateArgs", "{'text','u32_1','u32_2','u32_3','u32_4','u32_5'}",
                     [] { return make<PropertyUpdateArgs>(); }, ",0,0,0,0,0",
                     [] {
                         return make<PropertyUpdateArgs>([](auto& a) {
                             // The comma inside this text does no harm, because the expected
                             // string is compared as a whole and is not split into fields.
                             a.text = "m(1,2)";
                             a.u32_1 = 1;
                             a.u32_2 = 2;
                             a.u32_3 = 3;
                             a.u32_4 = 4;
                             a.u32_5 = 5;
                         });
                     },
                     "m(1,2),1,2,3,4,5"});
    cases.push_back({"MinimapObjectArgs",
                     "{'u8_1','u32_1','f32_1','f32_2','string_1','string_2','u32_2','u32_3','f32_3'}",
                     [] { return make<MinimapObjectArgs>(); }, "0,0,0,0,,,0,0,0",
                     [] {
                         return make<MinimapObjectArgs>([](auto& a) {
                             a.u8_1 = 1;
                             a.u32_1 = 2;
                             // The fractions used in these rows, such as 0.5 and 0.25, are exact
                             // in binary, so they print in short form without rounding digits.
                             // Whole values in float fields show without a decimal point.
                             a.f32_1 = 0.5f;
                             a.f32_2 = 0.25f;
                             a.string_1 = "s1";
                             a.string_2 = "icon";
                             a.u32_2 = 3;
                             a.u32_3 = 4;
                             a.f32_3 = 1.5f;
                         });
                     },
                     "1,2,0.5,0.25,s1,icon,3,4,1.5"});
    cases.push_back({"UpdateSafeAreaArgs", "{'areaName'}", [] { return make<UpdateSafeAreaArgs>(); }, "",
                     [] { return make<UpdateSafeAreaArgs>([](auto& a) { a.areaName = "town"; }); }, "town"});
    cases.push_back({"EventDidaArgs", "{'u32_1','u32_2','u32_3','u32_4','string_1','u8_1','u8_2'}",
                     [] { return make<EventDidaArgs>(); }, "0,0,0,0,,0,0",
                     [] {
                         return make<EventDidaArgs>([](auto& a) {
                             a.u32_1 = 1;
                             a.u32_2 = 2;
                             a.u32_3 = 3;
                             a.u32_4 = 4;
                             a.string_1 = "d";
                             a.u8_1 = 5;
                             a.u8_2 = 6;
                         });
                     },
                     "1,2,3,4,d,5,6"});
    cases.push_back({"WindowArgs", "{'windowName','f32_1','f32_2','f32_3','f32_4'}", [] { return make<WindowArgs>(); },
                     ",0,0,0,0",
                     [] {
                         return make<WindowArgs>([](auto& a) {
                             a.windowName = "Root/W";
                             a.f32_1 = 1;
                             a.f32_2 = 2;
                             a.f32_3 = 3;
                             a.f32_4 = 4.5f;
                         });
                     },
                     "Root/W,1,2,3,4.5"});
    cases.push_back({"UpdateProgressBarArgs", "{'string_1','string_2'}", [] { return make<UpdateProgressBarArgs>(); },
                     ",",
                     [] {
                         return make<UpdateProgressBarArgs>([](auto& a) {
                             a.string_1 = "a";
                             a.string_2 = "b";
                         });
                     },
                     "a,b"});
    cases.push_back({"ShortcutItemSelectStateArgs", "{'u8_1','u32_1','u32_2'}",
                     [] { return make<ShortcutItemSelectStateArgs>(); }, "0,0,0",
                     [] {
                         return make<ShortcutItemSelectStateArgs>([](auto& a) {
                             a.u8_1 = 1;
                             a.u32_1 = 2;
                             a.u32_2 = 3;
                         });
                     },
                     "1,2,3"});
    cases.push_back({"SlotCountChangedArgs", "{'u32_1'}", [] { return make<SlotCountChangedArgs>(); }, "0",
                     [] { return make<SlotCountChangedArgs>([](auto& a) { a.u32_1 = 12; }); }, "12"});
    cases.push_back({"SkillUpdateArgs",
                     "{'u8_1','u8_2','u32_1','string_1','string_2','string_3','string_4','string_5','string_6'}",
                     [] { return make<SkillUpdateArgs>(); }, "0,0,0,,,,,,",
                     [] {
                         return make<SkillUpdateArgs>([](auto& a) {
                             a.u8_1 = 1;
                             a.u8_2 = 2;
                             a.u32_1 = 3;
                             a.string_1 = "a";
                             a.string_2 = "b";
                             a.string_3 = "c";
                             a.string_4 = "d";
                             a.string_5 = "e";
                             a.string_6 = "f";
                         });
                     },
                     "1,2,3,a,b,c,d,e,f"});
    cases.push_back({"SkillTrainArgs", "{'string_1','string_2','u32_1','u32_2'}", [] { return make<SkillTrainArgs>(); },
                     ",,0,0",
                     [] {
                         return make<SkillTrainArgs>([](auto& a) {
                             a.string_1 = "a";
                             a.string_2 = "b";
                             a.u32_1 = 1;
                             a.u32_2 = 2;
                         });
                     },
                     "a,b,1,2"});
    cases.push_back({"TargetorEventArgs", "{'string_1','u32_1'}", [] { return make<TargetorEventArgs>(); }, ",0",
                     [] {
                         return make<TargetorEventArgs>([](auto& a) {
                             a.string_1 = "t";
                             a.u32_1 = 9;
                         });
                     },
                     "t,9"});
    // Three fields start at 1 and not at 0: u32_1, u8_2 and u8_5. In the default text they are the
    // second, sixth and fifteenth values.
    cases.push_back({"PackEventArgs",
                     "{'custom','u32_1','u8_1','u32_2','u32_3','u8_2','u8_3','string_1','string_2','string_3','u32_4','"
                     "u8_4','u32_5','u32_6','u8_5','u8_6'}",
                     [] { return make<PackEventArgs>(); }, ",1,0,0,0,1,0,,,,0,0,0,0,1,0",
                     [] {
                         return make<PackEventArgs>([](auto& a) {
                             // The numbers run from 11 to 22 through the fields in order, so a
                             // field bound to its neighbour shows the wrong number.
                             a.custom = "c";
                             a.u32_1 = 11;
                             a.u8_1 = 12;
                             a.u32_2 = 13;
                             a.u32_3 = 14;
                             a.u8_2 = 15;
                             a.u8_3 = 16;
                             a.string_1 = "x";
                             a.string_2 = "y";
                             a.string_3 = "z";
                             a.u32_4 = 17;
                             a.u8_4 = 18;
                             a.u32_5 = 19;
                             a.u32_6 = 20;
                             a.u8_5 = 21;
                             a.u8_6 = 22;
                         });
                     },
                     "c,11,12,13,14,15,16,x,y,z,17,18,19,20,21,22"});
    cases.push_back({"LoginQueueEventArgs", "{'u32_1'}", [] { return make<LoginQueueEventArgs>(); }, "0",
                     [] { return make<LoginQueueEventArgs>([](auto& a) { a.u32_1 = 321; }); }, "321"});
    cases.push_back({"CoolingEventArgs", "{'string_1','u32_1','u32_2','u32_3','f32_1'}",
                     [] { return make<CoolingEventArgs>(); }, ",0,0,0,0",
                     [] {
                         return make<CoolingEventArgs>([](auto& a) {
                             a.string_1 = "c";
                             a.u32_1 = 1;
                             a.u32_2 = 2;
                             a.u32_3 = 3;
                             a.f32_1 = 0.75f;
                         });
                     },
                     "c,1,2,3,0.75"});
    cases.push_back({"BuffStateArgs", "{'u32_1','u32_2','string_1','u32_3','u32_4','string_2','string_3'}",
                     [] { return make<BuffStateArgs>(); }, "0,0,,0,0,,",
                     [] {
                         return make<BuffStateArgs>([](auto& a) {
                             a.u32_1 = 1;
                             a.u32_2 = 2;
                             a.string_1 = "a";
                             a.u32_3 = 3;
                             a.u32_4 = 4;
                             a.string_2 = "b";
                             a.string_3 = "c";
                         });
                     },
                     "1,2,a,3,4,b,c"});
    cases.push_back({"MapObjectArgs", "{'u8_1','string_1','string_2','string_3','string_4'}",
                     [] { return make<MapObjectArgs>(); }, "0,,,,",
                     [] {
                         return make<MapObjectArgs>([](auto& a) {
                             a.u8_1 = 9;
                             a.string_1 = "a";
                             a.string_2 = "b";
                             a.string_3 = "c";
                             a.string_4 = "d";
                         });
                     },
                     "9,a,b,c,d"});
    // The first field starts at 1 and the other number at 0; the seven texts start empty.
    cases.push_back({"ActorProperytyArgs",
                     "{'u8_1','u8_2','string_1','string_2','string_3','string_4','string_5','string_6','string_7'}",
                     [] { return make<ActorProperytyArgs>(); }, "1,0,,,,,,,",
                     [] {
                         return make<ActorProperytyArgs>([](auto& a) {
                             a.u8_1 = 2;
                             a.u8_2 = 3;
                             a.string_1 = "a";
                             a.string_2 = "b";
                             a.string_3 = "c";
                             a.string_4 = "d";
                             a.string_5 = "e";
                             a.string_6 = "f";
                             a.string_7 = "g";
                         });
                     },
                     "2,3,a,b,c,d,e,f,g"});
    cases.push_back({"RequestTradeArgs", "{'string_1'}", [] { return make<RequestTradeArgs>(); }, "",
                     [] { return make<RequestTradeArgs>([](auto& a) { a.string_1 = "who"; }); }, "who"});
    cases.push_back({"TradeFormArgs", "{'string_1','string_2','u8_1','u8_2','u32_1','u32_2'}",
                     [] { return make<TradeFormArgs>(); }, ",,0,0,0,0",
                     [] {
                         return make<TradeFormArgs>([](auto& a) {
                             a.string_1 = "a";
                             a.string_2 = "b";
                             a.u8_1 = 1;
                             a.u8_2 = 2;
                             a.u32_1 = 3;
                             a.u32_2 = 4;
                         });
                     },
                     "a,b,1,2,3,4"});
    cases.push_back({"EventDataArgs", "{'u32_1','u32_2','u32_3'}", [] { return make<EventDataArgs>(); }, "0,0,0",
                     [] {
                         return make<EventDataArgs>([](auto& a) {
                             a.u32_1 = 1;
                             a.u32_2 = 2;
                             a.u32_3 = 3;
                         });
                     },
                     "1,2,3"});
    cases.push_back({"EventTimerArgs", "{'u32_1'}", [] { return make<EventTimerArgs>(); }, "0",
                     [] { return make<EventTimerArgs>([](auto& a) { a.u32_1 = 100; }); }, "100"});
    cases.push_back({"EventLoginUserArgs", "{'string_1','u8_1','string_2'}", [] { return make<EventLoginUserArgs>(); },
                     ",0,",
                     [] {
                         return make<EventLoginUserArgs>([](auto& a) {
                             a.string_1 = "u";
                             a.u8_1 = 1;
                             a.string_2 = "v";
                         });
                     },
                     "u,1,v"});
    cases.push_back({"EventMsgArgs", "{'u32_1','string_1'}", [] { return make<EventMsgArgs>(); }, "0,",
                     [] {
                         return make<EventMsgArgs>([](auto& a) {
                             a.u32_1 = 5;
                             a.string_1 = "m";
                         });
                     },
                     "5,m"});
    return cases;
}

TEST_F(ScriptBridgeTest, EveryArgumentClassCastsAndShowsItsFieldsToAScript) {
    runFile("bridge_args.lua");
    std::vector<ClassCase> cases = classCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ClassCase& c = cases[i];
        SCOPED_TRACE(c.className);
        const std::string event = std::string("OnBridgeClass_") + c.className;
        const std::string probe = std::string("BridgeProbe_") + c.className;
        // Builds one chunk per class that defines the probe and subscribes it. The probe casts the
        // argument, dumps the listed fields into the global probed and notes the type name after
        // the cast, for eval() to read once the fire is over.
        run("function " + probe +
            "(args)\n"
            "  local o = tolua.cast(args, '" +
            c.className +
            "')\n"
            "  probed = BridgeArgs_dump(o, " +
            c.fields +
            ")\n"
            "  probedType = tolua.type(o)\n"
            "end\n"
            "SubscriberScriptEvent('" +
            event + "', '" + probe + "')");
        // Both rounds use the same subscription, so the second also shows that a bound subscriber
        // reads the new object and not values kept from the first.
        for (int filled = 0; filled < 2; ++filled) {
            // If the probe does not run or fails early, the comparison then sees "nil" and not the
            // text left by the round before.
            run("probed = nil");
            std::unique_ptr<EventArgs> args = filled ? c.makeFilled() : c.makeDefault();
            const bool handledBefore = args->handled;
            fire(event, *args);
            EXPECT_EQ(eval("probed"), filled ? c.filled : c.defaults) << (filled ? "filled" : "default-built");
            // The argument arrives as a const EventArgs; after the cast its type name is that of
            // the requested class, without the const.
            EXPECT_EQ(eval("probedType"), c.className);
            EXPECT_TRUE(args->handled || handledBefore);
        }
    }
    // The two classes without a default constructor.
    run("function BridgeProbe_Refresh(args)\n"
        "  local o = tolua.cast(args, 'RefreshProgressInfoArgs')\n"
        "  probed = BridgeArgs_dump(o, {'text','kind','progress','handled'})\n"
        "end\n"
        "SubscriberScriptEvent('OnBridgeClass_Refresh', 'BridgeProbe_Refresh')");
    // The third constructor argument is left out, and progress then reads 0. The dump also lists
    // handled, a field of the base class, which is still false while the script runs.
    RefreshProgressInfoArgs refresh("r", 1);
    fire("OnBridgeClass_Refresh", refresh);
    EXPECT_EQ(eval("probed"), "r,1,0,false");
    run("function BridgeProbe_Actors(args)\n"
        "  local o = tolua.cast(args, 'ActorInfoEventArgs')\n"
        "  probed = tostring(o.actors) .. ',' .. o:getActorNum() .. ',' .. o:getActorName(0) .. ',' .. "
        "tostring(o:isSelected(0))\n"
        "end\n"
        "SubscriberScriptEvent('OnBridgeClass_Actors', 'BridgeProbe_Actors')");
    // With a null list the pointer reads as nil in Lua, the count as 0, the name as an empty text
    // and the selection as false, which gives "nil,0,,false".
    ActorInfoEventArgs noList(nullptr);
    fire("OnBridgeClass_Actors", noList);
    EXPECT_EQ(eval("probed"), "nil,0,,false") << "no list answers neutral values";
    // An error in a probe is caught during the fire and traced, so this one check covers the fires
    // of all the classes above.
    EXPECT_TRUE(functorErrors().empty());
}

TEST_F(ScriptBridgeTest, VisitPersonHelperBlockIsReadByIndexWithinItsBounds) {
    // The block is indexed from 0 as in C++, so its 32 entries run from 0 to 31. The first and
    // last are read before the refused index is tried, and that read is wrapped in pcall so that
    // its error does not end the probe.
    run("function BridgeBlock(args)\n"
        "  local o = tolua.cast(args, 'VisitPersonHelperArgs')\n"
        "  first, last = o.block_1[0], o.block_1[31]\n"
        "  local ok = pcall(function() return o.block_1[32] end)\n"
        "  outside = ok\n"
        "end\n"
        "SubscriberScriptEvent('OnBridgeBlock', 'BridgeBlock')");
    VisitPersonHelperArgs args;
    // Entries reach Lua as numbers and not as characters, so this one reads 78.
    args.block_1[0] = 'N';
    // Above 127, so a signed byte would show as -56.
    args.block_1[31] = 200;
    fire("OnBridgeBlock", args);
    EXPECT_EQ(eval("first"), std::to_string('N'));
    EXPECT_EQ(eval("last"), "200");
    EXPECT_EQ(eval("outside"), "false") << "an index past the block is refused";
}

TEST_F(ScriptBridgeTest, SubscribingWithoutTextsIsAScriptErrorAndSubscribesNothing) {
    const int top = lua_gettop(L);
    // The second text is missing here; in the next line a table stands in its place. Both must
    // raise a Lua error before an event is created.
    EXPECT_NE(luaL_dostring(L, "SubscriberScriptEvent('OnBridgeBadArgs')"), 0);
    EXPECT_NE(luaL_dostring(L, "SubscriberScriptEvent('OnBridgeBadArgs', {})"), 0);
    // Each failed chunk leaves its error message on the stack, and this removes both.
    lua_settop(L, top);
    EXPECT_FALSE(gFormManager->isEventPresent("OnBridgeBadArgs"));
}

TEST_F(ScriptBridgeTest, ScriptsCannotRepointTheActorListOrOverwriteTheProgressText) {
    // The writes are wrapped in pcall, so the test does not depend on whether a refused write
    // raises an error or is ignored. What counts is the C++ object after the fire.
    run("function BridgeWriteActors(args)\n"
        "  local o = tolua.cast(args, 'ActorInfoEventArgs')\n"
        "  pcall(function() o.actors = o end)\n"
        "end\n"
        "function BridgeWriteText(args)\n"
        "  local o = tolua.cast(args, 'RefreshProgressInfoArgs')\n"
        "  pcall(function() o.text = 'changed' end)\n"
        "end\n"
        "SubscriberScriptEvent('OnBridgeWriteActors', 'BridgeWriteActors')\n"
        "SubscriberScriptEvent('OnBridgeWriteText', 'BridgeWriteText')");
    ActorInfoEventArgs actors(nullptr);
    fire("OnBridgeWriteActors", actors);
    // The script tried to store the argument object itself in the field, so a write that got
    // through would leave a pointer that is not null.
    EXPECT_EQ(actors.actors, nullptr) << "the list pointer is read-only for scripts";
    RefreshProgressInfoArgs progress("kept", 0);
    fire("OnBridgeWriteText", progress);
    EXPECT_STREQ(progress.text, "kept") << "the text area is read-only for scripts";
}

}  // namespace

// Argument objects live on the firing code's stack, so two events fired one
// after the other can hand scripts objects of different classes at one
// address: the second must not reach the script under the first one's type.
TEST_F(ScriptBridgeTest, ObjectAtAReusedAddressIsNotSeenUnderTheEarlierType) {
    // The cast in the script ties the first object's address to the type InfoEventArgs. A bridge
    // that looked up its user value by address alone would then show that type for the second
    // object.
    run("SubscriberScriptEvent('OnBridgeReuse', 'onReuse')\n"
        "function onReuse(args)\n"
        "  record(tolua.type(args))\n"
        "  tolua.cast(args, 'InfoEventArgs')\n"
        "end");
    // Room for both classes together is more than either one needs, and the strictest standard
    // alignment suits both. Both objects are built at the start of the storage, so they share an
    // address by design and not by luck of the stack.
    alignas(alignof(std::max_align_t)) unsigned char storage[sizeof(InfoEventArgs) + sizeof(RefreshProgressInfoArgs)];
    auto* info = new (storage) InfoEventArgs();
    gFormManager->fireEvent("OnBridgeReuse", *info);
    // An object built by placement new is not destroyed on its own, and its lifetime has to end
    // before the next one is built in the same bytes.
    info->~InfoEventArgs();
    auto* progress = new (storage) RefreshProgressInfoArgs("text", 1);
    gFormManager->fireEvent("OnBridgeReuse", *progress);
    progress->~RefreshProgressInfoArgs();
    // Both objects are announced as a const EventArgs, whatever their real class and whatever the
    // script cast the first one to.
    EXPECT_EQ(calls(), (Tags{"const EventArgs", "const EventArgs"}));
}

namespace {
// Not owned: it points at a local object of the test, which sets it before the outer fire and
// clears it afterwards. While it or the event name is null, fireNested() does nothing.
EventArgs* gNestedArgs = nullptr;
const char* gNestedEvent = nullptr;

// Lua: fireNested() fires gNestedEvent with gNestedArgs, as an exported
// function that fires an event does.
int fireNested(lua_State*) {
    if (gFormManager && gNestedArgs && gNestedEvent) gFormManager->fireEvent(gNestedEvent, *gNestedArgs);
    // Tells Lua that the function returns no values.
    return 0;
}
}  // namespace

// Fields a script stores on the user value belong to that object: the next
// object at the address does not show them.
TEST_F(ScriptBridgeTest, FieldsAScriptStoredOnTheUserValueDoNotReachTheNextObject) {
    // Reading a field that was not stored gives nil. The script records what it finds before it
    // stores its own mark, so a mark carried over to the second round would appear as 'first' in
    // the list.
    run("SubscriberScriptEvent('OnBridgeStore', 'onStore')\n"
        "function onStore(args)\n"
        "  record(tostring(args.mark))\n"
        "  args.mark = 'first'\n"
        "end");
    // One buffer for both rounds puts the two objects at the same address, the case in which
    // stored fields could carry over.
    alignas(alignof(std::max_align_t)) unsigned char storage[sizeof(InfoEventArgs)];
    for (int round = 0; round < 2; ++round) {
        auto* args = new (storage) InfoEventArgs();
        gFormManager->fireEvent("OnBridgeStore", *args);
        args->~InfoEventArgs();
    }
    EXPECT_EQ(calls(), (Tags{"nil", "nil"}));
    // Reading an unknown field and adding a new one are both allowed to a script, so neither may
    // be logged as a failed call.
    EXPECT_TRUE(functorErrors().empty());
}

// A script that keeps the argument past its fire reads a null object from
// then on, never the memory the object had (ASan would see the read).
TEST_F(ScriptBridgeTest, UserValueKeptPastTheFireNoLongerReachesTheObject) {
    // The script keeps two globals, the argument as it came and the result of the cast, because
    // both have to lose the object when the fire ends.
    run("SubscriberScriptEvent('OnBridgeKeep', 'onKeep')\n"
        "function onKeep(args)\n"
        "  kept = args\n"
        "  keptInfo = tolua.cast(args, 'InfoEventArgs')\n"
        "  record(keptInfo.text)\n"
        "end");
    // Lives on the heap so that reset() really frees its memory; a local object would leave
    // readable bytes behind.
    auto args = std::make_unique<InfoEventArgs>();
    args->setString("alive");
    fire("OnBridgeKeep", *args);
    args.reset();
    EXPECT_EQ(calls(), (Tags{"alive"}));
    // eval() shows the first result of pcall, so "false" means that the access raised an error.
    // The error itself is the expected outcome here, in place of a value.
    EXPECT_EQ(eval("pcall(function() return kept.handled end)"), "false");
    EXPECT_EQ(eval("pcall(function() return keptInfo.text end)"), "false");
    EXPECT_EQ(eval("pcall(function() keptInfo.text = 'x' end)"), "false") << "nor writes to it";
    // A cast of a user value that has lost its object answers nil and raises no error.
    EXPECT_EQ(eval("tolua.cast(kept, 'InfoEventArgs')"), "nil");
}

// After a fire, tolua's own push of the same address (the host's bindings
// handing a script that object) gets a working user value.
TEST_F(ScriptBridgeTest, ThePushOfAnotherCallerAfterTheFireSeesTheObject) {
    run("SubscriberScriptEvent('OnBridgeShared', 'onShared')\n"
        "function onShared(args) record(tolua.cast(args, 'InfoEventArgs').text) end\n"
        "function readPushed(o) record(o.text) end");
    InfoEventArgs args;
    args.setString("shared");
    fire("OnBridgeShared", args);
    const int top = lua_gettop(L);
    lua_getglobal(L, "readPushed");
    // Uses the same address the bridge has just let go of. A nulled user value still on file for
    // that address would be handed out again, and readPushed would fail on o.text.
    tolua_pushusertype(L, &args, "InfoEventArgs");
    ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0) << lua_tostring(L, -1);
    lua_settop(L, top);
    // The bridge fires once more after tolua's push, so it is also shown that the other caller's
    // user value does not get in the way of the bridge.
    fire("OnBridgeShared", args);
    // One entry comes from each step: the first fire, the direct push and the second fire.
    EXPECT_EQ(calls(), (Tags{"shared", "shared", "shared"}));
}

// A script's call that fires another event: the inner subscribers get their
// objects, and the outer one still reads its own afterwards, whether the inner
// object is another one or the same.
TEST_F(ScriptBridgeTest, NestedFiresKeepEveryLevelsObject) {
    // Makes the C++ function a Lua global, so the script can fire an event from inside its own
    // call.
    lua_register(L, "fireNested", fireNested);
    // onOuter reads its object again after the nested fire, once through the earlier cast and once
    // through a new one. Both would fail if the end of the inner fire had cleared the outer
    // object's user value.
    run("SubscriberScriptEvent('OnBridgeOuter', 'onOuter')\n"
        "SubscriberScriptEvent('OnBridgeInner', 'onInner')\n"
        "function onOuter(args)\n"
        "  local o = tolua.cast(args, 'InfoEventArgs')\n"
        "  record('outer ' .. o.text)\n"
        "  fireNested()\n"
        "  record('outer again ' .. o.text .. ' ' .. tolua.cast(args, 'InfoEventArgs').text)\n"
        "end\n"
        "function onInner(args) record('inner ' .. tolua.cast(args, 'InfoEventArgs').text) end");
    InfoEventArgs outer;
    outer.setString("o");
    InfoEventArgs inner;
    inner.setString("i");
    gNestedEvent = "OnBridgeInner";
    gNestedArgs = &inner;
    fire("OnBridgeOuter", outer);
    // The second round fires the inner event with the outer object itself, so one address is in
    // use at two levels and must stay valid until the outer level ends.
    gNestedArgs = &outer;
    fire("OnBridgeOuter", outer);
    // Both pointers are globals, so they are cleared before outer and inner go out of scope.
    gNestedArgs = nullptr;
    gNestedEvent = nullptr;
    // The first three entries are from the round with a separate inner object, "i"; the last three
    // are from the round where the inner script reads the outer object's "o".
    EXPECT_EQ(calls(), (Tags{"outer o", "inner i", "outer again o o", "outer o", "inner o", "outer again o o"}));
    EXPECT_TRUE(functorErrors().empty());
}

// The bridge reuses its user values: once the subscribers are bound, a fire
// allocates nothing, in the library or in Lua.
TEST_F(ScriptBridgeTest, RepeatedFiresAllocateNothing) {
    // One subscriber leaves its argument alone and the other casts it, so the cast is covered by
    // the counts as well.
    run("count = 0\n"
        "SubscriberScriptEvent('OnBridgeSteady', 'onSteady')\n"
        "SubscriberScriptEvent('OnBridgeSteady', 'onSteadyCast')\n"
        "function onSteady(args) count = count + 1 end\n"
        "function onSteadyCast(args) local o = tolua.cast(args, 'InfoEventArgs') count = count + 1 end");
    // Built once outside the loop, so the object's own construction does not enter the counts.
    InfoEventArgs args;
    fire("OnBridgeSteady", args);  // binds the subscribers
    // Both counters are read after the first fire, which pays for looking up the functions and for
    // the user values that later fires reuse.
    const uint64_t library = standin::allocCounters().allocations;
    const uint64_t lua = standin::luaAllocCounters().allocations;
    for (int i = 0; i < 100; ++i) fire("OnBridgeSteady", args);
    EXPECT_EQ(standin::allocCounters().allocations - library, 0u);
    EXPECT_EQ(standin::luaAllocCounters().allocations - lua, 0u);
    // The first fire and the 100 in the loop call two subscribers each: 101 * 2 = 202. This comes
    // after the counts are compared, since eval() itself makes Lua allocate.
    EXPECT_EQ(eval("count"), "202");
}
