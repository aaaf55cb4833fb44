// The in-game form as the host and the server drive it: entering and leaving
// in their fixed orders (as the stand-in's call journal saw them), the frame,
// the window title and the hero, the [App] Enter key, the map entries, the
// login server's texts and orders, the world service's requests and answers,
// the resume after a lost connection, and the release.
#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "support/GameMessages.h"
#include "support/HostFixture.h"
#include "support/LoginMessages.h"

#include "EventArgs.h"
#include "EventSet.h"
#include "FormManager.h"
#include "GameForm.h"
#include "GatewayClient.h"
#include "IFormManager.h"
#include "SMsgHead.h"
#include "ScriptApi.h"
#include "TargetorMgr.h"
#include "host/sim/MapView.h"
#include "host/sim/RecordingConnection.h"
#include "morvek/Application.h"
#include "morvek/IniFile.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Texts = std::vector<std::string>;

// Takes the source first and hands it on last, so the calls below read in the order source,
// module, action, body. The tests use source 1 for the map and world service messages and source 3
// for the login server's module 12.
Bytes message(uint8_t source, uint16_t module, uint16_t action, const Bytes& body) {
    return loginmsg::moduleMessage(module, action, body, source);
}

using loginmsg::u32le;

// The left operand comes in by value, so the append works on a copy and the caller's bytes stay as
// they were. Chains such as head + name + id therefore lay their parts out from left to right.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A map entry for map 1 of the bundled map table.
Bytes mapEntry(uint32_t mapId = 1) { return u32le(mapId) + u32le(0) + Bytes(8, 0) + u32le(0); }

// A world-service answer: u32 result, then the text field of textBytes bytes.
Bytes worldAnswer(uint16_t action, const std::string& text, uint32_t textBytes) {
    // The result is fixed at zero, so the tests that use this builder vary the action, the text
    // and the field size.
    Bytes body = u32le(0);
    // The field starts as zeros and takes at most textBytes bytes of the text. "Done." in a
    // 128-byte field leaves 123 zero bytes behind it and gives a body of 132 bytes. A field size
    // of 0 copies nothing and leaves the bare 4-byte result.
    Bytes field(textBytes, 0);
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), textBytes), field.begin());
    return message(1, 33, action, body + field);
}

class GameFormTest : public HostFixture {
protected:
    // The base fixture comes first, since the manager and its forms work against the host. The
    // title must be set before a test enters the game, because the form saves the title on entry
    // and puts it back on leaving.
    void SetUp() override {
        HostFixture::SetUp();
        // The base library's window outlives each test: its title and the
        // context handle that the form manager saves.
        qen::getApplication()->setWindowTitle("Client");
        qen::getApplication()->setContextHandle(0x5EED);
        manager_ = CreateFormManager();
        // A fatal check: the subscriptions that follow go through gFormManager and make no sense
        // without a manager.
        ASSERT_NE(manager_, nullptr);
        for (const char* name : {"OnGameEnter", "OnGameLeave", "OnGameError", "OnReconnecting", "OnAntiAddictRet",
                                 "OnNPCActiveCardRet", "OnRefreshProgressInfo", "OnMapNameUpdate"}) {
            // The functor captures this and a pointer to a string literal. The literal outlives
            // everything, but the fixture does not, so the manager has to be released while the
            // fixture still exists.
            gFormManager->subscribeEvent(name, SubscriberSlot::fromFunctor([this, name](const EventArgs& a) {
                                             std::string line = name;
                                             // The handler is given the base type, so the casts
                                             // find out whether the event carries a text. Plain
                                             // arguments leave just the name, as in "OnGameLeave".
                                             // An InfoEventArgs with an empty text still adds the
                                             // separator, which is why one test expects
                                             // "OnReconnecting: ".
                                             if (const auto* info = dynamic_cast<const InfoEventArgs*>(&a))
                                                 line += ": " + standin::gbkToUtf8(info->text);
                                             if (const auto* p = dynamic_cast<const RefreshProgressInfoArgs*>(&a))
                                                 line += ": " + standin::gbkToUtf8(p->text) + " kind " +
                                                         std::to_string(p->kind);
                                             events_.push_back(line);
                                             // Also puts the event among the host calls, so one
                                             // list shows where it fell between them, for example
                                             // "event OnGameLeave" between "kill timer 200" and
                                             // "entity client leaveGame".
                                             standin::noteHostCall("event " + std::string(name));
                                             return true;
                                         }));
        }
    }

    void TearDown() override {
        // The null check covers a SetUp that stopped before there was a manager. The release comes
        // before the base teardown, so the forms can still reach the host while they drop their
        // registrations.
        if (gFormManager) manager_->release();
        HostFixture::TearDown();
    }

    // The cast to GameForm holds because the switch has just made the game form current. Tests
    // keep the pointer after switching away: the manager reuses the same form object, as the
    // handler checks after a second entry show.
    GameForm* enter() {
        gFormManager->switchToGameForm();
        return static_cast<GameForm*>(gFormManager->getCurrentForm());
    }

    standin::RecordingConnection& connection() {
        // The host hands out its connection by interface; the cast gives access to the recording
        // type's extra calls, which set or clear the remote address.
        return *static_cast<standin::RecordingConnection*>(host().getNetConnection());
    }

    // The journal's lines that are not in skip's prefixes.
    static Texts journal(std::initializer_list<const char*> skip = {}) {
        // Prefixes in skip are compared with the raw line, and the kept lines are then turned from
        // GBK into UTF-8 so they can be compared with this file's literals. The result is a copy,
        // so a later clearAll does not change it.
        Texts out;
        for (const std::string& line : standin::hostCalls()) {
            bool skipped = false;
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a prefix test and not a search through the whole text.
            for (const char* s : skip) skipped = skipped || line.rfind(s, 0) == 0;
            if (!skipped) out.push_back(standin::gbkToUtf8(line));
        }
        return out;
    }

    // Empties the records but leaves the registrations: a handler registered before the call is
    // still found after it. Tests call it once their preparation is done, so that exact
    // comparisons see just the step under test.
    void clearAll() {
        standin::clearRecords();
        host().clearRecords();
        events_.clear();
    }

    // Both the id and the description have to match, because event 33 has several subscribers at
    // once, among them the slot controller, the target manager and the form's own title
    // subscription.
    bool subscribed(uint16_t eventId, const std::string& description) {
        for (const standin::EventSubscription& s : host().eventSubscriptions())
            if (s.eventId == eventId && s.description == description) return true;
        return false;
    }

    std::string title() { return qen::getApplication()->getWindowTitle(); }

    IFormManager* manager_ = nullptr;
    // Form events in the order they fired, as UTF-8 lines of the form "name" or "name: text", with
    // " kind N" added for progress information.
    Texts events_;
};

// ---------------------------------------------------------------- enter, leave, release

TEST_F(GameFormTest, EnteringRunsItsStepsInTheirOrder) {
    // Drops what SetUp put in the journal, so that the list below starts with the entry itself.
    clearAll();
    enter();
    // An exact comparison, so an added, missing or moved step fails it. Reads of the window title
    // are left out. "ini set App Enter 1" appears because the key did not hold 1 before; with
    // Enter=1 in the file that line would be absent.
    EXPECT_EQ(
        journal({"window title get"}),
        (Texts{"fire event 802", "event OnGameEnter", "subscribe event 33 UISlotController::EVENT_PERSON_CREATEHERO",
               "subscribe event 200 CoolingSubscriber::subscriber", "set timer 200 every 100 ms", "context handle set",
               "input handler set", "register module 12", "register module 1", "register module 33",
               "connection handler set", "subscribe event 33 ..\\Src\\GameForm", "ini set App Enter 1", "lua enterGame",
               "visual switch on", "ini set App LatestState 5"}));
    EXPECT_TRUE(hasTrace(16, "GameForm::onEnter"));
    // Must be fatal, since the next lines index the first element.
    ASSERT_EQ(host().firedEvents().size(), 1u);
    EXPECT_EQ(host().firedEvents()[0].sourceType, 8u);
    EXPECT_EQ(host().firedEvents()[0].sourceId, 0u);
}

TEST_F(GameFormTest, LeavingRunsItsStepsInTheirOrderAndKeepsModule33) {
    GameForm* game = enter();
    clearAll();
    gFormManager->switchToSelectActorForm();
    const Texts calls = journal();
    // Switching forms also journals the work of the manager and of the next form. The test
    // therefore cuts out the stretch from the drop of event 33 to the first "visual switch off"
    // and compares that part alone.
    const auto from = std::find(calls.begin(), calls.end(), "unsubscribe event 33 ..\\Src\\GameForm");
    ASSERT_NE(from, calls.end()) << "event 33 is dropped first";
    const auto to = std::find(calls.begin(), calls.end(), "visual switch off");
    ASSERT_NE(to, calls.end());
    // The end of a range is exclusive, so one is added to keep the last line. The assertion above
    // makes this valid, as stepping past end() would be undefined.
    const Texts leave(from, to + 1);
    // The order matters at the end: "visual switch get" reads the value to be saved before "visual
    // switch off" overwrites it. With the two swapped, the form would save off every time.
    EXPECT_EQ(leave,
              (Texts{"unsubscribe event 33 ..\\Src\\GameForm", "unsubscribe event 33 ..\\Src\\Targetor",
                     "unsubscribe event 34 ..\\Src\\Targetor", "unsubscribe event 200 CoolingSubscriber::subscriber",
                     "kill timer 200", "event OnGameLeave", "entity client leaveGame", "input handler none",
                     "unregister module 1", "unregister module 12", "connection handler set", "game service leaveGame",
                     "context handle set 0", "window title set Client", "visual switch get", "visual switch off"}));
    EXPECT_TRUE(hasTrace(16, "GameForm::onLeave"));
    EXPECT_EQ(host().messageHandler(33), static_cast<IMessageHandler*>(game)) << "module 33 stays until release";
    EXPECT_EQ(host().messageHandler(1), nullptr);
    // The leaving form has given up module 12 and the select-actor form has taken it over, so the
    // login server's messages now reach the new form.
    EXPECT_EQ(host().messageHandler(12), static_cast<IMessageHandler*>(gFormManager->getCurrentForm()));
    EXPECT_TRUE(game->visualSwitch()) << "the switch was on when the form was left";
}

// Follows the saved value through two rounds. The first leave saves on, and the entry after it
// brings on back. The switch is then turned off inside the game, so the second leave saves off and
// the last entry leaves it off.
TEST_F(GameFormTest, TheVisualSwitchIsSavedOnLeavingAndPutBackOnEntering) {
    enter();
    gFormManager->switchToSelectActorForm();
    EXPECT_FALSE(host().getVisualManager()->isEnabled()) << "off while away from the game";
    // Set while the form is away, so it must not count: entering restores the value saved on
    // leaving, not the one it finds.
    host().getVisualManager()->setEnabled(false);
    gFormManager->switchToGameForm();
    EXPECT_TRUE(host().getVisualManager()->isEnabled()) << "the value saved at the first leave";
    host().getVisualManager()->setEnabled(false);
    gFormManager->switchToSelectActorForm();
    gFormManager->switchToGameForm();
    EXPECT_FALSE(host().getVisualManager()->isEnabled());
}

TEST_F(GameFormTest, ReleaseDropsTheFormsRegistrationsAndNothingElse) {
    GameForm* game = enter();
    clearAll();
    // Closing takes a different path from switching away. It also drops module 33, which a leave
    // keeps, and it neither fires OnGameLeave nor touches the visual switch.
    manager_->closeCurrentForm();
    const Texts calls = journal();
    // The form's release, then what the form manager's close adds: the attack
    // backup drops its hero events.
    EXPECT_EQ(calls, (Texts{"unsubscribe event 33 ..\\Src\\GameForm", "input handler none", "unregister module 1",
                            "unregister module 12", "unregister module 33", "connection handler set",
                            "context handle set 0", "window title set Client", "unsubscribe event 33 AttackBackup1",
                            "unsubscribe event 34 AttackBackup2"}));
    EXPECT_TRUE(events_.empty()) << "no OnGameLeave";
    EXPECT_TRUE(host().getVisualManager()->isEnabled()) << "the visual switch is left alone";
    world().leaveGame();  // the host ends the game it closed the form of

    // A second entry registers module 33 again.
    gFormManager->switchToGameForm();
    EXPECT_EQ(host().messageHandler(33), static_cast<IMessageHandler*>(game));
}

TEST_F(GameFormTest, ASecondEntryRegistersModule33AgainAndSavesTheTitleAnew) {
    GameForm* game = enter();
    gFormManager->switchToSelectActorForm();
    // Changed between the two entries, so the title checked at the end shows which one the form
    // saved: "Client" from the first entry or "Other" from the second.
    qen::getApplication()->setWindowTitle("Other");
    clearAll();
    gFormManager->switchToGameForm();
    const Texts calls = journal();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "register module 33"), calls.end());
    EXPECT_EQ(host().messageHandler(33), static_cast<IMessageHandler*>(game));
    host().advance(16);
    EXPECT_EQ(title(), "[Hero]-Other");
}

TEST_F(GameFormTest, TheManagerAloneCreatesTheTargetManagersEventsAndSubscriptions) {
    // Nothing but CreateFormManager: the game form's slot controller did it.
    for (const char* name : {"OnTargetEnter", "OnTargetLeave", "OnTargetSwitch"})
        EXPECT_TRUE(gFormManager->isEventPresent(name)) << name;
    TargetorMgr* targets = TargetorMgr::getInstancePtr();
    ASSERT_NE(targets, nullptr);
    // Counts the matches, because the checks inside the loop would also pass if the target manager
    // held no subscription at all.
    int held = 0;
    for (const standin::EventSubscription& s : host().eventSubscriptions()) {
        // The host stores sinks as interface pointers, so the manager's pointer is converted to
        // that interface before the comparison; with several base classes the two addresses can
        // differ.
        if (s.sink != static_cast<qen::IEventExecuteSink*>(targets)) continue;
        EXPECT_TRUE(s.eventId == 33 || s.eventId == 34) << s.eventId;
        EXPECT_EQ(s.sourceType, 1u);
        EXPECT_EQ(s.sourceId, 0u);
        ++held;
    }
    EXPECT_EQ(held, 2);
}

// ---------------------------------------------------------------- frame

TEST_F(GameFormTest, EachFrameRunsTheManagersInsideTheirSamples) {
    enter();
    standin::clearRecords();
    // Calls the manager's update directly instead of advancing the host, so exactly one frame is
    // recorded.
    manager_->update();
    // Begin and end lines alternate, so no sample is nested in another: each manager's sample
    // closes before the next one opens. The show room's sample comes after those of the game form.
    EXPECT_EQ(standin::profilerSamples(),
              (Texts{"begin:GameForm::update MinimapMgr", "end:GameForm::update MinimapMgr",
                     "begin:GameForm::update CoolingMgr", "end:GameForm::update CoolingMgr",
                     "begin:GameForm::update MapMgr", "end:GameForm::update MapMgr", "begin:GameForm::update other",
                     "end:GameForm::update other", "begin:ShowRoomManager::update", "end:ShowRoomManager::update"}));
}

// ---------------------------------------------------------------- title and the Enter key

TEST_F(GameFormTest, TheHerosNameGoesIntoTheTitleOnceAndLeavingRestoresIt) {
    enter();
    EXPECT_TRUE(subscribed(33, "..\\Src\\GameForm"));
    host().advance(16);  // the stand-in makes the hero and fires event 33
    EXPECT_EQ(title(), "[Hero]-Client");
    EXPECT_FALSE(subscribed(33, "..\\Src\\GameForm"));
    // The subscription ended with the first event, so this repeat finds no title subscriber.
    // Otherwise the prefix might be put on again.
    host().fireHostEvent(33, 1, 0, nullptr, 0);
    EXPECT_EQ(title(), "[Hero]-Client") << "set once per entry";
    gFormManager->switchToSelectActorForm();
    EXPECT_EQ(title(), "Client");
}

// The handler gives up its subscription whether or not it found a hero. An event 33 that comes too
// early therefore uses up the one chance of this entry, and the title stays plain even when the
// hero appears later.
TEST_F(GameFormTest, EventThirtyThreeWithoutAHeroEndsTheSubscriptionAllTheSame) {
    enter();
    host().fireHostEvent(33, 1, 0, nullptr, 0);  // before the stand-in made the hero
    EXPECT_FALSE(subscribed(33, "..\\Src\\GameForm"));
    EXPECT_EQ(title(), "Client");
    host().advance(16);  // the hero comes, and its event 33 finds no title subscriber
    EXPECT_EQ(title(), "Client");
}

struct EnterKeyCase {
    const char* name;
    const char* appSection;  // the [App] lines before entering
    // Whether entering is expected to write the key. The final value is 1 in either case.
    bool written;
};

class GameFormEnterKeyTest : public GameFormTest, public ::testing::WithParamInterface<EnterKeyCase> {};

TEST_P(GameFormEnterKeyTest, EnterIsOneAfterEnteringAndWrittenOnlyWhenItWasNot) {
    // The file has to be in place before the form is entered, because the key is read and
    // corrected during entry.
    writeFile("config.ini", std::string("[App]\n") + GetParam().appSection);
    clearAll();
    enter();
    const Texts calls = journal();
    // Counting catches a second write as well as a missing one: the journal must hold the line
    // exactly once, or not at all if the key was already 1.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ini set App Enter 1"), GetParam().written ? 1 : 0);
    // Read back from the file with a default of -1, so a key that never reached the file cannot
    // pass for 1.
    EXPECT_EQ(qen::IniFile("config.ini").getInt("App", "Enter", -1), 1);
}

// Three of the four cases lead to a write: no key, 0, and a value that is no number. Only Enter=1
// is left alone. The names become part of the test names, so they must keep to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, GameFormEnterKeyTest,
                         ::testing::Values(EnterKeyCase{"Missing", "", true},
                                           EnterKeyCase{"AlreadyOne", "Enter=1\n", false},
                                           EnterKeyCase{"Zero", "Enter=0\n", true},
                                           EnterKeyCase{"NotANumber", "Enter=yes\n", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- map entries

TEST_F(GameFormTest, AMapEntryInTheGameLoadsAndAnnouncesTheMap) {
    enter();
    clearAll();
    // The entry body is 4 + 4 + 8 + 4 = 20 bytes, and event 300 later carries the same 20 bytes.
    host().receive(message(1, 1, 1, mapEntry()));  // the first load of the process: another map
    ASSERT_EQ(host().firedEvents().size(), 1u);
    EXPECT_EQ(host().firedEvents()[0].eventId, 300u);
    EXPECT_EQ(host().firedEvents()[0].sourceType, 8u);
    EXPECT_EQ(host().firedEvents()[0].data, mapEntry()) << "the message body goes with it";
    Texts calls;
    for (const standin::ScriptCall& c : host().scriptCalls()) calls.push_back(c.name);
    // Names and order alone are compared, not the arguments. The four SetBar calls are the steps
    // of the progress bar; LoadUIWnd and SetAlpha follow them and are the two calls that must be
    // missing when a load fails.
    EXPECT_EQ(calls, (Texts{"ProgressLoginBar_ExchangMapShow", "ProgressLoginBar_SetBar", "ProgressLoginBar_SetBar",
                            "ProgressLoginBar_SetBar", "ProgressLoginBar_SetBar", "ProgressLoginBar_LoadUIWnd",
                            "ProgressLoginBar_SetAlpha"}));
    EXPECT_TRUE(hasTrace(1, "Load Map Successs!"));

    // The same map again: event 300, no script calls.
    clearAll();
    // The map is already loaded, so the progress bar is not shown again, but the entry is still
    // announced to the subscribers of event 300.
    host().receive(message(1, 1, 1, mapEntry()));
    ASSERT_EQ(host().firedEvents().size(), 1u);
    EXPECT_EQ(host().firedEvents()[0].eventId, 300u);
    EXPECT_TRUE(host().scriptCalls().empty());
}

TEST_F(GameFormTest, AFailedMapLoadDoesNothingMore) {
    enter();
    // Makes just the next load fail, so the message itself is a valid entry and the failure comes
    // from the map view.
    host().mapView().failNextLoads(1);
    clearAll();
    host().receive(message(1, 1, 1, mapEntry()));
    EXPECT_TRUE(host().firedEvents().empty()) << "no event 300";
    // The bar may already have been shown when the load fails, so the test does not ask for an
    // empty list here; it rules out the two closing calls.
    for (const standin::ScriptCall& c : host().scriptCalls()) {
        EXPECT_NE(c.name, "ProgressLoginBar_LoadUIWnd");
        EXPECT_NE(c.name, "ProgressLoginBar_SetAlpha");
    }
    EXPECT_FALSE(hasTrace(1, "Load Map Successs!"));

    // A body too short to be an entry is a failed load as well.
    clearAll();
    // One byte short of the 20 that an entry needs. Unlike the failed load above, this leaves no
    // script call at all, so the body is refused before the progress bar starts.
    host().receive(message(1, 1, 1, Bytes(19, 0)));
    EXPECT_TRUE(host().firedEvents().empty());
    EXPECT_TRUE(host().scriptCalls().empty());
}

TEST_F(GameFormTest, MapActionTwoFiresEvent301) {
    enter();
    clearAll();
    host().receive(message(1, 1, 2, {}));
    ASSERT_EQ(host().firedEvents().size(), 1u);
    EXPECT_EQ(host().firedEvents()[0].eventId, 301u);
    EXPECT_TRUE(host().firedEvents()[0].data.empty());
    // The records are not cleared in between, so a count that is still 1 means action 3 added
    // nothing.
    host().receive(message(1, 1, 3, {}));
    EXPECT_EQ(host().firedEvents().size(), 1u) << "other actions are ignored";
}

// ---------------------------------------------------------------- the login server in the game

struct SwitchCase {
    const char* name;
    uint32_t state;
    const char* event;      // "" for none
    const char* errorLine;  // "" for none
    uint32_t formAfter;     // the current form's id afterwards
};

class GameFormSwitchTest : public GameFormTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(GameFormSwitchTest, TheGameColumnOfTheSwitchStates) {
    const SwitchCase& c = GetParam();
    enter();
    clearAll();
    // The body is the state alone, as a 4-byte number with the low byte first.
    host().receive(message(3, 12, 31, u32le(c.state)));
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), c.formAfter);
    // Other form events may be recorded too, so just the error and leave events are picked out.
    // The prefix test lets "OnGameError" match with its text attached.
    Texts fired;
    for (const std::string& e : events_)
        if (e.rfind("OnGameError", 0) == 0 || e.rfind("OnGameLeave", 0) == 0) fired.push_back(e);
    if (*c.event) {
        EXPECT_EQ(fired, (Texts{c.event}));
    } else {
        EXPECT_TRUE(fired.empty());
    }
    if (*c.errorLine)
        EXPECT_TRUE(hasTrace(8, std::string("ERROR: ") + c.errorLine));
    else
        EXPECT_FALSE(hasTrace(8, "登陆状态错误"));
}

// State 1 is the one value that changes the form, to id 1. State 0 reports a game error but stays
// in form 4, and state 3 is where the form already is, so nothing happens. States 2, 4 and 5 and
// the unknown 77 share one error line and change nothing.
INSTANTIATE_TEST_SUITE_P(
    States, GameFormSwitchTest,
    ::testing::Values(SwitchCase{"Login", 0, "OnGameError: 服务器断开连接!", "", 4},
                      SwitchCase{"SelectActor", 1, "OnGameLeave", "", 1},
                      SwitchCase{"Queue", 2, "", "登陆状态错误,排队状态只能切换到游戏或角色状态", 4},
                      SwitchCase{"Game", 3, "", "", 4},
                      SwitchCase{"MatrixCard", 4, "", "登陆状态错误,排队状态只能切换到游戏或角色状态", 4},
                      SwitchCase{"UnLock", 5, "", "登陆状态错误,排队状态只能切换到游戏或角色状态", 4},
                      SwitchCase{"Other", 77, "", "登陆状态错误,排队状态只能切换到游戏或角色状态", 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameFormTest, StateZeroAlsoWritesTheResumeFailureLine) {
    enter();
    host().receive(message(3, 12, 31, u32le(0)));
    EXPECT_TRUE(hasTrace(2, "断线续玩连接失败！正以新的连接连接服务器"));
}

TEST_F(GameFormTest, AShortSwitchStateIsDropped) {
    enter();
    clearAll();
    // Three bytes, one short of the 4-byte state. They would read as state 0 if the missing byte
    // were taken as zero, so the check for no events shows that the length is tested first.
    host().receive(message(3, 12, 31, {0, 0, 0}));
    EXPECT_TRUE(hasTrace(8, "ERROR: 排队状态收到错误的数据包,MSG_LOGINSERVER_SWITCH_STATE"));
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 4u);
}

TEST_F(GameFormTest, ALoginServerTextReachesTheProgressInfo) {
    enter();
    clearAll();
    const std::string text = "Maintenance at noon";
    // The body is a 4-byte number, a 2-byte length with its low byte first, then the text. The
    // length here is 19, and the extra zero byte sent after the text is not part of it. The
    // leading 5 does not show up in the event, whose kind is 0.
    Bytes body = u32le(5) + Bytes{static_cast<uint8_t>(text.size()), 0};
    body.insert(body.end(), text.begin(), text.end());
    host().receive(message(3, 12, 1, body + Bytes{0}));
    EXPECT_EQ(events_, (Texts{"OnRefreshProgressInfo: Maintenance at noon kind 0"}));
    EXPECT_TRUE(hasTrace(1, "ProgressForm::onMessage,return has no error!Maintenance at noon"));

    // A length past the body: the text ends with the body.
    clearAll();
    // The length claims 200 bytes but 11 follow, so the reader has to stop at the end of the body
    // and gives "Maintenance".
    Bytes longer = u32le(0) + Bytes{200, 0};
    longer.insert(longer.end(), text.begin(), text.begin() + 11);
    host().receive(message(3, 12, 1, longer));
    EXPECT_EQ(events_, (Texts{"OnRefreshProgressInfo: Maintenance kind 0"}));

    // Five bytes: short, dropped.
    clearAll();
    // The number and the length need 4 + 2 = 6 bytes, so at five the length itself is incomplete
    // and no text can be read.
    host().receive(message(3, 12, 1, Bytes{0, 0, 0, 0, 1}));
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(hasTrace(8, "ERROR: 排队状态收到错误的数据包,MSG_LOGINSERVER_MESSAGE"));
}

// ---------------------------------------------------------------- the world service

struct AnswerCase {
    const char* name;
    uint16_t action;
    uint32_t textBytes;  // the body is 4 + textBytes bytes
    const char* event;   // "" when refused
};

class GameFormAnswerTest : public GameFormTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(GameFormAnswerTest, OnlyA132ByteAnswerIsRead) {
    const AnswerCase& c = GetParam();
    enter();
    clearAll();
    // "Done." is followed by zeros up to the field's size, and the event must carry the five
    // characters without that padding.
    host().receive(worldAnswer(c.action, "Done.", c.textBytes));
    if (*c.event) {
        EXPECT_EQ(events_, (Texts{std::string(c.event) + ": Done."}));
    } else {
        EXPECT_TRUE(events_.empty());
        // Each action has its own error line, so the trace also shows which of the two answers was
        // refused.
        EXPECT_TRUE(hasTrace(8, c.action == 5 ? "ERROR: 游戏世界解除防沉迷，服务器返回错误,"
                                              : "ERROR: 游戏世界NPC激活卡错误，服务器返回错误,"));
    }
}

// Sizes on both sides of the limit: 4 + 127 = 131 and 4 + 129 = 133 are refused, 4 + 128 = 132 is
// read. A longer body is thus not cut down to fit. ActiveCardEmpty sends the 4-byte result with no
// text field.
INSTANTIATE_TEST_SUITE_P(
    Sizes, GameFormAnswerTest,
    ::testing::Values(AnswerCase{"AntiAddict131", 5, 127, ""}, AnswerCase{"AntiAddict132", 5, 128, "OnAntiAddictRet"},
                      AnswerCase{"AntiAddict133", 5, 129, ""}, AnswerCase{"ActiveCard131", 9, 127, ""},
                      AnswerCase{"ActiveCard132", 9, 128, "OnNPCActiveCardRet"},
                      AnswerCase{"ActiveCard133", 9, 129, ""}, AnswerCase{"ActiveCardEmpty", 9, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameFormTest, AnAnswerWhoseTextFillsItsFieldGives128Characters) {
    enter();
    clearAll();
    // No zero byte ends this text, so the reader has to stop at the field's 128 bytes instead of
    // looking for a terminator.
    host().receive(worldAnswer(5, std::string(128, 'a'), 128));
    EXPECT_EQ(events_, (Texts{"OnAntiAddictRet: " + std::string(128, 'a')}));
}

TEST_F(GameFormTest, WorldServiceAnswersStillReachTheFormAfterItWasLeft) {
    enter();
    gFormManager->switchToSelectActorForm();
    clearAll();
    // This works because leaving keeps module 33 registered, so an answer to a request made in the
    // game is still announced from the select-actor form.
    host().receive(worldAnswer(9, "Late.", 128));
    EXPECT_EQ(events_, (Texts{"OnNPCActiveCardRet: Late."}));
}

TEST_F(GameFormTest, TheThreeRequestsBytes) {
    enter();
    clearAll();
    RemoveAntiAddict("Wanderer", "11010519491231002X");
    DoNPCActiveCard("CARD-0001");
    static_cast<GameForm*>(gFormManager->getCurrentForm())->requestBackToSelectActor();
    ASSERT_EQ(host().sentMessages().size(), 3u);

    // The six head bytes hold module 33 and action 4, low byte first; the card request below uses
    // action 8. The answers to them, tested above, carry actions 5 and 9.
    Bytes anti = {5, 1, 33, 0, 4, 0};
    Bytes name(32, 0), id(32, 0);
    std::memcpy(name.data(), "Wanderer", 8);
    std::memcpy(id.data(), "11010519491231002X", 18);
    // Two zero-padded fields of 32 bytes follow the head, 70 bytes in all. Comparing the whole
    // message also proves that no stray bytes follow the shorter texts.
    EXPECT_EQ(host().sentMessages()[0].bytes, anti + name + id);
    EXPECT_EQ(host().sentMessages()[0].flags, 0u);

    Bytes card = Bytes{5, 1, 33, 0, 8, 0} + u32le(0);
    Bytes code(32, 0);
    std::memcpy(code.data(), "CARD-0001", 9);
    // Here a zero number stands on either side of the code field: 6 + 4 + 32 + 4 = 46 bytes.
    EXPECT_EQ(host().sentMessages()[1].bytes, card + code + u32le(0));

    EXPECT_EQ(host().sentMessages()[2].bytes, backToSelectRequestBytes());
    // The identity number goes out in the message but must not turn up in any trace line. Keep it
    // out of new trace output for this request.
    for (const std::string& line : traceTexts()) EXPECT_EQ(line.find("11010519491231002X"), std::string::npos) << line;
}

TEST_F(GameFormTest, LongTextsAreCutTo31BytesWithoutSplittingACharacter) {
    enter();
    // 30 ASCII bytes, then a two-byte character: the cut falls inside it.
    const std::string name = std::string(30, 'n') + "\xCA\xAF";
    // 29 bytes and a two-byte character fit exactly: 31 bytes.
    const std::string id = std::string(29, '1') + "\xCA\xAF" + "tail";
    clearAll();
    RemoveAntiAddict(name, id);
    ASSERT_EQ(host().sentMessages().size(), 1u);
    const Bytes& sent = host().sentMessages()[0].bytes;
    // Fixes the length before the slices below, which would otherwise run past the end of a
    // shorter message. The name takes bytes 6 to 37 and the id bytes 38 to 69.
    ASSERT_EQ(sent.size(), 6u + 64u);
    const std::string nameField(sent.begin() + 6, sent.begin() + 38);
    const std::string idField(sent.begin() + 38, sent.end());
    // A plain cut at 31 bytes would keep \xCA without its second byte. The whole character goes
    // instead, leaving 30 letters and two zeros.
    EXPECT_EQ(nameField, std::string(30, 'n') + std::string(2, '\0'));
    // 29 digits and the two-byte character make exactly 31, so the character stays, "tail" is
    // dropped and one zero ends the field.
    EXPECT_EQ(idField, std::string(29, '1') + "\xCA\xAF" + std::string(1, '\0'));

    // A text that ends in a lone first byte of a character sends without it.
    clearAll();
    RemoveAntiAddict("abc\x81", "1\xCA");
    ASSERT_EQ(host().sentMessages().size(), 1u);
    const Bytes& lone = host().sentMessages()[0].bytes;
    EXPECT_EQ(std::string(lone.begin() + 6, lone.begin() + 38), "abc" + std::string(29, '\0'));
    EXPECT_EQ(std::string(lone.begin() + 38, lone.end()), "1" + std::string(31, '\0'));

    // Plain text is cut at 31 bytes; the 32nd byte of the field is always zero.
    clearAll();
    DoNPCActiveCard(std::string(40, 'c'));
    ASSERT_EQ(host().sentMessages().size(), 1u);
    const Bytes& card = host().sentMessages()[0].bytes;
    // The code starts at byte 10, after the 6-byte head and the 4-byte number.
    EXPECT_EQ(std::string(card.begin() + 10, card.begin() + 42), std::string(31, 'c') + std::string(1, '\0'));
}

TEST_F(GameFormTest, TheRequestsAreSentOnlyWhileTheGameFormIsCurrent) {
    // No form has been switched to yet, and at the second call the login form is current. These
    // are free functions that can be called at any time, so they have to check the current form
    // themselves, and they send nothing here.
    RemoveAntiAddict("Wanderer", "11010519491231002X");
    manager_->switchToLoginForm();
    DoNPCActiveCard("CARD-0001");
    EXPECT_TRUE(host().sentMessages().empty());
}

// ---------------------------------------------------------------- connection and resume

// barred, token, noResume, remote address: a resume starts only with no bar,
// a token, no no-resume and an address (resume allowed is 1 after entering).
using ResumeCase = std::tuple<bool, bool, bool, bool>;

class GameFormResumeTest : public GameFormTest, public ::testing::WithParamInterface<ResumeCase> {
protected:
    // Sets the four conditions one by one. Call it after entering the form, so that nothing done
    // on entry can overwrite them.
    void arm(bool barred, bool token, bool noResume, bool address) {
        gResumeBarred = barred;
        // Zero means no token; 77 is just some value other than zero.
        gResumeToken = token ? 77 : 0;
        GatewayClient& gateway = GatewayClient::getInstance();
        if (noResume) {
            // The no-resume state is reached through the gateway client's own message handler,
            // with an empty body, instead of being set directly.
            SMsgHead head{2, 5, 5, 23};
            gateway.onMessage(23, &head, nullptr, 0);
        }
        if (address)
            connection().setRemoteAddress("127.0.0.1", 4000);
        else
            connection().clearRemoteAddress();
    }
};

TEST_P(GameFormResumeTest, AConnectionErrorResumesOnlyWhenEverythingAllowsIt) {
    const auto [barred, token, noResume, address] = GetParam();
    // True for one of the sixteen combinations: not barred, with a token, no no-resume, and an
    // address.
    const bool resumes = !barred && token && !noResume && address;
    GameForm* game = enter();
    arm(barred, token, noResume, address);
    clearAll();
    host().raiseError(104);
    // Checked before the branch, because the default has to run once whether or not a resume
    // follows.
    EXPECT_EQ(standin::programRuns().size(), 1u) << "the form contract's default runs first";
    if (resumes) {
        // The new connection goes to the address and port of the lost one. The form adds a network
        // filter and stays the connection's handler, so it is told how the attempt ends.
        ASSERT_EQ(host().connectRequests().size(), 1u);
        EXPECT_EQ(host().connectRequests()[0].address, "127.0.0.1");
        EXPECT_EQ(host().connectRequests()[0].port, 4000u);
        EXPECT_EQ(host().netFilters().size(), 1u);
        EXPECT_EQ(host().connectionHandler(), static_cast<qen::IConnectionEventHandler*>(game));
        EXPECT_EQ(events_, (Texts{"OnReconnecting: "}));
        // Cleared while the attempt is under way, so that another error cannot start a second
        // resume on top of it.
        EXPECT_FALSE(game->resumeAllowed());
    } else {
        EXPECT_TRUE(host().connectRequests().empty());
        EXPECT_TRUE(host().netFilters().empty());
        EXPECT_EQ(events_, (Texts{"OnGameError: 与服务器断开连接!"}));
        EXPECT_FALSE(gResumeBarred) << "a resume that cannot start clears the bar";
        EXPECT_TRUE(game->resumeAllowed());
    }
}

// Four Bool generators combine to 2 x 2 x 2 x 2 = 16 tests, so every mix of the conditions is
// covered.
INSTANTIATE_TEST_SUITE_P(Decisions, GameFormResumeTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(), ::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             const ResumeCase& c = info.param;
                             // The first part is made a std::string so that the + signs join text.
                             // The one combination that resumes is named
                             // "FreeTokenResumableAddress".
                             return std::string(std::get<0>(c) ? "Barred" : "Free") +
                                    (std::get<1>(c) ? "Token" : "NoToken") +
                                    (std::get<2>(c) ? "NoResume" : "Resumable") +
                                    (std::get<3>(c) ? "Address" : "NoAddress");
                         });

TEST_F(GameFormTest, ASecondErrorDuringAResumeEndsInAGameErrorAndReArmsTheResume) {
    GameForm* game = enter();
    gResumeToken = 9;
    connection().setRemoteAddress("127.0.0.1", 4000);
    host().raiseError(104);
    // Makes sure that a resume is really under way; without it, the next error would be a first
    // error and not a second one.
    ASSERT_EQ(host().connectRequests().size(), 1u);
    clearAll();
    host().raiseError(111);  // the new connection failed
    // The failed attempt is not repeated at once. The player gets the game error, and resuming is
    // allowed again for a later loss.
    EXPECT_TRUE(host().connectRequests().empty());
    EXPECT_EQ(events_, (Texts{"OnGameError: 与服务器断开连接!"}));
    EXPECT_TRUE(game->resumeAllowed());
    connection().setRemoteAddress("127.0.0.1", 4000);  // as the first connection left it
    host().raiseError(104);
    EXPECT_EQ(host().connectRequests().size(), 1u) << "re-armed: the next error resumes again";
}

TEST_F(GameFormTest, AnOrderlyDisconnectIsNeverResumedAndAConnectRearms) {
    GameForm* game = enter();
    gResumeToken = 9;
    // Token and address are both present, so a missing resume below cannot be put down to either
    // of them.
    connection().setRemoteAddress("127.0.0.1", 4000);
    clearAll();
    // The server closing the connection takes its own path: the error text differs from that of a
    // connection error, and resuming is switched off.
    host().raiseDisconnected(0);
    EXPECT_EQ(events_, (Texts{"OnGameError: 服务器断开连接!"}));
    EXPECT_FALSE(game->resumeAllowed());
    // With resuming switched off, this error makes no connect request, though the same token and
    // address led to one in the test above.
    host().raiseError(104);
    EXPECT_TRUE(host().connectRequests().empty());

    host().raiseConnected();
    EXPECT_TRUE(game->resumeAllowed());
    EXPECT_TRUE(hasTrace(1, "GameForm::OnConnected!"));
}

}  // namespace
