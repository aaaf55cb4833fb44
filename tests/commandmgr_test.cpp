// The command queue: order, one step of the front command per update, release.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CommandClose.h"
#include "CommandFactory.h"
#include "CommandMgr.h"
#include "support/HostFixture.h"

namespace {

// One log shared by every command. It lives outside the commands because they delete themselves in
// release, and the order of events must still be readable after that.
std::vector<std::string> gEvents;

// A heap-only command whose behaviour is the step given to it. It writes each call of the queue
// into gEvents, so an ownership mistake shows as a missing or repeated release line.
class ScriptedCommand final : public ICommand {
public:
    ScriptedCommand(std::string name, std::function<bool()> step) : name_(std::move(name)), step_(std::move(step)) {}
    // The name is logged first, since no member may be touched after delete this.
    void release() override {
        gEvents.push_back("release " + name_);
        delete this;
    }
    // The line is logged before the step runs, so whatever the step causes comes after it in the
    // log. A command made with nullptr holds an empty function and counts as finished at once.
    bool execute() override {
        gEvents.push_back("execute " + name_);
        return step_ ? step_() : true;
    }
    void onPending() override { gEvents.push_back("pending " + name_); }

private:
    // Being private, the destructor can be reached through release alone; a local ScriptedCommand
    // or a delete from a test would not compile.
    ~ScriptedCommand() override = default;
    std::string name_;
    std::function<bool()> step_;
};

class CommandMgrTest : public ::testing::Test {
protected:
    // The fixture's manager is destroyed after the test body and may still release commands then,
    // so the log is emptied before each test rather than after it.
    void SetUp() override { gEvents.clear(); }
    CommandMgr mgr;
};

TEST_F(CommandMgrTest, RunsOnlyTheFrontCommandInQueueOrder) {
    mgr.update();  // empty: nothing
    EXPECT_TRUE(gEvents.empty());
    mgr.addCommand(new ScriptedCommand("a", nullptr));
    mgr.addCommand(new ScriptedCommand("b", nullptr));
    // pushFront puts c ahead of the two waiting commands, which makes the order c, a, b, with one
    // command finished per update.
    mgr.pushFront(new ScriptedCommand("c", nullptr));
    mgr.update();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"execute c", "release c"}));
    mgr.update();
    mgr.update();
    EXPECT_EQ(gEvents,
              (std::vector<std::string>{"execute c", "release c", "execute a", "release a", "execute b", "release b"}));
    EXPECT_EQ(mgr.size(), 0u);
}

TEST_F(CommandMgrTest, UnfinishedStepIsPendingAndRunsAgain) {
    int steps = 0;
    // The first run makes steps 1 and answers false, so the command stays in front and is told it
    // is pending. The second makes it 2 and answers true, which releases it.
    mgr.addCommand(new ScriptedCommand("a", [&] { return ++steps == 2; }));
    mgr.update();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"execute a", "pending a"}));
    mgr.update();
    EXPECT_EQ(gEvents.back(), "release a");
    EXPECT_EQ(mgr.size(), 0u);
}

TEST_F(CommandMgrTest, StepThatPushesInFrontKeepsItselfQueued) {
    for (bool finished : {true, false}) {
        gEvents.clear();
        // first is kept in the mutable closure, so it survives from one execute to the next: the
        // first run pushes the walk and answers finished, the second pushes nothing and answers
        // true. Even a first answer of true must not release outer, because by then the walk is at
        // the front.
        mgr.addCommand(new ScriptedCommand("outer", [&, finished, first = true]() mutable {
            if (first) mgr.pushFront(new ScriptedCommand("walk", nullptr));
            bool r = first ? finished : true;
            first = false;
            return r;
        }));
        mgr.update();
        // Neither released nor pending: the walk now runs first.
        EXPECT_EQ(gEvents, (std::vector<std::string>{"execute outer"})) << finished;
        mgr.update();
        mgr.update();
        EXPECT_EQ(gEvents, (std::vector<std::string>{"execute outer", "execute walk", "release walk", "execute outer",
                                                     "release outer"}))
            << finished;
    }
}

TEST_F(CommandMgrTest, ClearUntilKeepsTheGivenCommandOrEmptiesTheQueue) {
    mgr.addCommand(new ScriptedCommand("a", nullptr));
    ICommand* b = new ScriptedCommand("b", nullptr);
    mgr.addCommand(b);
    mgr.addCommand(new ScriptedCommand("c", nullptr));
    // The commands ahead of b are released and b stays in front with c behind it. A command that
    // is not queued matches nothing, so the search for it empties the queue without releasing the
    // stranger itself, which the test still owns.
    mgr.clearUntil(b);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"release a"}));
    EXPECT_EQ(mgr.front(), b);
    ScriptedCommand* stranger = new ScriptedCommand("x", nullptr);
    mgr.clearUntil(stranger);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"release a", "release b", "release c"}));
    stranger->release();
}

TEST_F(CommandMgrTest, NullCommandsAreIgnoredAndDestructionReleasesEachOnce) {
    mgr.addCommand(nullptr);
    mgr.pushFront(nullptr);
    EXPECT_EQ(mgr.size(), 0u);
    {
        CommandMgr local;
        // Neither command is ever run, so the releases come from the manager's destructor alone,
        // in queue order. The log stays the same after stopAll on the other, empty manager.
        local.addCommand(new ScriptedCommand("a", [] { return false; }));
        local.addCommand(new ScriptedCommand("b", nullptr));
    }
    EXPECT_EQ(gEvents, (std::vector<std::string>{"release a", "release b"}));
    mgr.stopAll();
}

TEST_F(CommandMgrTest, StepThatClearsTheQueueIsReleasedOnceItReturns) {
    // The step's own command must survive until its step returns, whatever
    // the step answers, and only then be released, once.
    struct Case {
        const char* what;
        bool finished;
        void (*clearIt)(CommandMgr&, ICommand*);
    } cases[] = {
        {"clear, finished", true, [](CommandMgr& m, ICommand*) { m.clear(); }},
        {"clear, unfinished", false, [](CommandMgr& m, ICommand*) { m.clear(); }},
        {"stopAll", false, [](CommandMgr& m, ICommand*) { m.stopAll(); }},
        {"clearUntil a stranger", true, [](CommandMgr& m, ICommand* x) { m.clearUntil(x); }},
    };
    for (const Case& c : cases) {
        gEvents.clear();
        ScriptedCommand* stranger = new ScriptedCommand("x", nullptr);
        // The closure uses its captures again after the queue has been cleared. Were the command
        // released inside the clear, it would be deleted along with the closure that is still
        // running.
        mgr.addCommand(new ScriptedCommand("a", [&] {
            c.clearIt(mgr, stranger);
            gEvents.push_back("a returns");
            return c.finished;
        }));
        mgr.addCommand(new ScriptedCommand("b", nullptr));
        mgr.update();
        // b is not running, so it goes at once, inside the clear; the release of a waits until its
        // step has returned.
        EXPECT_EQ(gEvents, (std::vector<std::string>{"execute a", "release b", "a returns", "release a"})) << c.what;
        EXPECT_EQ(mgr.size(), 0u) << c.what;
        mgr.update();
        EXPECT_EQ(gEvents.size(), 4u) << c.what;
        stranger->release();
    }
}

TEST_F(CommandMgrTest, StepThatClearsAndQueuesANewCommandLeavesTheNewOneQueued) {
    for (bool finished : {true, false}) {
        gEvents.clear();
        mgr.addCommand(new ScriptedCommand("a", [&, finished] {
            // The clear comes before the new command is queued, so when the step returns the front
            // is n and not a. The answer of a must then not be applied to n, neither to release it
            // nor to mark it pending.
            mgr.clear();
            mgr.addCommand(new ScriptedCommand("n", nullptr));
            return finished;
        }));
        mgr.addCommand(new ScriptedCommand("b", nullptr));
        mgr.update();
        // Neither pending nor run again: the queue holds what the step left.
        EXPECT_EQ(gEvents, (std::vector<std::string>{"execute a", "release b", "release a"})) << finished;
        ASSERT_EQ(mgr.size(), 1u) << finished;
        mgr.update();
        EXPECT_EQ(gEvents, (std::vector<std::string>{"execute a", "release b", "release a", "execute n", "release n"}))
            << finished;
        EXPECT_EQ(mgr.size(), 0u);
    }
}

TEST_F(CommandMgrTest, NestedUpdateNeverReentersTheRunningStep) {
    // A step whose script drives the queue again: the pushed walk runs and
    // clears the queue; the outer step is released only once it returns.
    mgr.addCommand(new ScriptedCommand("outer", [&] {
        mgr.pushFront(new ScriptedCommand("walk", [&] {
            mgr.clear();
            return true;
        }));
        mgr.update();
        mgr.update();  // the queue is empty now
        gEvents.push_back("outer returns");
        return false;
    }));
    mgr.update();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"execute outer", "execute walk", "release walk", "outer returns",
                                                 "release outer"}));
    EXPECT_EQ(mgr.size(), 0u);

    gEvents.clear();
    int runs = 0;
    // Running the front command here would call this step again from within itself without end, so
    // the nested update has to return with runs still at 1.
    mgr.addCommand(new ScriptedCommand("self", [&] {
        ++runs;
        mgr.update();  // the front is this very step: nothing
        return true;
    }));
    mgr.update();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"execute self", "release self"}));
}

class CommandFactoryTest : public HostFixture {};

TEST_F(CommandFactoryTest, CommandsNotYetBuiltAnswerNull) {
    CommandFactory& f = CommandFactory::getInstance();
    const uint64_t uid = 5;
    EXPECT_EQ(f.createAttack(1, uid, 1, 1, 0), nullptr);
    EXPECT_EQ(f.createTalk(1, 0, 2), nullptr);
    EXPECT_EQ(f.createSeek(1, 1, 2, 1), nullptr);
    // Of the four factory calls here this is the one that yields a command. It is never queued, so
    // the test owns it and releases it itself.
    ICommand* walk = f.createClose(3, 4, -1, 4096);
    ASSERT_NE(walk, nullptr);
    walk->release();
}

}  // namespace
