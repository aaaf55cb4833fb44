// Every operation of the managers and forms under a failed allocation: the
// failure point walks through the operation's allocations one by one (the 1st
// fails, then the 2nd, ...) until the operation runs through without one.
// After each run: no crash, a level-8 line for the failure (the creation step
// stays silent, the minimap has its own line for one view), and once the
// program is released and the process reset, nothing is left: the allocator
// holds as many blocks as before and the host holds no registration.
#include <cctype>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/HostFixture.h"
#include "support/LoginMessages.h"
#include "support/TraceTexts.h"

#include "host/sim/MapView.h"
#include "host/sim/StandInWorld.h"

#include "Actor.h"
#include "AppDida.h"
#include "CommandClose.h"
#include "CommandFactory.h"
#include "CommandMgr.h"
#include "CoolingMgr.h"
#include "DidaMgr.h"
#include "EventArgs.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "LoginServerProtocol.h"
#include "MinimapMgr.h"
#include "NPCTurningManager.h"
#include "ScriptApi.h"
#include "ShowRoomManager.h"
#include "TargetorMgr.h"
#include "TooltipMgr.h"
#include "UIDSaverMgr.h"
#include "qengui/Canvas.h"
#include "qengui/WindowManager.h"

namespace {

constexpr const char* kMinimapWindow = "Root/MiniFrame/MapArea/sMiniMap";
constexpr const char* kMinimapCanvas = "Root/MiniFrame/MapArea/sMiniMap/Map";

// What an operation expects to be told of a failure.
enum class Report {
    Level8,  // a level-8 line
    // The creation step's allocations are not reported (a manager or form
    // that could not be made is absent); a start that fails says so.
    Creation,
    Minimap,  // a level-8 line; for one view, "MinimapMgr::refresh catch error"
};

// One row of the test. Both steps run again for each failure point on a freshly reset process, so
// neither may rely on what an earlier run left, and a prepare step has to clear away whatever the
// host keeps across resets.
struct Operation {
    const char* name;
    // Runs unfailed before the failure point is armed. Most operations need the program built.
    bool needsProgram;
    // May be null when the operation needs no preparation. What it allocates is not counted, so
    // work that belongs to the setting and not to the operation goes here.
    std::function<void(standin::StandInHost&)> prepare;
    // Must be set, as the test calls it without a check. If one allocation fails inside it, later
    // allocations work again, so the steps behind the failure have to cope with what it left.
    std::function<void(standin::StandInHost&)> run;
    Report report = Report::Level8;
};

// GoogleTest finds this by argument lookup and prints the name in its messages instead of the raw
// bytes of the struct.
void PrintTo(const Operation& op, std::ostream* os) { *os << op.name; }

// Builds a list body of count whole records named A0, A1 and so on, with every other field zero.
// Only the low byte of the count is written, and the digit in the name holds up to nine, so the
// function fits short lists only.
std::vector<uint8_t> actorBody(uint16_t count) {
    std::vector<uint8_t> body(2 + count * Actor::kRecordSize, 0);
    body[0] = static_cast<uint8_t>(count);
    for (uint16_t i = 0; i < count; ++i) {
        body[2 + i * Actor::kRecordSize] = 'A';
        body[2 + i * Actor::kRecordSize + 1] = static_cast<uint8_t>('0' + i);
    }
    return body;
}

// Builds a minimap frame with exactly three visible views. The canvas, the map and the entities
// belong to the host and can outlive a reset of the process, so each step either replaces what is
// there or checks for it first.
void prepareMinimap(standin::StandInHost& host) {
    standin::gui::setWindow(kMinimapWindow, true);
    standin::gui::setWindowRect(kMinimapWindow, qengui::Rect{800, 0, 1000, 200});
    standin::gui::setWindow(kMinimapCanvas, true);
    standin::gui::makeCanvas(kMinimapCanvas);
    // The icons of an earlier run go, as the scripts would drop them.
    qengui::Canvas* canvas = qengui::WindowManager::getSingleton().getCanvas(kMinimapCanvas);
    for (const standin::gui::CanvasItemState& item : standin::gui::canvasItems(kMinimapCanvas))
        canvas->removeItem(item.name.c_str());
    // A camera on (10000, 10000) over a 2000 x 2000 window: the scene view
    // 9000..11000 on both axes.
    constexpr uint32_t kMap = 9;
    // The map is added on the first run only; later runs find it and just enter it again.
    if (!host.world().map(kMap)) host.world().addMap(kMap, 64, 64);
    host.world().enterMap(kMap);
    host.setWindowSize(2000, 2000);
    host.mapView().setCamera({10000, 10000});
    host.mapView().miniMap().setWorldRect(0, 0, 20000, 40000);
    MinimapMgr* minimap = MinimapMgr::getInstancePtr();
    minimap->init();
    minimap->setMapName("Town");
    minimap->setOpenState(true);
    standin::StandInEntities& entities = host.world().entities();
    for (uint64_t uid = 1; uid <= 3; ++uid) {
        // An entity from an earlier run is removed first, so that each run adds its three under
        // the same ids.
        if (entities.find(uid)) entities.remove(uid);
        standin::StandInEntity& e =
            entities.add(uid == 1 ? standin::EntityKind::kPerson : standin::EntityKind::kNpc, uid);
        e.setTile(40, 50);
        // The three stand at x = 10010, 10020 and 10030, well inside 9000 to 11000, so each has to
        // get an icon. The icon counts checked in the test rest on this.
        e.setWorldPosition(10000 + static_cast<int32_t>(uid) * 10, 10000);
        // The first entity is also made the hero; the other two are NPCs.
        if (uid == 1) entities.setHero(&e);
    }
    // The scripts make a canvas item for each new icon.
    gFormManager->subscribeEvent("OnUpdateMinimapObject", SubscriberSlot::fromFunctor([](const EventArgs& a) {
                                     const auto& args = static_cast<const MinimapObjectArgs&>(a);
                                     // Without this subscriber no item would reach the canvas, and
                                     // the test could not count icons. string_2 carries the name
                                     // of the icon.
                                     standin::gui::addCanvasItem(kMinimapCanvas, args.string_2);
                                     return true;
                                 }));
    // The frame that the test draws after a failure runs at tick 20, so time has moved on between
    // the two.
    standin::setTickMs(10);
}

// Reads the global at each call. The program is rebuilt for every failure point, so a pointer kept
// from an earlier run would be stale.
IFormManager* manager() { return gFormManager; }

const std::vector<Operation>& operations() {
    // The table is built once, when the suite is instantiated, so its own allocations happen
    // before any failure is armed. A row gives the name, whether the program must exist, the
    // prepare step, the run step and, where it differs from the default, the kind of report.
    static const std::vector<Operation> ops = {
        {"CreateFormManager", false, nullptr, [](standin::StandInHost&) { CreateFormManager(); }, Report::Creation},
        {"release", true, [](standin::StandInHost&) { manager()->switchToLoginForm(); },
         [](standin::StandInHost&) { manager()->release(); }},
        {"enter the login form", true, nullptr, [](standin::StandInHost&) { manager()->switchToLoginForm(); }},
        {"enter actor selection", true,
         [](standin::StandInHost&) {
             manager()->switchToLoginForm();
             const std::vector<uint8_t> body = actorBody(2);
             // The list is set before the form is entered, so the switch meets a list that is
             // already there. The body ends with this step, so nothing in the run may point into
             // it.
             gFormManager->setActorList(body.data(), static_cast<uint32_t>(body.size()));
         },
         [](standin::StandInHost&) { gFormManager->switchToSelectActorForm(); }},
        {"enter actor creation", true, nullptr, [](standin::StandInHost&) { gFormManager->switchToCreateActorForm(); }},
        {"enter the progress form", true, nullptr, [](standin::StandInHost&) { gFormManager->switchToProgressForm(); }},
        {"enter the matrix card", true, nullptr, [](standin::StandInHost&) { gFormManager->switchToMatrixCardForm(); }},
        {"enter the unlock form", true, nullptr, [](standin::StandInHost&) { gFormManager->switchToUnLockForm(); }},
        {"enter the game form", true, [](standin::StandInHost&) { manager()->switchToLoginForm(); },
         [](standin::StandInHost&) { gFormManager->switchToGameForm(); }},
        {"a server text on the login form", true, [](standin::StandInHost&) { manager()->switchToLoginForm(); },
         [](standin::StandInHost& host) {
             host.receive(
                 loginmsg::serverMessage(loginproto::MSG_LOGINSERVER_MESSAGE, loginmsg::textMessage(0, 5, "hello")));
         }},
        {"the login server moves on to actor selection", true,
         [](standin::StandInHost&) { manager()->switchToLoginForm(); },
         [](standin::StandInHost& host) {
             host.receive(loginmsg::serverMessage(loginproto::MSG_LOGINSERVER_SWITCH_STATE, loginmsg::u32le(1)));
         }},
        {"a login", true, [](standin::StandInHost&) { manager()->switchToLoginForm(); },
         [](standin::StandInHost&) { UserLogin("alice", "s3cr3t-pw"); }},
        {"the handshake after a login", true,
         [](standin::StandInHost& host) {
             // The login is made and the connection raised beforehand, so that the run holds the
             // answer to the handshake and nothing else.
             manager()->switchToLoginForm();
             UserLogin("alice", "s3cr3t-pw");
             host.raiseConnected();
         },
         [](standin::StandInHost& host) {
             host.receive(loginmsg::serverMessage(loginproto::MSG_LOGINSERVER_HANDSHAKE, {0, 0}));
         }},
        {"a ciphered handshake after a login", true,
         [](standin::StandInHost& host) {
             // The same start as for the handshake above; the two rows differ only in the body of
             // the message that the run receives.
             manager()->switchToLoginForm();
             UserLogin("alice", "s3cr3t-pw");
             host.raiseConnected();
         },
         [](standin::StandInHost& host) {
             host.receive(
                 loginmsg::serverMessage(loginproto::MSG_LOGINSERVER_HANDSHAKE, {2, 4, 0x11, 0x22, 0x33, 0x44}));
         }},
        {"an actor list on actor selection", true,
         [](standin::StandInHost&) {
             // The reverse of "enter actor selection": here the form is already open when the list
             // comes in. The list also arrives as a server message, so the handling of the message
             // is part of the run.
             manager()->switchToLoginForm();
             gFormManager->switchToSelectActorForm();
         },
         [](standin::StandInHost& host) {
             host.receive(loginmsg::serverMessage(loginproto::MSG_LOGINSERVER_ACTOR_INFO, actorBody(2)));
         }},
        {"entering the game from actor selection", true,
         [](standin::StandInHost&) {
             // The list comes first and the form second, since entering the game with index 0
             // needs an actor to refer to.
             manager()->switchToLoginForm();
             const std::vector<uint8_t> body = actorBody(2);
             gFormManager->setActorList(body.data(), static_cast<uint32_t>(body.size()));
             gFormManager->switchToSelectActorForm();
         },
         [](standin::StandInHost&) { EnterGame(0); }},
        {"a queue order on the progress form", true,
         [](standin::StandInHost&) { gFormManager->switchToProgressForm(); },
         [](standin::StandInHost& host) {
             // The body is made of two numbers one behind the other, 2 and then 3.
             loginmsg::Bytes body = loginmsg::u32le(2);
             const loginmsg::Bytes second = loginmsg::u32le(3);
             body.insert(body.end(), second.begin(), second.end());
             host.receive(loginmsg::serverMessage(loginproto::MSG_LOGINSERVER_QUEUE_ORDER, body));
         }},
        {"an actor created", true, [](standin::StandInHost&) { gFormManager->switchToCreateActorForm(); },
         [](standin::StandInHost&) { CreateActor("Hero", 1, 0); }},
        {"the matrix card challenge", true, [](standin::StandInHost&) { gFormManager->switchToMatrixCardForm(); },
         [](standin::StandInHost& host) {
             host.receive(loginmsg::serverMessage(loginproto::MSG_LOGINSERVER_MATRIX_CARD,
                                                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
         }},
        {"an actor deleted", true,
         [](standin::StandInHost& host) {
             // A deletion starts from a session that is logged in, has completed the handshake and
             // shows a list. The password passed to DeleteActor is the same one as in this login.
             manager()->switchToLoginForm();
             UserLogin("alice", "s3cr3t-pw");
             host.raiseConnected();
             host.receive(
                 loginmsg::serverMessage(loginproto::MSG_LOGINSERVER_HANDSHAKE, {2, 4, 0x11, 0x22, 0x33, 0x44}));
             const std::vector<uint8_t> body = actorBody(2);
             gFormManager->setActorList(body.data(), static_cast<uint32_t>(body.size()));
             gFormManager->switchToSelectActorForm();
         },
         [](standin::StandInHost&) { DeleteActor(0, "s3cr3t-pw"); }},
        {"the matrix card answered", true,
         [](standin::StandInHost& host) {
             // The challenge has to arrive before the answers, so it belongs to the preparation
             // here, while the row "the matrix card challenge" walks through its allocations.
             gFormManager->switchToMatrixCardForm();
             host.receive(loginmsg::serverMessage(loginproto::MSG_LOGINSERVER_MATRIX_CARD,
                                                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
         },
         [](standin::StandInHost&) {
             // The three answers go to the positions 0, 1 and 2 in one run. The failure can strike
             // in any of the calls, and the ones after it then work on an incomplete card.
             InputMatrixCardValue(11, 0);
             InputMatrixCardValue(22, 1);
             InputMatrixCardValue(33, 2);
         }},
        {"back from the matrix card", true, [](standin::StandInHost&) { gFormManager->switchToMatrixCardForm(); },
         [](standin::StandInHost&) { MatrixCardFormBacktoLoginForm(); }},
        {"a forced login from the unlock form", true, [](standin::StandInHost&) { gFormManager->switchToUnLockForm(); },
         [](standin::StandInHost&) {
             // Both calls share one run, so the way back to the login form is also tried after a
             // request that failed.
             RequestForceLogin();
             UnLockFormBacktoLoginForm();
         }},
        {"the connection comes up", true, [](standin::StandInHost&) { manager()->switchToLoginForm(); },
         [](standin::StandInHost& host) { host.raiseConnected(); }},
        {"the actor list arrives", true, nullptr,
         [](standin::StandInHost&) {
             const std::vector<uint8_t> body = actorBody(3);
             gFormManager->setActorList(body.data(), static_cast<uint32_t>(body.size()));
         }},
        {"close the current form", true, [](standin::StandInHost&) { gFormManager->switchToGameForm(); },
         [](standin::StandInHost& host) {
             manager()->closeCurrentForm();
             // Closing the form does not leave the game: the host does, at its exit.
             host.world().leaveGame();
         }},
        {"the return timer", true, nullptr,
         [](standin::StandInHost& host) {
             // Starting the timer and letting the time pass are one operation, so the failure
             // point reaches the allocations of both.
             gFormManager->delayToSelectActor();
             host.advance(1000);
         }},
        {"a notice with texts", true, nullptr,
         [](standin::StandInHost&) { manager()->addDida(7, "text", 1, "close", 1, "default", 0, "", 1, "exit", 500); }},
        {"a notice with strings", true, nullptr,
         [](standin::StandInHost&) {
             manager()->addDida(7, std::string("text"), 1, "close", 1, "count", 0, "", 1, "exit", 500, 1);
         }},
        {"a notice is clicked, closed and left", true,
         [](standin::StandInHost&) {
             // Two notices are open, one with every text filled in and one with only its first
             // button, so that clicking the one leaves the other for the steps after it.
             manager()->addDida(7, "text", 1, "close", 1, "default", 0, "", 1, "exit", 500);
             manager()->addDida(8, "text", 1, "close", 0, "", 0, "", 0, "", 0);
         },
         [](standin::StandInHost&) {
             ClickDida(7);
             CloseButton(1);
             manager()->onDidaExit();
         }},
        {"the notice timer", true,
         [](standin::StandInHost&) {
             // The notice and the started timer are already there, which leaves only what happens
             // as the time passes to the run.
             manager()->addDida(7, "text", 1, "close", 1, "default", 0, "", 1, "exit", 100);
             DidaMgr::getInstancePtr()->startTimer();
         },
         [](standin::StandInHost& host) { host.advance(200); }},
        {"an application notice", true, nullptr,
         [](standin::StandInHost&) {
             // Adding, clicking and leaving form one run. If the notice could not be added, the
             // click and the exit meet an id that does not exist.
             manager()->addAppDida(3, std::string("text"), 1, std::string("first"), 1, std::string("exit"), 0);
             ClickAppDida(3);
             manager()->onAppDidaExit();
         }},
        {"queue a walk", true, [](standin::StandInHost&) { CommandFactory::getInstancePtrCreate(); },
         [](standin::StandInHost&) {
             CommandFactory* factory = CommandFactory::getInstancePtrCreate();
             // Inside a lambda the assertion returns from the lambda only, not from the test. The
             // loop of the test stops afterwards through its own check for failures.
             ASSERT_NE(factory, nullptr);
             // The new command goes to the queue unchecked, so addCommand has to cope with
             // whatever createClose returns when its allocation fails.
             CommandMgr::getInstancePtr()->addCommand(factory->createClose(10, 10, 1, 100));
         }},
        // The queue's storage grows in blocks: behind 63 commands the next one needs a new block.
        {"queue a walk behind 63 others", true,
         [](standin::StandInHost&) {
             // The number is tied to the block size of the queue. If the storage of the queue
             // changes, this row still passes but no longer reaches the allocation of a new block,
             // so the number has to change with it.
             for (int i = 0; i < 63; ++i)
                 CommandMgr::getInstancePtr()->addCommand(
                     CommandFactory::getInstancePtrCreate()->createClose(5, 5, 1, 100));
         },
         [](standin::StandInHost&) {
             CommandMgr::getInstancePtr()->addCommand(
                 CommandFactory::getInstancePtrCreate()->createClose(10, 10, 1, 100));
         }},
        {"put a walk in front", true,
         [](standin::StandInHost&) {
             // One command is queued first, so that the front and the back of the queue are
             // different places when the run inserts.
             CommandMgr::getInstancePtr()->addCommand(
                 CommandFactory::getInstancePtrCreate()->createClose(5, 5, 1, 100));
         },
         [](standin::StandInHost&) {
             CommandMgr::getInstancePtr()->pushFront(
                 CommandFactory::getInstancePtrCreate()->createClose(10, 10, 1, 100));
         }},
        {"turn an NPC", true, nullptr, [](standin::StandInHost&) { NPCTurningManager::getInstancePtr()->add(11, 12); }},
        {"a turning replaced", true, [](standin::StandInHost&) { NPCTurningManager::getInstancePtr()->add(11, 12); },
         [](standin::StandInHost&) { NPCTurningManager::getInstancePtr()->add(11, 13); }},
        {"the cool-downs start", true, nullptr, [](standin::StandInHost&) { CoolingMgr::getInstancePtr()->start(); }},
        {"a cool-down from the host", true, [](standin::StandInHost&) { CoolingMgr::getInstancePtr()->start(); },
         [](standin::StandInHost& host) {
             // The bytes form three numbers of 32 bits, low byte first, namely 1, 9 and 100, and a
             // final zero byte. The list has 13 values, so a smaller kFreezeStartLength would not
             // compile, and a larger one would be filled up with zeros.
             const uint8_t data[kFreezeStartLength] = {1, 0, 0, 0, 9, 0, 0, 0, 100, 0, 0, 0, 0};
             host.fireHostEvent(kEventFreezeStart, kSourceCooling, 0, data, sizeof(data));
         }},
        {"a cool-down added", true, nullptr,
         [](standin::StandInHost&) { CoolingMgr::getInstancePtr()->addCoolingObject(2, 40, 1000); }},
        {"a minimap frame", true, prepareMinimap, [](standin::StandInHost&) { MinimapMgr::getInstancePtr()->update(); },
         Report::Minimap},
        {"a UID saved", true, nullptr, [](standin::StandInHost&) { GetUIDSaverMgr()->saveUID("target", 42); }},
        {"a tooltip looked up", true, nullptr, [](standin::StandInHost&) { FindTooltipById(1); }},
        {"a script subscribes", true, nullptr,
         [](standin::StandInHost&) { SubscriberScriptEvent("OnSomething", "Script_OnSomething"); }},
        {"the target manager starts", true, nullptr,
         [](standin::StandInHost&) { TargetorMgr::getInstancePtr()->create(); }},
        {"the monster black list asked", true, nullptr,
         [](standin::StandInHost&) { manager()->isMonsterBlackListed(5); }},
        {"a show room added", true, nullptr,
         [](standin::StandInHost&) { getShowRoomManager()->add(reinterpret_cast<IShowRoom*>(uintptr_t{0x10})); }},
    };
    return ops;
}

class AllocFailureTest : public HostFixture, public ::testing::WithParamInterface<Operation> {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // Gives the tooltip row a file in which id 1 exists. It is written once per test, after
        // the base has set up its folder, and serves all the runs of the loop.
        writeFile("Scp\\Tooltip.csc", "1,one\n2,two\n");
    }
};

// Each round builds the program, prepares, arms the nth allocation to fail, runs, checks the
// report, then resets and checks for leftovers. An operation with three allocations goes through
// four rounds: n = 1, 2 and 3 each hit one, and with n = 4 the failure is still pending at the
// end, which marks the operation as completed.
TEST_P(AllocFailureTest, EachFailedAllocationIsReportedAndLeavesNothingBehind) {
    const Operation& op = GetParam();
    // The reset comes before the baseline is taken, so that both sides of the later comparison are
    // counted in the same state, right after a reset.
    resetProcessState();
    const int64_t baseline = standin::allocCounters().blocksLive;
    bool completed = false;
    // Far more than any operation here allocates: the loop ends when one runs through.
    constexpr uint64_t kLimit = 20000;
    for (uint64_t n = 1; n <= kLimit && !completed; ++n) {
        SCOPED_TRACE(std::string(op.name) + ", allocation " + std::to_string(n) + " fails");
        if (op.needsProgram) {
            // Each round ends with a reset, so the program has to be made anew. The assertion is
            // fatal because the steps below use the manager without a check.
            ASSERT_NE(CreateFormManager(), nullptr);
        }
        if (op.prepare) op.prepare(host());
        // Lines and asserts from building and preparing are dropped here, or they could pass for
        // the report of the failure.
        standin::clearTrace();
        standin::clearAsserts();
        // Arming is the last step before the run, so that n counts from the operation's first
        // allocation.
        standin::failAllocationAfter(n);
        op.run(host());
        // This has to be read before the next line disarms the failure. A failure still pending
        // means that the run made fewer than n allocations.
        completed = standin::allocationFailurePending();
        // Disarmed at once, so that a pending failure does not strike in the checks or in the
        // reset below.
        standin::failAllocationAfter(0);

        // A run without a failure has nothing to report, but the checks for leftovers below apply
        // to it as well.
        if (!completed) {
            const std::vector<std::string> lines = tracetest::linesAt(8);
            switch (op.report) {
                case Report::Level8:
                    // Where a check of the system reports the failure, its assertion report stands for the line.
                    EXPECT_TRUE(!lines.empty() || !standin::assertRecords().empty()) << "the failure was not reported";
                    break;
                case Report::Minimap: {
                    EXPECT_FALSE(lines.empty()) << "the failure was not reported";
                    // A failure with one view has its own line and the walk goes
                    // on: the other two views get their icons. Outside the walk
                    // the frame either had not reached the views or had handled all.
                    const bool viewLine = hasTrace(8, "ERROR: MinimapMgr::refresh catch error\n");
                    const std::size_t icons = standin::gui::canvasItems(kMinimapCanvas).size();
                    if (viewLine) {
                        // Three views less the one that failed leaves two icons.
                        EXPECT_EQ(icons, 2u);
                    } else {
                        EXPECT_TRUE(icons == 0 || icons == 3) << icons << " icons without the per-view line";
                    }
                    // Nothing was left half made: the next frame shows every view,
                    // under the three names of the pool (none was lost to the failure).
                    standin::setTickMs(20);
                    // This second frame runs with allocations working, on the state that the
                    // failed frame left behind.
                    MinimapMgr::getInstancePtr()->update();
                    // A set, because it does not matter which view got which name. An icon
                    // missing, or one under a fourth name, makes the comparison fail.
                    std::set<std::string> names;
                    for (const standin::gui::CanvasItemState& item : standin::gui::canvasItems(kMinimapCanvas))
                        names.insert(item.name);
                    EXPECT_EQ(names, (std::set<std::string>{"0_mn_obj", "1_mn_obj", "2_mn_obj"}))
                        << "after the next frame";
                    break;
                }
                case Report::Creation:
                    // If the manager exists although an allocation failed, it was built without
                    // one of its parts, and that is accepted without a line. Only a start that
                    // gave no manager must say so, with either of the two texts.
                    if (!gFormManager) {
                        EXPECT_TRUE(hasTrace(8, "CreateFormManager 内存分配错误!") ||
                                    hasTrace(8, "CreateFormManager 加载失败!"));
                    }
                    break;
            }
        }

        // The reset has to follow the checks above, since they still look at the manager and draw
        // a frame with the minimap. It runs in every round, the completed one included.
        resetProcessState();
        // An exact comparison: more blocks than before mean a leak, fewer mean that something from
        // before the baseline was freed.
        EXPECT_EQ(standin::allocCounters().blocksLive, baseline) << "blocks left behind";
        const std::vector<std::string> left = host().leftoverRegistrations();
        EXPECT_TRUE(left.empty()) << "registration left: " << (left.empty() ? "" : left.front());
        const std::vector<std::string> alive = standin::render::leftovers();
        EXPECT_TRUE(alive.empty()) << "render object left: " << (alive.empty() ? "" : alive.front());
        // The first failure ends the walk. The later rounds would start from a state that is
        // already wrong and repeat the same message for each n.
        if (::testing::Test::HasFailure()) break;
    }
    if (!::testing::Test::HasFailure()) {
        // Fails when the limit was reached with the failure still striking, which would otherwise
        // look like a pass.
        EXPECT_TRUE(completed) << "the operation never ran through";
    }
}

// Makes one test for each row of the table, so a failing operation is reported under its own name
// and can be run alone.
INSTANTIATE_TEST_SUITE_P(Operations, AllocFailureTest, ::testing::ValuesIn(operations()),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "turn an NPC" becomes turn_an_NPC. The names must also be unique,
                             // so two rows must differ in more than their spaces or punctuation.
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

}  // namespace
