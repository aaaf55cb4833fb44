// The notice lists driven as the host and the scripts drive them: the host's
// add, remove, exit and clear calls, the events with their arguments reaching
// script and C++ subscribers, stacking under one id, the count-down and open
// time on the 100 ms timer, the script functions run by buttons and at exit,
// and the timer gone when the form manager is released.
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "support/HostFixture.h"
#include "support/LuaTexts.h"

#include "AppDida.h"
#include "DidaMgr.h"
#include "EventArgs.h"
#include "EventSet.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "ScriptApi.h"
#include "morvek/Lua.h"

namespace {

using Texts = std::vector<std::string>;

// Drives the lists through three doors: IFormManager as the host does, Lua code as the scripts do,
// and DidaMgr itself for its entries and timer. The seen() and scriptCalls() helpers drain what
// they return, so each check covers what happened since the previous one.
class DidaTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        L = host().luaState();
        ASSERT_NE(L, nullptr);
        // Every list event, recorded as "name:u32_1,u32_2,u32_3,u32_4,text,u8_1,u8_2".
        run("seen = {}\n"
            "function show(name, args)\n"
            "  local a = tolua.cast(args, 'EventDidaArgs')\n"
            "  seen[#seen + 1] = name .. ':' .. a.u32_1 .. ',' .. a.u32_2 .. ',' .. a.u32_3 .. ',' .. a.u32_4 .. ','\n"
            "    .. a.string_1 .. ',' .. a.u8_1 .. ',' .. a.u8_2\n"
            "end\n");
        // A handler receives the arguments but not the event's name, so each event gets a small
        // Lua function of its own that adds it. For OnAddDida this defines Seen_OnAddDida, which
        // calls show('OnAddDida', args).
        for (const char* event : {"OnAddDida", "OnRemoveDida", "OnOpenDidaDialog", "OnAddAppDida", "OnRemoveAppDida",
                                  "OnOpenAppDidaDialog"}) {
            const std::string name = event;
            run("function Seen_" + name + "(args) show('" + name +
                "', args) end\n"
                "SubscriberScriptEvent('" +
                name + "', 'Seen_" + name + "')");
        }
        // Drops whatever creating the manager and subscribing left behind, so tests count from
        // zero.
        host().clearRecords();
        standin::clearRecords();
    }

    void TearDown() override {
        // Some tests release the manager themselves. The global is null from then on, which keeps
        // it from being released twice. The release comes before the base TearDown, which checks
        // for timers left running.
        if (gFormManager) manager_->release();
        HostFixture::TearDown();
    }

    void run(const std::string& code) { luatest::runChunk(L, code); }

    // Goes through a Lua global because a chunk run this way hands nothing back. The result is the
    // text of tostring(), so a missing value reads "nil" and a boolean "true" or "false".
    std::string eval(const std::string& expression) {
        run("evaluated = tostring(" + expression + ")");
        lua_getglobal(L, "evaluated");
        // The text is copied before the pop, since Lua guarantees the pointer only while the value
        // is on the stack.
        std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return out;
    }

    // Reading also empties the Lua list. A bare call is used in the tests to discard events that a
    // check should not see.
    Texts seen() {
        Texts out = luatest::textList(L, "seen");
        run("seen = {}");
        return out;
    }

    // Lists the names of the script functions the host was asked to run, in call order, then
    // clears the host's records. Names appear even when no such Lua function is defined.
    Texts scriptCalls() {
        Texts out;
        for (const standin::ScriptCall& call : host().scriptCalls()) out.push_back(call.name);
        host().clearRecords();
        return out;
    }

    // Slot 12 with the flags and scripts of a notice; the texts are strings.
    uint32_t addNotice(uint32_t id, const std::string& text, uint8_t countdownFlag, const std::string& countdownScript,
                       uint32_t countdown, uint8_t exitFlag = 0, const std::string& exitScript = "",
                       uint8_t closeFlag = 0, const std::string& closeScript = "", uint8_t extra = 0) {
        // The order differs from the helper's own: the close pair comes first here and the
        // count-down time near the end. The extra byte, as twelfth argument, selects the longer
        // overload.
        return manager_->addDida(id, text, closeFlag, closeScript, countdownFlag, countdownScript, 0, "", exitFlag,
                                 exitScript, countdown, extra);
    }
    // No flags, no scripts and no count-down, so neither the timer nor an exit acts on such an
    // entry.
    uint32_t addPlain(uint32_t id, const std::string& text = "t") { return addNotice(id, text, 0, "", 0); }

    std::string str(uint32_t v) { return std::to_string(v); }

    DidaMgr& dida() { return DidaMgr::getInstance(); }

    IFormManager* manager_ = nullptr;
    lua_State* L = nullptr;
};

TEST_F(DidaTest, CreateAddsTheEventsOfBothLists) {
    for (const char* event :
         {"OnAddDida", "OnRemoveDida", "OnOpenDidaDialog", "OnAddAppDida", "OnRemoveAppDida", "OnOpenAppDidaDialog"})
        EXPECT_TRUE(gFormManager->isEventPresent(event)) << event;
}

// Serials run 0, 1 and so on to 5000, then 1 and 2 again. The 0 is not handed out a second time
// after the wrap.
TEST_F(DidaTest, SerialsStartAtZeroAndWrapToOneAfter5000) {
    EXPECT_EQ(addPlain(1), 0u);
    EXPECT_EQ(manager_->addAppDida(1, "a", 0, "", 0, "", 0), 0u) << "each list has its own counter";
    for (uint32_t expected = 1; expected <= 5000; ++expected) {
        ASSERT_EQ(manager_->addDida(1, "t", 0, "", 0, "", 0, "", 0, "", 0), expected);
        ASSERT_EQ(manager_->addAppDida(1, "a", 0, "", 0, "", 0), expected);
    }
    EXPECT_EQ(addPlain(1), 1u);
    EXPECT_EQ(addPlain(1), 2u);
    EXPECT_EQ(manager_->addAppDida(1, "a", 0, "", 0, "", 0), 1u);
    // One id: one icon, however many entries.
    EXPECT_EQ(seen(), (Texts{"OnAddDida:0,1,0,0,t,0,0", "OnAddAppDida:0,1,0,0,a,0,0"}));
}

// The icon events belong to the id, the serials to the entries. An add event fires when an id gets
// its first entry and a remove event when it loses its last.
TEST_F(DidaTest, EntriesOfOneIdShareOneIconAddedFirstAndRemovedLast) {
    const uint32_t first = manager_->addDida(7, "first", 0, "", 0, "", 0, "", 0, "", 0);
    const uint32_t second = addPlain(7, "second");
    const uint32_t other = addPlain(8, "other");
    EXPECT_EQ(seen(), (Texts{"OnAddDida:0,7,0,0,first,0,0", "OnAddDida:0,8,0,0,other,0,0"}));
    EXPECT_EQ(eval("HasDida(7)"), "true");
    EXPECT_EQ(eval("HasDida(9)"), "false");

    manager_->removeDida(first);
    EXPECT_EQ(seen(), Texts{}) << "another entry of id 7 remains";
    EXPECT_EQ(eval("HasDida(7)"), "true");
    manager_->removeDida(first);
    manager_->removeDida(4999);
    EXPECT_EQ(seen(), Texts{}) << "serials no entry has are ignored";

    manager_->removeDida(second);
    EXPECT_EQ(seen(), Texts{"OnRemoveDida:0,7,0,0,,0,0"});
    EXPECT_EQ(eval("HasDida(7)"), "false");
    EXPECT_EQ(eval("HasDida(8)"), "true");
    // The script call takes a serial, as removeDida() does, and not the id.
    run("CloseDida(" + str(other) + ")");
    EXPECT_EQ(seen(), Texts{"OnRemoveDida:0,8,0,0,,0,0"});
    EXPECT_TRUE(dida().entries().empty());
    EXPECT_EQ(scriptCalls(), Texts{});
}

TEST_F(DidaTest, ClickOpensTheNewestEntryOfTheIdAndCloseRemovesOnlyIt) {
    // Moves the clock off 0, because an openedTime of 0 is how an entry that was not clicked
    // looks.
    host().advance(50);
    // Slot 12 keeps the host's extra byte; slot 11 passes 1.
    const uint32_t older = addNotice(5, "older", 0, "", 0, 0, "", 0, "", 9);
    const uint32_t newer = manager_->addDida(5, "newer", 0, "", 0, "", 0, "", 0, "", 0);
    addPlain(6, "six");
    seen();

    // A C++ subscriber sees the same arguments as the script.
    std::vector<EventDidaArgs> cpp;
    // The functor holds cpp by reference, so this event must not fire once the test body has
    // ended. The cast relies on the event being sent with EventDidaArgs, and push_back copies them
    // for the checks below.
    gFormManager->subscribeEvent("OnOpenDidaDialog", SubscriberSlot::fromFunctor([&cpp](const EventArgs& args) {
                                     cpp.push_back(static_cast<const EventDidaArgs&>(args));
                                     return true;
                                 }));

    run("ClickDida(5)");
    // The fields are 3 for a click, the id, 1, the serial, the text and two bytes. The first byte
    // is 0 for an entry from the eleven-argument add and 1 for one from the twelve-argument add,
    // as the older entry shows further down.
    EXPECT_EQ(seen(), Texts{"OnOpenDidaDialog:3,5,1," + str(newer) + ",newer,0,1"});
    ASSERT_EQ(cpp.size(), 1u);
    EXPECT_EQ(cpp[0].u32_1, 3u);
    EXPECT_EQ(cpp[0].u32_2, 5u);
    EXPECT_EQ(cpp[0].u32_4, newer);
    EXPECT_EQ(cpp[0].string_1, "newer");
    EXPECT_EQ(cpp[0].u8_2, 1u);
    EXPECT_EQ(dida().entries().size(), 3u) << "a click keeps the entry";
    EXPECT_EQ(dida().entries().back().openedTime, 0u) << "only the clicked entry is marked";
    // Entries stay in the order they were added, so the second is the newer one of id 5 and the
    // last is that of id 6.
    EXPECT_EQ(std::next(dida().entries().begin())->openedTime, 50u);

    run("CloseDida(" + str(newer) + ")");
    EXPECT_EQ(seen(), Texts{}) << "the older entry keeps the icon";
    run("ClickDida(5)");
    EXPECT_EQ(seen(), Texts{"OnOpenDidaDialog:3,5,1," + str(older) + ",older,1,9"});
    run("ClickDida(77)");
    EXPECT_EQ(seen(), Texts{}) << "an id without entries opens nothing";
}

// The flag decides, not the script name: the second notice names a script with its flag at 0 and
// it is not run. The entry is removed in both cases, and pressing the button again for a serial
// that is gone does nothing.
TEST_F(DidaTest, CloseButtonRunsTheCloseScriptOnlyWhenFlagged) {
    const uint32_t flagged = addNotice(3, "a", 0, "", 0, 0, "", 1, "Notice_Close");
    const uint32_t unflagged = addNotice(4, "b", 0, "", 0, 0, "", 0, "Never_Called");
    seen();
    run("CloseButton(" + str(flagged) + ")");
    EXPECT_EQ(scriptCalls(), Texts{"Notice_Close"});
    EXPECT_EQ(seen(), Texts{"OnRemoveDida:0,3,0,0,,0,0"});
    run("CloseButton(" + str(unflagged) + ")");
    run("CloseButton(" + str(unflagged) + ")");
    EXPECT_EQ(scriptCalls(), Texts{});
    EXPECT_EQ(seen(), Texts{"OnRemoveDida:0,4,0,0,,0,0"});
}

TEST_F(DidaTest, TheTimerRunsEvery100MsUntilClearedAndBeforeRelease) {
    dida().startTimer();
    // A second start must not add a second timer, or each tick would be handled twice. The loop
    // below counts the entries to prove it.
    dida().startTimer();
    ASSERT_TRUE(host().hasTimer(DidaMgr::kTimerId, &dida()));
    int found = 0;
    for (const standin::TimerEntry& t : host().timers()) {
        // The host's timer list may hold timers of other handlers, which do not count here.
        if (t.handler != &dida()) continue;
        ++found;
        EXPECT_EQ(t.id, 200u);
        EXPECT_EQ(t.intervalMs, 100u);
        EXPECT_EQ(t.remaining, qen::kTimerEndless);
        EXPECT_EQ(t.description, "DidaMgr");
    }
    EXPECT_EQ(found, 1);
    dida().clearAll();
    EXPECT_FALSE(host().hasTimer(DidaMgr::kTimerId, &dida()));
    // Clearing is not final: the timer can be started again afterwards.
    dida().startTimer();
    EXPECT_TRUE(host().hasTimer(DidaMgr::kTimerId, &dida()));
    // Released with the timer running and entries present: the exit scripts
    // run, the icons go, the timer is killed (TearDown fails otherwise).
    addNotice(2, "x", 0, "", 0, 1, "Leaving_Game");
    seen();
    // Release runs the flagged exit script once, whereas onDidaExit() runs the first one twice.
    // The checks below still work because the Lua state belongs to the host and not to the
    // manager.
    manager_->release();
    EXPECT_EQ(scriptCalls(), Texts{"Leaving_Game"});
    EXPECT_EQ(seen(), Texts{"OnRemoveDida:0,2,0,0,,0,0"});
}

// With the flag on, the script name picks what expiry does. "default" sends the open event and
// keeps the entry, while another name calls that script and removes the entry.
TEST_F(DidaTest, ADefaultCountDownReopensEachTickAndHoldsBackTheEntriesBehindIt) {
    dida().startTimer();
    const uint32_t offer = addNotice(10, "offer", 1, "default", 300);
    const uint32_t timed = addNotice(11, "timed", 1, "Timed_Out", 250);
    const uint32_t idle = addNotice(12, "idle", 1, "Idle_Out", 0);
    seen();

    host().advance(200);
    EXPECT_EQ(seen(), Texts{});
    EXPECT_EQ(scriptCalls(), Texts{}) << "'timed' is behind 'offer' but not yet at 250 ms";
    // The tick at 300 ms finds 'offer' expired and stops there, though 'timed' ran out at 250 ms.
    // The reopen event starts with 4, where a click sends 3.
    host().advance(100);
    const std::string reopen = "OnOpenDidaDialog:4,10,0," + str(offer) + ",offer,1,0";
    EXPECT_EQ(seen(), Texts{reopen});
    EXPECT_EQ(scriptCalls(), Texts{}) << "the tick ends at the expired 'offer'";
    // Three more ticks, at 400, 500 and 600 ms, give one reopen each.
    host().advance(300);
    EXPECT_EQ(seen(), (Texts{reopen, reopen, reopen}));
    EXPECT_EQ(scriptCalls(), Texts{});
    EXPECT_EQ(dida().entries().size(), 3u);

    // With 'offer' gone the walk reaches 'timed' on the next tick, long after its 250 ms.
    run("CloseDida(" + str(offer) + ")");
    seen();
    host().advance(100);
    EXPECT_EQ(scriptCalls(), Texts{"Timed_Out"});
    EXPECT_EQ(seen(), Texts{"OnRemoveDida:0,11,0,0,,0,0"});
    EXPECT_TRUE(hasTrace(2, "nStartCountDownLuaTimed_Out"));
    host().advance(100000);
    EXPECT_EQ(scriptCalls(), Texts{}) << "a count-down of 0 never expires";
    ASSERT_EQ(dida().entries().size(), 1u);
    EXPECT_EQ(dida().entries().front().serial, idle);
    (void)timed;
}

// With the count-down flag off, time runs from the click and not from the add. The name "default"
// then stands for the script Dida_OnCloseClick.
TEST_F(DidaTest, AnOpenedEntryCallsItsCloseScriptEveryTickOnceItsTimeIsOut) {
    struct Case {
        std::string script;
        std::string called;
    };
    for (const Case& c : {Case{"default", "Dida_OnCloseClick"}, Case{"Offer_Closed", "Offer_Closed"}}) {
        SCOPED_TRACE(c.script);
        dida().startTimer();
        // Three entries separate the conditions: this one is opened and has a time, the next is
        // opened with a time of 0, and the last has a time but is not opened. Only the first may
        // call its script.
        const uint32_t opened = addNotice(20, "o", 0, c.script, 400);
        const uint32_t never = addNotice(21, "n", 0, c.script, 0);
        const uint32_t unopened = addNotice(22, "u", 0, c.script, 100);
        host().advance(100);
        run("ClickDida(20) ClickDida(21)");
        // The click came 100 ms after the start, so 399 ms more leaves it one short of 400. The
        // next millisecond brings both the tick and the expiry.
        host().advance(399);
        EXPECT_EQ(scriptCalls(), Texts{});
        host().advance(1);
        EXPECT_EQ(scriptCalls(), Texts{c.called});
        host().advance(200);
        EXPECT_EQ(scriptCalls(), (Texts{c.called, c.called})) << "the entry stays and calls again";
        EXPECT_EQ(dida().entries().size(), 3u);
        for (uint32_t serial : {opened, never, unopened}) manager_->removeDida(serial);
        // Stops the timer, so the second case starts its own and its ticks line up with its own
        // waits.
        dida().clearAll();
        seen();
    }
}

// The list's times are the host's client time, which need not be the
// machine's tick: a jump of the client time alone runs the entry out.
TEST_F(DidaTest, AnEntryRunsOutOnTheHostsClientTime) {
    dida().startTimer();
    const uint32_t opened = addNotice(30, "o", 0, "Offer_Closed", 400);
    host().advance(100);
    run("ClickDida(30)");
    // This tick comes 100 ms after the click, short of the 400 ms the entry has.
    host().advance(100);
    EXPECT_EQ(scriptCalls(), Texts{});
    host().setClientTimeOffset(400);
    host().advance(100);
    EXPECT_EQ(scriptCalls(), Texts{"Offer_Closed"}) << "500 ms of client time since the click, 200 of the tick";
    manager_->removeDida(opened);
    dida().clearAll();
    host().setClientTimeOffset(0);
    seen();
}

// A script run by the tick may erase the entry being handled and the one after it. The walk over
// the list must not go on from an element that no longer exists.
TEST_F(DidaTest, AScriptThatClosesItsOwnEntryDuringATickLeavesTheWalkSound) {
    dida().startTimer();
    const uint32_t first = addNotice(30, "a", 0, "Close_First", 100);
    const uint32_t second = addNotice(31, "b", 0, "Close_Second", 100);
    // The serials are written into the Lua code as numbers, so the functions can be defined only
    // after both entries have been added.
    run("function Close_First() CloseDida(" + str(first) + ") CloseDida(" + str(second) +
        ") end\n"
        "function Close_Second() record_second = true end");
    host().advance(100);
    run("ClickDida(30) ClickDida(31)");
    seen();
    host().advance(100);
    EXPECT_EQ(scriptCalls(), Texts{"Close_First"}) << "the removed entry is not examined any more";
    EXPECT_EQ(seen(), (Texts{"OnRemoveDida:0,30,0,0,,0,0", "OnRemoveDida:0,31,0,0,,0,0"}));
    EXPECT_TRUE(dida().entries().empty());
    // Checks from the Lua side as well: Close_Second would have set this global had its body run.
    EXPECT_EQ(eval("record_second"), "nil");
}

// The first flagged entry has its script run twice, later flagged ones once. Entry 'a' names a
// script but has its flag at 0, so it is passed over, yet it is removed with the rest.
TEST_F(DidaTest, ExitRunsTheFirstExitScriptTwiceAndClearsTheList) {
    dida().startTimer();
    addNotice(40, "a", 0, "", 0, 0, "A_Exit");
    addNotice(41, "b", 0, "", 0, 1, "B_Exit");
    addNotice(41, "c", 0, "", 0, 1, "C_Exit");
    seen();
    // Drops the traces that adding the entries may have left, since the trace list below is
    // compared as a whole.
    standin::clearRecords();
    manager_->onDidaExit();
    EXPECT_EQ(scriptCalls(), (Texts{"B_Exit", "B_Exit", "C_Exit"}));
    // Three entries but two ids, so two icons go.
    EXPECT_EQ(seen(), (Texts{"OnRemoveDida:0,40,0,0,,0,0", "OnRemoveDida:0,41,0,0,,0,0"}));
    EXPECT_TRUE(dida().entries().empty());
    EXPECT_FALSE(host().hasTimer(DidaMgr::kTimerId, &dida()));
    EXPECT_EQ(traceTexts(), (Texts{"nExitOrSmallExit: 0", "nExitOrSmallExit=false"}));
}

// An exit clears the list only when it meets a flagged entry. Here each of the two entries logs
// one line and everything stays as it was.
TEST_F(DidaTest, ExitWithoutExitScriptsKeepsTheEntriesAndTheTimer) {
    dida().startTimer();
    addPlain(50);
    addPlain(51);
    seen();
    standin::clearRecords();
    manager_->onDidaExit();
    EXPECT_EQ(dida().entries().size(), 2u);
    EXPECT_TRUE(host().hasTimer(DidaMgr::kTimerId, &dida()));
    EXPECT_EQ(seen(), Texts{});
    EXPECT_EQ(scriptCalls(), Texts{});
    EXPECT_EQ(traceTexts(), (Texts{"nExitOrSmallExit: 0", "nExitOrSmallExit: 0"}));
}

TEST_F(DidaTest, ApplicationNoticesStackOpenAndClose) {
    // The fifth and sixth arguments are the exit flag and script, and the last is the byte that
    // comes back at the end of the open event. The script in the fourth place is flagged here, yet
    // clicking and closing do not call it.
    const uint32_t older = manager_->addAppDida(60, "older", 1, "unused", 0, "", 4);
    const uint32_t newer = manager_->addAppDida(60, "newer", 0, "", 0, "", 8);
    EXPECT_EQ(seen(), Texts{"OnAddAppDida:0,60,0,0,older,0,0"});
    EXPECT_EQ(eval("HasAppDida(60)"), "true");
    run("ClickAppDida(60)");
    EXPECT_EQ(seen(), Texts{"OnOpenAppDidaDialog:3,60,0," + str(newer) + ",newer,0,8"});
    run("CloseAppDida(" + str(newer) + ")");
    EXPECT_EQ(seen(), Texts{});
    run("ClickAppDida(60)");
    EXPECT_EQ(seen(), Texts{"OnOpenAppDidaDialog:3,60,0," + str(older) + ",older,0,4"});
    manager_->removeAppDida(older);
    // The repeated removal finds no such serial, so the check below still sees a single event.
    manager_->removeAppDida(older);
    EXPECT_EQ(seen(), Texts{"OnRemoveAppDida:0,60,0,0,,0,0"});
    EXPECT_EQ(eval("HasAppDida(60)"), "false");
    run("ClickAppDida(60)");
    EXPECT_EQ(seen(), Texts{});
    EXPECT_EQ(scriptCalls(), Texts{});
}

// Follows the same exit rule as the other list, with the first flagged script run twice, but the
// traces differ.
TEST_F(DidaTest, ApplicationExitRunsTheFirstExitScriptTwiceClearIsSilent) {
    manager_->addAppDida(70, "a", 0, "", 0, "A_Exit", 0);
    manager_->addAppDida(71, "b", 0, "", 1, "B_Exit", 0);
    manager_->addAppDida(71, "c", 0, "", 1, "C_Exit", 0);
    seen();
    standin::clearRecords();
    manager_->onAppDidaExit();
    EXPECT_EQ(scriptCalls(), (Texts{"B_Exit", "B_Exit", "C_Exit"}));
    EXPECT_EQ(seen(), (Texts{"OnRemoveAppDida:0,70,0,0,,0,0", "OnRemoveAppDida:0,71,0,0,,0,0"}));
    EXPECT_EQ(traceTexts(), Texts{"nExitOrSmallExit=false"}) << "entries before the first exit script log nothing";
    EXPECT_TRUE(AppDida::getInstance().entries().empty());

    manager_->addAppDida(72, "d", 0, "", 0, "", 0);
    manager_->addAppDida(73, "e", 0, "", 1, "E_Exit", 0);
    manager_->onAppDidaExit();
    seen();
    // Discards the calls of the exit above, so the checks after the clear see only what the clear
    // itself does.
    scriptCalls();
    // A flagged entry makes the clear telling: an exit would run F_Exit and send a remove event,
    // and the clear does neither.
    manager_->addAppDida(74, "f", 0, "", 1, "F_Exit", 0);
    seen();
    manager_->clearAppDida();
    EXPECT_TRUE(AppDida::getInstance().entries().empty());
    EXPECT_EQ(seen(), Texts{});
    EXPECT_EQ(scriptCalls(), Texts{});
    manager_->onAppDidaExit();
    EXPECT_EQ(scriptCalls(), Texts{}) << "an empty list has no exit script";
}

TEST_F(DidaTest, ListsWithoutAFormManagerOrEntriesIgnoreTheScripts) {
    EXPECT_EQ(eval("HasDida(-1)"), "false");
    run("ClickDida(-1) CloseDida(-1) CloseButton(-1) ClickAppDida(-1) CloseAppDida(-1)");
    EXPECT_EQ(seen(), Texts{});
    EXPECT_EQ(scriptCalls(), Texts{});
    // A null text from the host's character-pointer slot is an empty one.
    manager_->addDida(80, nullptr, 1, nullptr, 0, nullptr, 0, nullptr, 1, nullptr, 0);
    EXPECT_EQ(seen(), Texts{"OnAddDida:0,80,0,0,,0,0"});
    manager_->release();
    // These are the script functions called directly from C++. With the manager released, id 80 is
    // no longer found, and the click and the button must return without one.
    EXPECT_FALSE(HasDida(80));
    ClickDida(80);
    CloseButton(0);
    EXPECT_FALSE(HasAppDida(0));
}

}  // namespace
