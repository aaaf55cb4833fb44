// The entry and the form manager, driven as the host drives them.
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "support/AllocRecord.h"
#include "support/GameMessages.h"
#include "support/HostFixture.h"
#include "support/ProgramObjects.h"

#include "Actor.h"
#include "AppDida.h"
#include "AssistData2Manger.h"
#include "AssistDataManger.h"
#include "AttackBackup.h"
#include "AutoFarmManager.h"
#include "AutoSelectTarget.h"
#include "CloseToPlayerMgr.h"
#include "CommandMgr.h"
#include "Composition.h"
#include "CoolingMgr.h"
#include "DefaultConnectionHandler.h"
#include "DidaMgr.h"
#include "FormBase.h"
#include "FormManager.h"
#include "GameForm.h"
#include "GatewayClient.h"
#include "IFormManager.h"
#include "LoginForm.h"
#include "MinimapMgr.h"
#include "MouseCursorStateMgr.h"
#include "NPCTurningManager.h"
#include "PingReplyer.h"
#include "PreRenderSink.h"
#include "PressMove.h"
#include "ProcessState.h"
#include "ProgressBarMgr.h"
#include "SeekTileData.h"
#include "ShowRoomManager.h"
#include "SpecialVistData.h"
#include "TargetorMgr.h"
#include "TaskSessionForm.h"
#include "TooltipMgr.h"
#include "UIDSaverMgr.h"
#include "UIDataMgr.h"
#include "VisitPersonHelperMgr.h"
#include "VisitorFactory.h"
#include "host/sim/SkillClient.h"
#include "morvek/Application.h"
#include "morvek/IniFile.h"
#include "morvek/Lua.h"

namespace {

// Creation order expected of the managers. The allocation record of a real CreateFormManager run
// and the create ranks of the composition table are both compared with it, so adding or moving a
// manager means changing this list too. The release order below is derived from it.
const std::vector<std::string> kManagers = {
    "MouseCursorStateMgr",
    "ProgressBarMgr",
    "CommandMgr",
    "CoolingMgr",
    "TaskSessionForm",
    "TargetorMgr",
    "MinimapMgr",
    "DidaMgr",
    "CloseToPlayerMgr",
    "UIDSaverMgr",
    "AutoFarmManager",
    "VisitPersonHelperMgr",
    "TooltipMgr",
    "NPCTurningManager",
    "UIDataMgr",
    "PressMove",
    "PingReplyer",
    "VisitorFactory",
    "DefaultConnectionHandler",
    "AssistDataManger",
    "AssistData2Manger",
    "AttackBackup",
    "PreRenderSink",
    "SeekTileData",
    "SpecialVistData",
    "AppDida",
};
// The forms are made after the managers and released before them, in this same order both times.
// It is list order, not id order: GameForm stands at index 3 here while its form id is 4.
const std::vector<std::string> kForms = {"LoginForm",       "SelectActorForm", "ProgressForm", "GameForm",
                                         "CreateActorForm", "MatrixCardForm",  "UnLockForm"};
// Release order of the managers: creation order with SeekTileData moved before AssistDataManger.
const std::vector<std::string> kManagerRelease = [] {
    // Runs while the globals of this source are initialised, in order of definition, so kManagers
    // has to stay defined above it.
    std::vector<std::string> order = kManagers;
    // The name must be in the list, since erasing at end() is undefined. The vector is searched
    // again for the insertion because erase invalidates iterators at and after the removed
    // element. The middle then reads DefaultConnectionHandler, SeekTileData, AssistDataManger,
    // AssistData2Manger, AttackBackup, PreRenderSink, SpecialVistData.
    order.erase(std::find(order.begin(), order.end(), "SeekTileData"));
    order.insert(std::find(order.begin(), order.end(), "AssistDataManger"), "SeekTileData");
    return order;
}();

// Takes the first list by value and returns it extended, so calls can be nested to chain several
// groups while the shared constants stay untouched.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An actor-list body: u16 count, then `records` records of 105 bytes named "A0", "A1", ...
std::vector<uint8_t> actorBody(uint16_t announced, uint32_t records) {
    // The announced count and the number of records are separate so that a test can build a list
    // that promises more than it holds: actorBody(3, 1) is 2 + 105 = 107 bytes that claim three
    // actors. The zero fill also ends each name.
    std::vector<uint8_t> body(2 + records * Actor::kRecordSize, 0);
    std::memcpy(body.data(), &announced, 2);
    for (uint32_t i = 0; i < records; ++i) {
        body[2 + i * Actor::kRecordSize] = 'A';
        // A single digit, so the names stay readable for up to ten records.
        body[2 + i * Actor::kRecordSize + 1] = static_cast<uint8_t>('0' + i);
        // For record 1 this is byte 2 + 105 + 32 = 139, which gets level 11.
        body[2 + i * Actor::kRecordSize + 32] = static_cast<uint8_t>(10 + i);  // level
    }
    return body;
}

// Adds to the host fixture what the form manager tests share: filtered traces, the stored stage
// marker, the reported stages and the manager seen as a timer handler. The parameterised suites
// below derive from it, so a change here reaches them too.
class FormManagerTest : public HostFixture {
protected:
    // The forms' enter and leave trace (level 16), as UTF-8 without the line end;
    // the forms' own other lines are their tests' business.
    std::vector<std::string> formTrace() const {
        // Reads everything recorded since the last standin::clearRecords(), so a test clears first
        // when it wants the lines of one switch only.
        std::vector<std::string> out;
        for (const standin::TraceLine& line : standin::traceLines()) {
            if (line.level != 16) continue;
            std::string text = standin::gbkToUtf8(line.text);
            while (!text.empty() && text.back() == '\n') text.pop_back();
            out.push_back(text);
        }
        return out;
    }
    // Used where the source of a line matters, which formTrace() drops. The pointer refers to the
    // recorded line itself, so it has to be read before the records are cleared or added to. It is
    // null when no form has traced anything.
    const standin::TraceLine* firstFormTraceLine() const {
        for (const standin::TraceLine& line : standin::traceLines())
            if (line.level == 16) return &line;
        return nullptr;
    }
    // Only an EXPECT is possible here, because the ASSERT macros return without a value and need a
    // void function. That is why the tests repeat the null check with ASSERT_NE before they use
    // the pointer.
    IFormManager* createManager() {
        IFormManager* manager = CreateFormManager();
        EXPECT_NE(manager, nullptr);
        return manager;
    }

    // Opens the file anew for each call, so it sees what the manager has written by then. A
    // missing key reads as 0, the same as a stored 0.
    int32_t latestState() const { return qen::IniFile("config.ini").getInt("App", "LatestState", 0); }

    // Flags of the stage reports in the order they were made. Each report is also checked on the
    // way to carry no text, so a test that compares flags covers that as well.
    std::vector<uint32_t> stageFlags() const {
        std::vector<uint32_t> flags;
        for (const standin::StageReport& r : const_cast<FormManagerTest*>(this)->host().stageReports()) {
            EXPECT_EQ(r.text, "");
            flags.push_back(r.flag);
        }
        return flags;
    }

    // The cast moves to the TimerHandler base, whose address can differ from that of the whole
    // object, and the host's timer entries are compared by this pointer. After release the global
    // is null and so is the result: take the handler beforehand when it is needed later.
    qen::TimerHandler* asTimer() const { return static_cast<qen::TimerHandler*>(gFormManager); }
};

// Follows one manager through its whole life and holds the order of allocations and frees against
// the lists above.
TEST_F(FormManagerTest, CreatesManagersThenFormsInOrderAndReleasesFormsThenManagers) {
    // Started before the manager exists, so that its own allocation is the first one in the
    // record.
    startAllocRecord();
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(static_cast<IFormManager*>(gFormManager), manager);

    // The allocator saw the manager, then its managers, then the forms.
    EXPECT_EQ(allocrecord::madeInOrder(programobjects::all()), joined(joined({"FormManager"}, kManagers), kForms));
    EXPECT_NE(DefaultConnectionHandler::getInstancePtr(), nullptr);
    // The forms and the notice lists added their events to the manager while it was being built.
    for (const char* event : {"OnLoginEnter", "OnCreateActorFormEnter", "OnMatrixCardEnter", "OnUnLockFormEnter",
                              "OnAddDida", "OnAddAppDida"}) {
        EXPECT_TRUE(gFormManager->isEventPresent(event)) << event;
    }

    // Tables in order, then the filter registered with the visual manager.
    std::vector<std::string> assistLoads;
    // rfind with position 0 is a prefix test. Other tables loaded during creation are left out, so
    // only the relative order of these two is fixed.
    for (const std::string& file : host().schemeLoads())
        if (file.rfind("Scp\\AssistData", 0) == 0) assistLoads.push_back(file);
    EXPECT_EQ(assistLoads, (std::vector<std::string>{"Scp\\AssistData.csv", "Scp\\AssistData2.csv"}));
    EXPECT_EQ(host().preRenderSink(), static_cast<IPreRenderSink*>(PreRenderSink::getInstancePtr()));

    // No form is current yet, and no state query answers true.
    EXPECT_EQ(gFormManager->getCurrentForm(), nullptr);
    EXPECT_FALSE(manager->isInGame());
    EXPECT_FALSE(manager->isInLogin());
    EXPECT_FALSE(manager->isInSelectActor());
    EXPECT_FALSE(manager->isInCreateActor());

    // Release is to be seen with a current form and an actor list present, since the list is
    // otherwise not there to be freed.
    manager->switchToLoginForm();
    const std::vector<uint8_t> body = actorBody(1, 1);
    gFormManager->setActorList(body.data(), static_cast<uint32_t>(body.size()));
    // Starts a fresh record, so that what was allocated and freed up to here does not mix with the
    // frees made by release().
    startAllocRecord();
    // The names have to be tied to their addresses while the objects are alive: after release()
    // the instance pointers are null and a freed address could no longer be named.
    const allocrecord::Named owned = programobjects::all();
    manager->release();

    // The forms in list order, the actor list, the managers, then the manager itself.
    std::vector<std::string> expected = joined(joined(kForms, {"the actor list"}), kManagerRelease);
    expected.push_back("FormManager");
    EXPECT_EQ(allocrecord::freedInOrder(owned), expected);
    EXPECT_EQ(gFormManager, nullptr);
    EXPECT_EQ(DefaultConnectionHandler::getInstancePtr(), nullptr);
    // The default handler held the connection and the filter was registered: both were taken back.
    EXPECT_EQ(host().connectionHandler(), nullptr);
    EXPECT_EQ(host().preRenderSink(), nullptr);
    EXPECT_TRUE(host().leftoverRegistrations().empty());
}

// Walks through the screens and checks after each switch the trace, the form id, the state queries
// and who holds the host's connection and input handlers.
TEST_F(FormManagerTest, FirstSwitchEntersWithoutLeaveAndLaterSwitchesLeaveThenEnter) {
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    // Drops the lines made during creation, so the next comparison sees the switch alone.
    standin::clearRecords();

    manager->switchToLoginForm();
    EXPECT_EQ(formTrace(), (std::vector<std::string>{"LoginForm::onEnter"}));
    ASSERT_NE(firstFormTraceLine(), nullptr);
    EXPECT_EQ(firstFormTraceLine()->source, "..\\Src\\LoginForm");
    FormBase* login = gFormManager->getCurrentForm();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->getFormId(), 0u);
    EXPECT_TRUE(manager->isInLogin());
    // The form is one object with several bases. The cast yields the address of the connection
    // handler part, which is what the host was given.
    EXPECT_EQ(host().connectionHandler(), static_cast<qen::IConnectionEventHandler*>(login));
    EXPECT_EQ(host().inputHandler(), nullptr) << "the login screen takes input through the GUI";

    standin::clearRecords();
    gFormManager->switchToGameForm();
    // The old form leaves before the new one enters. Both act on the same host handlers, so in the
    // reverse order the leaving form could take back what the new one had just set.
    EXPECT_EQ(formTrace(), (std::vector<std::string>{"LoginForm::onLeave", "GameForm::onEnter"}));
    FormBase* game = gFormManager->getCurrentForm();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->getFormId(), 4u);
    EXPECT_TRUE(manager->isInGame());
    EXPECT_FALSE(manager->isInLogin());
    EXPECT_EQ(host().connectionHandler(), static_cast<qen::IConnectionEventHandler*>(game));
    EXPECT_EQ(host().inputHandler(), static_cast<InputMessageHandler*>(game));

    // Frames reach the current form only: the game form's update runs its
    // samples, its render the show rooms.
    struct CountingRoom final : IShowRoom {
        unsigned updates = 0, renders = 0;
        void update() override { ++updates; }
        void render() override { ++renders; }
    } room;
    // The manager of show rooms gets the address of a local object, so the room has to be removed
    // again before this test ends. It stays registered just for the three frames below.
    getShowRoomManager()->add(&room);
    standin::clearRecords();
    // Two updates against one render, so that a frame sent to the wrong method would show in the
    // counts.
    manager->update();
    manager->update();
    manager->render(nullptr);
    getShowRoomManager()->remove(&room);
    EXPECT_EQ(room.updates, 2u);
    EXPECT_EQ(room.renders, 1u);
    // One sample begins per update, hence 2. The records were cleared after the switch, so earlier
    // samples are not counted.
    EXPECT_EQ(std::count(standin::profilerSamples().begin(), standin::profilerSamples().end(),
                         std::string("begin:GameForm::update MinimapMgr")),
              2);

    gFormManager->switchToCreateActorForm();
    EXPECT_TRUE(manager->isInCreateActor());
    EXPECT_EQ(host().inputHandler(), static_cast<InputMessageHandler*>(gFormManager->getCurrentForm()));
    gFormManager->switchToSelectActorForm();
    EXPECT_TRUE(manager->isInSelectActor());
    // The create-actor form held the input a moment ago. Null here shows that leaving it took the
    // handler back and that the selection form set none of its own.
    EXPECT_EQ(host().inputHandler(), nullptr);
    manager->release();
}

// A form of the test's own, under an id no listed form has, that counts its frames.
class ProbeForm final : public FormBase {
public:
    // The listed forms use ids 0 to 6, and 7 serves below as an id without a form, so 8 collides
    // with neither.
    static constexpr uint32_t kFormId = 8;
    uint32_t getFormId() override { return kFormId; }
    void onEnter() override {}
    void update() override { ++updates; }
    void render(qen::IRenderSystem* renderSystem) override {
        // The argument is kept besides the count, so a test can see that the manager passes the
        // host's render system on unchanged.
        ++renders;
        lastRenderSystem = renderSystem;
    }
    void onLeave() override {}
    void release() override {}
    void onMessage(uint32_t, const SMsgHead*, const void*, uint32_t) override {}
    uint32_t updates = 0;
    uint32_t renders = 0;
    qen::IRenderSystem* lastRenderSystem = nullptr;
};

TEST_F(FormManagerTest, FramesReachTheCurrentFormOnly) {
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    auto* probe = new ProbeForm;
    // Appending makes the form known by its id but not current. The frames that follow must
    // therefore not reach it.
    gFormManager->appendForm(probe);
    manager->update();
    manager->render(nullptr);
    EXPECT_EQ(probe->updates, 0u) << "not current yet";

    // Goes through the same lookup by id as the listed forms, which shows that an appended form is
    // a full member of the list.
    gFormManager->switchTo(ProbeForm::kFormId);
    ASSERT_EQ(gFormManager->getCurrentForm(), probe);
    manager->update();
    manager->update();
    manager->render(host().getRenderSystem());
    EXPECT_EQ(probe->updates, 2u);
    EXPECT_EQ(probe->renders, 1u);
    EXPECT_EQ(probe->lastRenderSystem, host().getRenderSystem());

    manager->switchToLoginForm();
    manager->update();
    manager->render(nullptr);
    // The counters are read while the probe is still in the list. Once deleteForm() has been
    // called below, the pointer should no longer be used.
    EXPECT_EQ(probe->updates, 2u);
    EXPECT_EQ(probe->renders, 1u);
    gFormManager->deleteForm(ProbeForm::kFormId);
    manager->release();
}

// A form whose frame fails outright.
class FailingForm final : public FormBase {
public:
    // Distinct from the listed ids and from the probe's 8.
    static constexpr uint32_t kFormId = 9;
    uint32_t getFormId() override { return kFormId; }
    void onEnter() override {}
    // std::bad_alloc is what turns into the words "out of memory" in the manager's error line. The
    // exception has to be caught inside the manager, or the call in the test would not return.
    void update() override { throw std::bad_alloc(); }
    void render(qen::IRenderSystem*) override { throw std::bad_alloc(); }
    void onLeave() override {}
    void release() override {}
    void onMessage(uint32_t, const SMsgHead*, const void*, uint32_t) override {}
};

// A form that throws must cost its own frame only. update() and render() each log one line and
// return, and render() still goes on to the ping.
TEST_F(FormManagerTest, AFrameThatFailsIsLoggedAndThePingStillShows) {
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    gFormManager->appendForm(new FailingForm);
    gFormManager->switchTo(FailingForm::kFormId);
    // The ping script is called only while this window exists, so without it the last check could
    // not tell a skipped step from an absent window.
    standin::gui::setWindow("Root/BottomBar/StaticImagePingShow", true);
    standin::clearRecords();
    host().clearRecords();

    manager->update();
    // The whole list of texts is compared, so a second line about the same failure would fail the
    // test as well.
    EXPECT_EQ(traceTexts(), (std::vector<std::string>{"ERROR: FormManager::update: out of memory"}));
    standin::clearRecords();
    manager->render(nullptr);
    EXPECT_EQ(traceTexts(), (std::vector<std::string>{"ERROR: FormManager::render: out of memory"}));
    ASSERT_EQ(host().scriptCalls().size(), 1u) << "the ping is its own step";
    EXPECT_EQ(host().scriptCalls()[0].name, "OnBottomBar_PingShow");
    gFormManager->deleteForm(FailingForm::kFormId);
    manager->release();
}

// The comparison with the current form comes first in a switch, before state, marker and report
// are touched.
TEST_F(FormManagerTest, SwitchingToTheCurrentFormChangesNothingNotEvenState) {
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    manager->switchToLoginForm();
    FormBase* login = gFormManager->getCurrentForm();
    // Pulls state and current form apart. If state were still 0, the second switch to login could
    // set it to 0 again unnoticed.
    gFormManager->switchTo(7);  // state 7, the login form stays current
    ASSERT_EQ(gFormManager->getState(), 7u);
    // Entering login has raised the marker to 2. Put back to 0, any write by the repeated switch
    // would show.
    qen::IniFile("config.ini").setInt("App", "LatestState", 0);
    standin::clearRecords();
    host().clearRecords();

    manager->switchToLoginForm();
    EXPECT_EQ(gFormManager->getCurrentForm(), login);
    EXPECT_EQ(gFormManager->getState(), 7u) << "a switch to the current form does not set state";
    // The query goes by the state, which is 7, and not by the form that is still current.
    EXPECT_FALSE(manager->isInLogin());
    EXPECT_TRUE(traceTexts().empty()) << "no leave, no enter";
    EXPECT_EQ(latestState(), 0) << "no marker write";
    EXPECT_TRUE(host().stageReports().empty());
    manager->release();
}

// For an unknown id the state changes and nothing else does: the old form stays current, keeps the
// connection, and neither leaves nor enters again.
TEST_F(FormManagerTest, SwitchToAnIdWithoutFormOnlySetsState) {
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    manager->switchToLoginForm();
    FormBase* login = gFormManager->getCurrentForm();

    // Covers the first id after the listed forms, one well past them and one near the top of the
    // 32-bit range. No id is rejected or clipped: the state takes each value as it is.
    for (uint32_t id : {7u, 99u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(id);
        standin::clearRecords();
        host().clearRecords();
        gFormManager->switchTo(id);
        EXPECT_EQ(gFormManager->getState(), id);
        EXPECT_EQ(gFormManager->getCurrentForm(), login);
        EXPECT_EQ(host().connectionHandler(), static_cast<qen::IConnectionEventHandler*>(login));
        EXPECT_TRUE(traceTexts().empty());
        EXPECT_TRUE(host().stageReports().empty());
        EXPECT_FALSE(manager->isInGame());
        EXPECT_FALSE(manager->isInLogin());
        EXPECT_FALSE(manager->isInSelectActor());
        EXPECT_FALSE(manager->isInCreateActor());
    }
    manager->release();
}

// ---------------------------------------------------------------- LatestState

struct Step {
    // One action of a table row: kSwitch changes to the form with the given id, kActors hands the
    // manager a list with that many actors.
    enum Kind { kSwitch, kActors } kind;
    uint32_t value;  // form id, or number of actors in the list
};
// One row of the marker table: what the ini file holds at first, the steps to take, the marker
// afterwards, and one flag for each report in the order made.
struct MarkerCase {
    const char* name;
    std::optional<int32_t> stored;  // none: the key is absent
    std::vector<Step> steps;
    int32_t expected;
    std::vector<uint32_t> reportFlags;
};

// Found by googletest through the argument's namespace. Without it a failing row would be printed
// as raw bytes instead of by its name.
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class LatestStateTest : public FormManagerTest, public ::testing::WithParamInterface<MarkerCase> {};

// The login form asks for marker 2, create-actor for 3, selection with at least one actor for 4
// and the game form for 5. Only a value above the stored one is written, and each write makes one
// report: flag 1 for 5, flag 0 for the lower ones.
TEST_P(LatestStateTest, RaisesNeverLowersAndReportsEachRaise) {
    const MarkerCase& c = GetParam();
    // Stored before the manager is created, so it starts from this value as it would after an
    // earlier run of the program.
    if (c.stored) qen::IniFile("config.ini").setInt("App", "LatestState", *c.stored);
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    // Keeps reports from creation out of the comparison, which then covers the steps alone.
    host().clearRecords();
    for (const Step& s : c.steps) {
        if (s.kind == Step::kSwitch) {
            gFormManager->switchTo(s.value);
        } else {
            // Here the announced count and the records present agree. Lists that disagree are
            // tested with the actor list further down.
            const std::vector<uint8_t> body = actorBody(static_cast<uint16_t>(s.value), s.value);
            gFormManager->setActorList(body.data(), static_cast<uint32_t>(body.size()));
        }
    }
    EXPECT_EQ(latestState(), c.expected);
    EXPECT_EQ(stageFlags(), c.reportFlags);
    manager->release();
}

// The digit is the form id: 0 login, 1 selection, 2 progress, 3 create-actor, 4 game, 5 matrix
// card, 6 unlock.
const Step S0{Step::kSwitch, 0}, S1{Step::kSwitch, 1}, S2{Step::kSwitch, 2}, S3{Step::kSwitch, 3}, S4{Step::kSwitch, 4},
    S5{Step::kSwitch, 5}, S6{Step::kSwitch, 6};
Step actors(uint32_t n) { return {Step::kActors, n}; }

// EveryStepInTurn goes 0, 2, 3, 4, 5: the list that arrives in create-actor writes nothing by
// itself, but makes the switch to selection raise the marker to 4. In NegativeReadsAsVeryLarge the
// stored -1 is compared as unsigned, 4294967295, which no stage exceeds, so it stays. In
// ListArrivingDuringSelectionRaisesToFour neither the bare switch nor the empty list counts, only
// the list with two actors.
INSTANTIATE_TEST_SUITE_P(
    Table, LatestStateTest,
    ::testing::Values(MarkerCase{"LoginFromNothing", std::nullopt, {S0}, 2, {0}},
                      MarkerCase{"StoredThreeStaysAtLogin", 3, {S0}, 3, {}},
                      MarkerCase{"CreateActorRaisesToThree", 2, {S3}, 3, {0}},
                      MarkerCase{"GameRaisesToFiveWithFlagOne", 0, {S0, S4}, 5, {0, 1}},
                      MarkerCase{"EveryStepInTurn", 0, {S0, S3, actors(1), S1, S4}, 5, {0, 0, 0, 1}},
                      MarkerCase{"NegativeReadsAsVeryLarge", -1, {S0, S3, S4}, -1, {}},
                      MarkerCase{"ProgressMatrixUnlockRaiseNothing", 0, {S2, S5, S6}, 0, {}},
                      MarkerCase{"SelectionWithoutListRaisesNothing", 0, {S1}, 0, {}},
                      MarkerCase{"SelectionWithEmptyListRaisesNothing", 0, {actors(0), S1}, 0, {}},
                      MarkerCase{"ListArrivingDuringSelectionRaisesToFour", 0, {S1, actors(0), actors(2)}, 4, {0}},
                      MarkerCase{"ListOutsideSelectionRaisesNothing", 0, {S0, actors(2)}, 2, {0}},
                      MarkerCase{"SelectionWithListRaisesToFour", 3, {actors(1), S1}, 4, {0}},
                      MarkerCase{"SameFormAgainWritesNothing", 0, {S0, S0}, 2, {0}}),
    [](const ::testing::TestParamInfo<MarkerCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- creation failures

class TableFailureTest : public FormManagerTest, public ::testing::WithParamInterface<const char*> {};

// The tables are loaded after managers and forms have been made, so a failure at this point has to
// undo nearly the whole creation. The test checks that nothing remains and that the two error
// lines come in the right order.
TEST_P(TableFailureTest, AbortsStartupReleasesEverythingAndReturnsNull) {
    const std::string file = GetParam();
    host().failSchemeLoad(file);
    // Taken after the failure is set up, so that blocks the host keeps for it do not count as
    // leaks.
    const standin::AllocCounters before = standin::allocCounters();

    EXPECT_EQ(CreateFormManager(), nullptr);

    EXPECT_EQ(standin::allocCounters().blocksLive, before.blocksLive) << "nothing leaked";
    EXPECT_EQ(gFormManager, nullptr);
    EXPECT_TRUE(host().leftoverRegistrations().empty());
    // The table's line, then the entry's; both errors of the form manager.
    std::vector<standin::TraceLine> errors;
    // Level 8 holds the errors. Lines of other levels may have been traced on the way and are
    // passed over.
    for (const standin::TraceLine& line : standin::traceLines())
        if (line.level == 8) errors.push_back(line);
    // Must stop the test here, since the index size() - 2 below would wrap around with fewer than
    // two lines.
    ASSERT_GE(errors.size(), 2u);
    const standin::TraceLine& tableLine = errors[errors.size() - 2];
    const standin::TraceLine& entryLine = errors.back();
    EXPECT_EQ(tableLine.text, "ERROR: LoadScheme: '" + file + "' failed\n");
    // This text is recorded in GBK and is converted before comparing. The table's line is plain
    // ASCII and needs no conversion.
    EXPECT_EQ(standin::gbkToUtf8(entryLine.text), "ERROR: CreateFormManager 加载失败!\n");
    EXPECT_EQ(tableLine.source, "..\\Src\\FormManager");
    EXPECT_EQ(entryLine.source, "..\\Src\\FormManager");
    // Later steps did not run: after the first table the second is not loaded.
    if (file == "Scp\\AssistData.csv") {
        // Checked for the first table only. When AssistData2.csv is the one that fails, its load
        // is of course attempted.
        const std::vector<std::string>& loads = host().schemeLoads();
        EXPECT_EQ(std::count(loads.begin(), loads.end(), "Scp\\AssistData2.csv"), 0);
    }
    // Everything built was released again.
    EXPECT_TRUE(programobjects::liveManagers().empty());
}

INSTANTIATE_TEST_SUITE_P(Tables, TableFailureTest, ::testing::Values("Scp\\AssistData.csv", "Scp\\AssistData2.csv"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // A test name may hold only letters, digits and underscores, so the
                             // path with its backslash and dot cannot serve. The position in the
                             // value list picks the name, so a third path would need a branch
                             // here.
                             return std::string(info.index == 0 ? "AssistData" : "AssistData2");
                         });

// With no client there is nowhere to report to, so creation gives up at once: null, no trace line
// and no allocation.
TEST_F(FormManagerTest, WithoutClientGlobalReturnsNullSilently) {
    standin::setClientGlobal(nullptr);
    const standin::AllocCounters before = standin::allocCounters();
    IFormManager* manager = CreateFormManager();
    // Read directly after the call, before the checks below can allocate anything themselves.
    const standin::AllocCounters after = standin::allocCounters();
    // Put back before the first check, so that the rest of the test and the fixture's clean-up
    // find their host again.
    standin::setClientGlobal(&host());
    EXPECT_EQ(manager, nullptr);
    EXPECT_TRUE(standin::traceLines().empty());
    // Compares the running total and not the live blocks, so even a block that was allocated and
    // freed again would be noticed.
    EXPECT_EQ(after.allocations, before.allocations);
    EXPECT_EQ(gFormManager, nullptr);
}

TEST_F(FormManagerTest, FailedAllocationOfTheManagerIsReported) {
    const standin::AllocCounters before = standin::allocCounters();
    startAllocRecord();
    // 1 makes the very next allocation fail, which is that of the form manager. It is armed last,
    // right before the call, so that nothing in the test uses up the countdown.
    standin::failAllocationAfter(1);
    IFormManager* manager = CreateFormManager();
    // 0 switches the failure off. This has to happen before the checks, which allocate strings and
    // vectors of their own.
    standin::failAllocationAfter(0);
    EXPECT_EQ(manager, nullptr);
    EXPECT_EQ(gFormManager, nullptr);
    EXPECT_EQ(traceTexts(), (std::vector<std::string>{"ERROR: CreateFormManager 内存分配错误!"}));
    ASSERT_EQ(standin::traceLines().size(), 1u);
    EXPECT_EQ(standin::traceLines()[0].level, 8u);
    EXPECT_EQ(standin::traceLines()[0].source, "..\\Src\\FormManager");
    EXPECT_EQ(standin::allocCounters().blocksLive, before.blocksLive);
    EXPECT_EQ(allocrecord::allocationCount(), 0u) << "nothing was built";
}

// A single missing manager does not stop creation. Its instance pointer stays null, the others are
// made in the usual order, and release passes over the gap.
TEST_F(FormManagerTest, ManagerWhoseAllocationFailsIsAbsentAndSkippedAtRelease) {
    startAllocRecord();
    standin::failAllocationAfter(2);  // the first manager, right after the form manager itself
    IFormManager* manager = CreateFormManager();
    standin::failAllocationAfter(0);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(MouseCursorStateMgr::getInstancePtr(), nullptr);
    const std::vector<std::string> made = allocrecord::madeInOrder(programobjects::all());
    ASSERT_GE(made.size(), 2u);
    // Entry 0 is the form manager. Entry 1 would be MouseCursorStateMgr, so its successor in the
    // creation order has moved up.
    EXPECT_EQ(made[1], "ProgressBarMgr");
    EXPECT_TRUE(traceTexts().empty()) << "the creation step is silent";
    manager->switchToLoginForm();
    startAllocRecord();
    const allocrecord::Named owned = programobjects::all();
    manager->release();
    const std::vector<std::string> freed = allocrecord::freedInOrder(owned);
    ASSERT_GT(freed.size(), kForms.size());
    // The seven forms fill indexes 0 to 6. No actor list was set, so none is freed in between, and
    // index 7 is the first manager that exists.
    EXPECT_EQ(freed.at(kForms.size()), "ProgressBarMgr");
}

// ---------------------------------------------------------------- return timer

TEST_F(FormManagerTest, ReturnTimerFiresOnceAfterOneSecondInTheGameForm) {
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    gFormManager->switchToGameForm();
    const auto requests = [&] { return backToSelectRequests(host()); };

    // Entering the game form may arm timers of its own, so the test counts from here instead of
    // expecting exactly one timer in total.
    const std::size_t before = host().timers().size();  // the game form's own (the notice list's)
    gFormManager->delayToSelectActor();
    ASSERT_EQ(host().timers().size(), before + 1);
    // A copy, because the host's entry goes away when the timer ends.
    const standin::TimerEntry timer = host().timers().back();
    EXPECT_EQ(timer.id, 1000u);
    EXPECT_EQ(timer.intervalMs, 1000u);
    EXPECT_EQ(timer.handler, asTimer());
    EXPECT_EQ(timer.remaining, 0xFFFFFFFFu);
    EXPECT_EQ(timer.description, "");

    // 999 ms is just short of the interval and the one further millisecond completes it, which
    // pins the tick to exactly 1000 ms.
    host().advance(999);
    EXPECT_EQ(requests(), 0u);
    host().advance(1);
    EXPECT_EQ(requests(), 1u);
    // The entry was armed with a remaining count of 0xFFFFFFFF, so the host would go on ticking.
    // The timer ends because the handler kills it on its first tick, which is why five more
    // seconds bring no second request.
    EXPECT_FALSE(host().hasTimer(1000, asTimer()));
    host().advance(5000);
    EXPECT_EQ(requests(), 1u);
    manager->release();
}

// The tick looks at the state at that moment, not at the state when the timer was armed. The
// player is already in the selection, so the timer ends without sending a request.
TEST_F(FormManagerTest, ReturnTimerEndsAtItsFirstTickOutsideTheGameForm) {
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    gFormManager->switchToGameForm();
    const auto requests = [&] { return backToSelectRequests(host()); };
    gFormManager->delayToSelectActor();
    gFormManager->switchToSelectActorForm();
    host().advance(1000);
    EXPECT_FALSE(host().hasTimer(1000, asTimer()));
    EXPECT_EQ(requests(), 0u);
    manager->release();
}

TEST_F(FormManagerTest, ReleaseKillsAnArmedReturnTimer) {
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    // Arming needs no current form, so this test can do without any switch.
    gFormManager->delayToSelectActor();
    ASSERT_TRUE(host().hasTimer(1000, asTimer()));
    // Fetched before release, since asTimer() gives null afterwards. From then on the pointer is
    // only compared with the host's entries and not followed.
    qen::TimerHandler* handler = asTimer();
    manager->release();
    EXPECT_FALSE(host().hasTimer(1000, handler));
    EXPECT_TRUE(host().timers().empty());
    // A timer left behind would call into the deleted manager here.
    host().advance(2000);  // nothing left to call
}

// ---------------------------------------------------------------- render, ping

// What the ping script saw drawn when it ran (-1: it did not run).
int gDrawsAtPing = -1;

// The window is looked up for each frame: its existence decides, not its visibility, and a current
// form is not required.
TEST_F(FormManagerTest, RenderCallsThePingScriptOnlyWhileItsWindowExists) {
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    // Larger than the signed 32-bit maximum of 2147483647, so a signed conversion on the way to
    // the script would show as a wrong number.
    host().setPing(4000000000u);
    host().clearRecords();

    manager->render(nullptr);  // no window yet, no current form
    EXPECT_TRUE(host().scriptCalls().empty());

    standin::gui::setWindow("Root/BottomBar/StaticImagePingShow", true, false);
    manager->render(nullptr);  // also without a current form, also while hidden
    ASSERT_EQ(host().scriptCalls().size(), 1u);
    const standin::ScriptCall& call = host().scriptCalls()[0];
    EXPECT_EQ(call.name, "OnBottomBar_PingShow");
    ASSERT_EQ(call.values.size(), 1u);
    EXPECT_EQ(call.values[0].type, 3u);
    EXPECT_EQ(call.values[0].number, 4000000000u);

    // With a current form the ping comes after the form's frame: the script
    // runs once the login form has drawn its background.
    standin::render::addLoadableImage("UI201\\bg\\55592.jpg", 512, 384);
    standin::render::addLoadableModel("UI201\\UIModel\\loginForm\\logging_EF.Mz");
    manager->switchToLoginForm();
    host().setWindowSize(1024, 768);
    lua_State* L = host().luaState();
    // A Lua C function is a plain function pointer, so the lambda cannot capture anything and
    // leaves its result in the global.
    lua_pushcfunction(L, [](lua_State*) -> int {
        gDrawsAtPing = static_cast<int>(standin::render::countOf(standin::render::Op::ImageRender));
        return 0;
    });
    lua_setglobal(L, "OnBottomBar_PingShow");
    standin::render::clearEvents();
    // -1 tells a script that never ran apart from one that ran before anything was drawn, which
    // would leave 0.
    gDrawsAtPing = -1;
    manager->render(host().getRenderSystem());
    // The replaced script function is still called through the host, which records it as the
    // second call.
    EXPECT_EQ(host().scriptCalls().size(), 2u);
    EXPECT_EQ(standin::render::countOf(standin::render::Op::ImageRender), 1u) << "the login form drew its frame";
    EXPECT_EQ(gDrawsAtPing, 1) << "the ping script runs after the form rendered";

    standin::gui::setWindow("Root/BottomBar/StaticImagePingShow", false);
    manager->render(nullptr);
    EXPECT_EQ(host().scriptCalls().size(), 2u);
    manager->release();
}

// ---------------------------------------------------------------- closing, exit, other host operations

TEST_F(FormManagerTest, CloseCurrentFormReleasesItAndKeepsState) {
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    gFormManager->switchToGameForm();
    standin::clearRecords();
    auto attackBackupEvents = [this] {
        std::vector<uint16_t> ids;
        // The cast to the sink base gives the address the host was subscribed with. If the
        // instance does not exist the pointer is null and the list comes back empty.
        const auto* sink = static_cast<const qen::IEventExecuteSink*>(AttackBackup::getInstancePtr());
        for (const standin::EventSubscription& sub : host().eventSubscriptions())
            if (sink && sub.sink == sink) ids.push_back(sub.eventId);
        return ids;
    };
    EXPECT_EQ(attackBackupEvents(), (std::vector<uint16_t>{33, 34})) << "subscribed by the creation step";

    // The gateway client a connection would have made: the close stops it.
    ASSERT_NE(GatewayClient::getInstancePtrCreate(), nullptr);
    manager->closeCurrentForm();
    EXPECT_TRUE(attackBackupEvents().empty()) << "closing the form drops the attack backup's host events";
    world().leaveGame();  // closing the form leaves the game to the host
    EXPECT_EQ(gFormManager->getCurrentForm(), nullptr);
    EXPECT_TRUE(manager->isInGame());
    EXPECT_TRUE(formTrace().empty()) << "release, not leave";
    // The connection never stays without a handler: once the form lets go, the default one takes
    // over. The input has no such stand-by and is simply empty.
    EXPECT_EQ(host().connectionHandler(),
              static_cast<qen::IConnectionEventHandler*>(DefaultConnectionHandler::getInstancePtr()));
    EXPECT_EQ(host().inputHandler(), nullptr);
    ASSERT_NE(GatewayClient::getInstancePtr(), nullptr);
    EXPECT_EQ(GatewayClient::getInstancePtr()->stopCount(), 1u);

    // Nothing is current: frames reach no form, and the next switch enters without a leave.
    manager->update();
    manager->switchToLoginForm();
    EXPECT_EQ(formTrace(), (std::vector<std::string>{"LoginForm::onEnter"}));
    manager->release();
}

// A request needs both a current form and the game state. It then calls the exit script with no
// values and returns true; in other cases it returns false and calls nothing.
TEST_F(FormManagerTest, ExitRequestOnlyInTheGameForm) {
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    host().clearRecords();
    EXPECT_FALSE(manager->requestExitGame()) << "no current form";
    manager->switchToLoginForm();
    EXPECT_FALSE(manager->requestExitGame());
    EXPECT_TRUE(host().scriptCalls().empty());

    gFormManager->switchToGameForm();
    EXPECT_TRUE(manager->requestExitGame());
    ASSERT_EQ(host().scriptCalls().size(), 1u);
    EXPECT_EQ(host().scriptCalls()[0].name, "_System_ExitGame_");
    EXPECT_TRUE(host().scriptCalls()[0].values.empty());

    manager->closeCurrentForm();
    world().leaveGame();  // closing the form leaves the game to the host
    // isInGame() would still be true here, since closing keeps the state. The missing current form
    // is what turns the request down.
    EXPECT_FALSE(manager->requestExitGame()) << "state 4 without a current form";
    manager->release();
}

TEST_F(FormManagerTest, NeutralHostOperationsChangeNothing) {
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    manager->switchToLoginForm();
    standin::clearRecords();
    host().clearRecords();
    const standin::AllocCounters before = standin::allocCounters();

    // Unusual values on purpose, a negative one and the largest unsigned one, to show that none of
    // the arguments has an effect that could be observed.
    manager->formatShareText(-5, 1, 2, 0xFFFFFFFFu);
    manager->reserved2();
    EXPECT_EQ(manager->getPingValue(), 0u);
    qen::TextString hover("kept");
    manager->getHoverText(&hover);
    EXPECT_STREQ(hover.c_str(), "kept") << "only the game form writes a hover text";

    EXPECT_EQ(standin::allocCounters().blocksLive, before.blocksLive);
    EXPECT_TRUE(standin::traceLines().empty());
    EXPECT_TRUE(host().scriptCalls().empty());
    EXPECT_TRUE(host().sentMessages().empty());
    EXPECT_TRUE(manager->isInLogin());
    manager->release();
}

// What the skill slot receives is checked before it is read: a null pointer
// from the host is reported and nothing is used.
TEST_F(FormManagerTest, UseSkillChecksBothPointersBeforeReadingThem) {
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    manager->switchToLoginForm();
    const uint16_t skill = 7, level = 2;
    struct Case {
        const char* name;
        const uint16_t* skillId;
        const uint16_t* subId;
    };
    for (const Case& c : {Case{"no skill id", nullptr, &level}, Case{"no sub id", &skill, nullptr},
                          Case{"neither", nullptr, nullptr}}) {
        SCOPED_TRACE(c.name);
        standin::clearRecords();
        host().clearRecords();
        manager->useSkill(c.skillId, c.subId);
        // One assertion covers both pointers, so all three rows give the same text whichever
        // pointer is null.
        EXPECT_EQ(traceTexts(), (std::vector<std::string>{"ASSERT: skillId && subId"}));
        ASSERT_EQ(standin::assertRecords().size(), 1u);
        EXPECT_EQ(standin::assertRecords()[0].expression, "skillId && subId");
        // The valid pointer of a row must not be used either: without both ids no lookup is made
        // and no message is sent.
        EXPECT_EQ(host().skillClient().lookups(), 0u) << "no skill was looked up";
        EXPECT_TRUE(host().sentMessages().empty());
    }
    manager->release();
}

// The picker is created by the first query and is not on the manager's release list. It lasts
// until resetProcessState().
TEST_F(FormManagerTest, BlackListQueryCreatesTheTargetPickerOnFirstUse) {
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(AutoSelectTarget::getInstancePtr(), nullptr);
    EXPECT_FALSE(manager->isMonsterBlackListed(-1));
    EXPECT_NE(AutoSelectTarget::getInstancePtr(), nullptr);
    manager->release();
    EXPECT_NE(AutoSelectTarget::getInstancePtr(), nullptr) << "first-use objects outlive the manager";
    resetProcessState();
    EXPECT_EQ(AutoSelectTarget::getInstancePtr(), nullptr);
}

// ---------------------------------------------------------------- actor list, context handle, reset

TEST_F(FormManagerTest, ActorListIsBuiltOnceThenRefilled) {
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(gFormManager->getActorList(), nullptr);
    EXPECT_EQ(gFormManager->getActorTable(), nullptr);
    // Without a list the choice is dropped, and the list built next starts with actor 0 selected.
    gFormManager->setSelectedActor(2);  // no list: nothing

    std::vector<uint8_t> body = actorBody(2, 2);
    gFormManager->setActorList(body.data(), static_cast<uint32_t>(body.size()));
    Actor* list = gFormManager->getActorList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getActorNum(), 2u);
    EXPECT_EQ(list->getSelected(), 0u);
    // The table is the body as received, including the two count bytes, and not just the records.
    EXPECT_EQ(std::memcmp(gFormManager->getActorTable(), body.data(), body.size()), 0);
    gFormManager->setSelectedActor(1);
    EXPECT_EQ(list->getSelected(), 1u);

    // A later list refills the same object; counts beyond the bytes present are not believed.
    body = actorBody(3, 1);
    gFormManager->setActorList(body.data(), static_cast<uint32_t>(body.size()));
    // The address stays the same, so a pointer fetched earlier remains valid over a refill. The
    // selection does not carry over: it returns to 0.
    EXPECT_EQ(gFormManager->getActorList(), list);
    // The body holds 107 bytes, so (107 - 2) / 105 = 1 record is really present although 3 are
    // announced. The smaller number counts.
    EXPECT_EQ(list->getActorNum(), 1u);
    EXPECT_EQ(list->getSelected(), 0u);
    // One byte cannot hold the two-byte count, so the list is kept but emptied.
    gFormManager->setActorList(body.data(), 1);  // shorter than the count
    EXPECT_EQ(list->getActorNum(), 0u);

    gFormManager->releaseActorList();
    EXPECT_EQ(gFormManager->getActorList(), nullptr);
    // A second release finds no list and does nothing.
    gFormManager->releaseActorList();
    // Builds a new list from nothing, so that the manager's own release has one to delete.
    gFormManager->setActorList(body.data(), static_cast<uint32_t>(body.size()));
    const Actor* last = gFormManager->getActorList();
    EXPECT_NE(last, nullptr);
    startAllocRecord();
    manager->release();
    // The pointer serves only as an address to look up in the record; the object behind it is
    // gone.
    EXPECT_TRUE(allocrecord::wasFreed(last)) << "release deletes the list";
}

// The saved handle belongs to the process and not to a manager: a second manager finds it already
// set and leaves it alone. Only resetProcessState() clears it.
TEST_F(FormManagerTest, ContextHandleIsSavedOncePerProcessAndRestoredOnEntering) {
    qen::getApplication()->setContextHandle(0x1234);
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(gAppContextHandle, 0x1234u);
    manager->release();

    qen::getApplication()->setContextHandle(0x5678);
    manager = createManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(gAppContextHandle, 0x1234u) << "kept from the first manager of the process";
    standin::clearRecords();

    gFormManager->switchToProgressForm();
    EXPECT_TRUE(standin::contextHandleSets().empty()) << "the progress form does not restore it";
    manager->switchToLoginForm();
    // Entering login sets the saved 0x1234 exactly once, not the 0x5678 the application was given
    // later.
    EXPECT_EQ(standin::contextHandleSets(), (std::vector<uintptr_t>{0x1234}));
    manager->release();

    resetProcessState();
    EXPECT_EQ(gAppContextHandle, 0u);
}

// The reset has to clean up by itself here, so the test leaves out release(). It must take down
// the manager with its forms as well as objects made on first use, such as the gateway client.
TEST_F(FormManagerTest, ResetReleasesALiveManagerAndFirstUseObjects) {
    IFormManager* manager = createManager();
    ASSERT_NE(manager, nullptr);
    manager->switchToLoginForm();
    host().raiseConnected();  // starts the gateway client
    const GatewayClient* gateway = GatewayClient::getInstancePtr();
    ASSERT_NE(gateway, nullptr);
    startAllocRecord();

    resetProcessState();
    EXPECT_EQ(gFormManager, nullptr);
    EXPECT_EQ(GatewayClient::getInstancePtr(), nullptr);
    EXPECT_TRUE(allocrecord::wasFreed(gateway));
    EXPECT_TRUE(programobjects::liveManagers().empty());
    EXPECT_TRUE(host().leftoverRegistrations().empty());
}

// ---------------------------------------------------------------- slot order

#if defined(__GNUC__) && !defined(_WIN32)
// The virtual slot a pointer to a virtual member names (Itanium C++ ABI: the
// pointer field holds 1 + the byte offset in the virtual table).
template <class M>
long slotOf(M member) {
    // A pointer to a member function is two words in this ABI. Only the first one is needed to
    // find the slot.
    struct Representation {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } rep;
    // Stops the build if the layout has another size, since the copy below would then read the
    // wrong bytes.
    static_assert(sizeof(M) == sizeof(Representation));
    // Copied bytewise, because reading the member pointer through a cast to another type would be
    // undefined behaviour.
    std::memcpy(&rep, &member, sizeof(rep));
    // An even value is the address of an ordinary function. -1 matches no slot, so an operation
    // that stops being virtual fails its comparison.
    if ((rep.pointer & 1u) == 0) return -1;
    // With 8-byte pointers slot 3 is stored as 25, and (25 - 1) / 8 = 3.
    return static_cast<long>((rep.pointer - 1) / sizeof(void*));
}

// The host calls these operations by position, so inserting or moving a virtual method shifts
// those after it. Add new ones at the end.
TEST(FormManagerSlots, HostOperationsThenTheFormsSwitchesInTheirFixedOrder) {
    using M = IFormManager;
    using AddDidaText = uint32_t (M::*)(uint32_t, const char*, uint8_t, const char*, uint8_t, const char*, uint8_t,
                                        const char*, uint8_t, const char*, uint32_t);
    using AddDidaString =
        uint32_t (M::*)(uint32_t, const std::string&, uint8_t, const std::string&, uint8_t, const std::string&, uint8_t,
                        const std::string&, uint8_t, const std::string&, uint32_t, uint8_t);
    // The index in this list is the expected slot: 0 to 23 are the host's operations and 24 to 29
    // the form switches that FormManager adds behind them. addDida is overloaded, so a cast has to
    // choose which of the two is meant.
    const std::vector<long> slots = {slotOf(&M::switchToLoginForm),
                                     slotOf(&M::update),
                                     slotOf(&M::reserved2),
                                     slotOf(&M::render),
                                     slotOf(&M::release),
                                     slotOf(&M::getPingValue),
                                     slotOf(&M::getHoverText),
                                     slotOf(&M::isInGame),
                                     slotOf(&M::isInLogin),
                                     slotOf(&M::isInSelectActor),
                                     slotOf(&M::isInCreateActor),
                                     slotOf(static_cast<AddDidaText>(&M::addDida)),
                                     slotOf(static_cast<AddDidaString>(&M::addDida)),
                                     slotOf(&M::removeDida),
                                     slotOf(&M::onDidaExit),
                                     slotOf(&M::addAppDida),
                                     slotOf(&M::removeAppDida),
                                     slotOf(&M::onAppDidaExit),
                                     slotOf(&M::clearAppDida),
                                     slotOf(&M::closeCurrentForm),
                                     slotOf(&M::useSkill),
                                     slotOf(&M::requestExitGame),
                                     slotOf(&M::isMonsterBlackListed),
                                     slotOf(&M::formatShareText),
                                     slotOf(&FormManager::switchToUnLockForm),
                                     slotOf(&FormManager::switchToMatrixCardForm),
                                     slotOf(&FormManager::switchToSelectActorForm),
                                     slotOf(&FormManager::switchToCreateActorForm),
                                     slotOf(&FormManager::switchToProgressForm),
                                     slotOf(&FormManager::switchToGameForm)};
    for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i], static_cast<long>(i)) << "operation " << i;
}

TEST(FormBaseSlots, FormOperationsInTheirFixedOrder) {
    // The destructor takes two entries (complete and deleting) after onKeyMessage.
    EXPECT_EQ(slotOf(&FormBase::onMouseMessage), 0);
    EXPECT_EQ(slotOf(&FormBase::onKeyMessage), 1);
    const std::vector<long> slots = {slotOf(&FormBase::getFormId),    slotOf(&FormBase::onEnter),
                                     slotOf(&FormBase::update),       slotOf(&FormBase::render),
                                     slotOf(&FormBase::onLeave),      slotOf(&FormBase::release),
                                     slotOf(&FormBase::getHoverText), slotOf(&FormBase::onSceneMessage)};
    // Slots 0 and 1 are the message methods and 2 and 3 the destructor, so this list begins at 4:
    // getFormId is 4 and onSceneMessage is 11.
    for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i], static_cast<long>(i + 4)) << "operation " << i;
}
#endif

// ---------------------------------------------------------------- composition table

std::vector<std::string> namesInOrder(bool creation) {
    // Gives the names of the table's entries by create rank or by release rank. An entry without a
    // rank for the asked direction is left out.
    std::size_t count = 0;
    const CompositionEntry* entries = Composition::entries(&count);
    std::vector<std::pair<int, std::string>> ranked;
    for (std::size_t i = 0; i < count; ++i) {
        const int rank = creation ? entries[i].createRank : entries[i].releaseRank;
        if (rank != CompositionEntry::kNone) ranked.emplace_back(rank, entries[i].name);
    }
    // The pairs sort by rank first and by name only on equal ranks, so the position of an entry in
    // the table itself does not matter.
    std::sort(ranked.begin(), ranked.end());
    std::vector<std::string> names;
    for (auto& [rank, name] : ranked) names.push_back(name);
    return names;
}

TEST(CompositionTable, CreationFollowsTheManagersTheFormsThenTheSteps) {
    // These steps make no object of their own and run last, since they act on managers that must
    // already exist.
    const std::vector<std::string> steps = {"DidaMgr::create",
                                            "AppDida::create",
                                            "PingReplyer::create",
                                            "load Scp\\AssistData.csv",
                                            "load Scp\\AssistData2.csv",
                                            "AttackBackup::subscribe",
                                            "register the pre-render sink"};
    EXPECT_EQ(namesInOrder(true), joined(joined(kManagers, kForms), steps));
}

TEST(CompositionTable, ReleaseLeavesDeletesTheFormsTheActorListThenTheManagers) {
    // Both steps come before anything is deleted: the timer must not tick into a dying manager,
    // and the form still needs the managers while it leaves. They free no memory, so the
    // allocation record of a release does not show them.
    const std::vector<std::string> leave = {"kill the return timer", "the current form leaves"};
    EXPECT_EQ(namesInOrder(false), joined(joined(joined(leave, kForms), {"the actor list"}), kManagerRelease));
}

// A rank promises that the entry is processed in that direction, so the matching function has to
// be there to call.
TEST(CompositionTable, EachEntryCanDoWhatItsRanksAsk) {
    std::size_t count = 0;
    const CompositionEntry* entries = Composition::entries(&count);
    for (std::size_t i = 0; i < count; ++i) {
        const CompositionEntry& e = entries[i];
        SCOPED_TRACE(e.name);
        if (e.createRank != CompositionEntry::kNone) {
            EXPECT_NE(e.make, nullptr);
        }
        if (e.releaseRank != CompositionEntry::kNone) {
            EXPECT_NE(e.end, nullptr);
        }
        // These two kinds stand outside the manager's life: neither creation nor release ranks
        // them. They still need an end function, because a reset of the process has to clear them.
        if (e.kind == CompositionEntry::Kind::FirstUse || e.kind == CompositionEntry::Kind::ProcessValue) {
            EXPECT_EQ(e.createRank, CompositionEntry::kNone);
            EXPECT_EQ(e.releaseRank, CompositionEntry::kNone);
            EXPECT_NE(e.end, nullptr);
        }
    }
}

}  // namespace
