// The road of one login, as the headless client walks it: the bundled GUI
// scripts log in against the loopback login server over real TCP, create an
// actor when the account has none, enter the game through the queue and the
// map loading, and the game form becomes current; the world script shows the
// hero, its map and what stands around it, and the minimap's icons and named
// area, then goes back to actor selection. Then the library is released with
// nothing leaked and nothing left registered.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FormBase.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "LoginServer.h"
#include "ProcessState.h"
#include "host/app/Road.h"
#include "host/sim/EntityClient.h"
#include "host/sim/MapView.h"
#include "host/sim/SoundEngine.h"
#include "support/RoadFixture.h"

#ifndef CTRL_SCRIPTS_DIR
#error "CTRL_SCRIPTS_DIR names the bundled scripts folder"
#endif

namespace {

using Texts = std::vector<std::string>;

// The index of the first line containing text at or after from, or npos.
size_t find(const Texts& lines, const std::string& text, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return i;
    return std::string::npos;
}

// The world script's sample ID number: a secret that no line may show.
constexpr const char* kSampleIdNumber = "11010519491231002X";

class RoadEndToEndTest : public e2e::RoadFixture {
protected:
    void SetUp() override {
        RoadFixture::SetUp();
        startRoad();
        if (HasFatalFailure()) return;
    }

    void TearDown() override {
        if (gFormManager) manager_->release();
        road_.reset();
        RoadFixture::TearDown();
    }

    void addDemo(uint32_t queue, const std::vector<std::string>& actors) {
        loopback::AccountOptions account;
        account.hashIterations = 50;
        account.queueSteps = queue;
        for (const std::string& name : actors) {
            loopback::ActorInfo actor;
            actor.name = name;
            actor.level = 7;
            account.actors.push_back(actor);
        }
        ASSERT_TRUE(server_.addAccount("demo", password_, account));
    }

    // Start-up, the scripts, the login form, then frames up to the game form.
    road::Road::Result walk() {
        manager_ = CreateFormManager();
        EXPECT_NE(manager_, nullptr);
        if (!manager_) return road::Road::Result::FrameLimit;
        road_->openHostFunctions();
        EXPECT_TRUE(road_->runScripts(CTRL_SCRIPTS_DIR)) << (lines_.empty() ? "" : lines_.back());
        manager_->switchToLoginForm();
        road::Road::Limits limits;
        limits.sleepUs = 2000;
        return road_->run(manager_, limits);
    }

    uint32_t currentId() const {
        FormBase* form = gFormManager ? gFormManager->getCurrentForm() : nullptr;
        return form ? form->getFormId() : 0xFFFFFFFFu;
    }

    Texts scriptCallNames(const std::string& prefix) {
        Texts out;
        for (const standin::ScriptCall& c : host().scriptCalls())
            if (c.name.rfind(prefix, 0) == 0) out.push_back(c.name);
        return out;
    }

    void expectNoPassword() const {
        for (const std::string& t : traceTexts()) EXPECT_EQ(t.find(password_), std::string::npos) << t;
        for (const std::string& l : lines_) EXPECT_EQ(l.find(password_), std::string::npos) << l;
    }
};

TEST_F(RoadEndToEndTest, FromUserLoginThroughCreationAndQueueToTheGameForm) {
    addDemo(2, {});
    const int64_t blocksBefore = standin::allocCounters().blocksLive;
    ASSERT_EQ(walk(), road::Road::Result::InGame);
    EXPECT_EQ(currentId(), FormManager::kGameForm);

    // The screens in the order the scripts saw them enter.
    size_t at = 0;
    for (const char* step : {"== login form",
                             "script: UserLogin(\"demo\", <password>)",
                             "event OnLoginOk",
                             "== actor selection",
                             "event OnActorListChanged: no actors",
                             "script: OpenCreateActorForm()",
                             "== actor creation",
                             "script call CreateActorForm_ZhanShi_Info",
                             "script: CreateActor(\"Wanderer\", 1, 1)",
                             "== actor selection",
                             "event OnActorListChanged: 1 actor(s): 0: Wanderer (level 1",
                             "script: EnterGame(0)",
                             "== progress form",
                             "event OnLoadingStart",
                             "event onEventLoginQueueUpdate: queue 2, position 2",
                             "event onEventLoginQueueUpdate: queue 2, position 1",
                             "script call ProgressLoginBar_Show",
                             "script call ProgressLoginBar_ExchangMapShow",
                             "map  [##############################] 100%",
                             "event OnLoadingEnd",
                             "script call ProgressLoginBar_LoadUIWnd",
                             "script call ProgressLoginBar_SetAlpha"}) {
        const size_t next = find(lines_, step, at);
        ASSERT_NE(next, std::string::npos) << "missing after line " << at << ": " << step;
        at = next + 1;
    }

    // The map message's script calls, in order, with the loading progress.
    EXPECT_EQ(scriptCallNames("ProgressLoginBar_"),
              (Texts{"ProgressLoginBar_Show", "ProgressLoginBar_ExchangMapShow", "ProgressLoginBar_SetBar",
                     "ProgressLoginBar_SetBar", "ProgressLoginBar_SetBar", "ProgressLoginBar_SetBar",
                     "ProgressLoginBar_LoadUIWnd", "ProgressLoginBar_SetAlpha"}));
    std::vector<uint64_t> done;
    for (const standin::ScriptCall& c : host().scriptCalls()) {
        if (c.name != "ProgressLoginBar_SetBar") continue;
        ASSERT_EQ(c.values.size(), 2u);
        EXPECT_EQ(c.values[1].number, 100u);
        done.push_back(c.values[0].number);
    }
    EXPECT_EQ(done, (std::vector<uint64_t>{25, 50, 75, 100}));

    // The bundled map table names the scene; the host took the entry values and the sound.
    ASSERT_EQ(host().mapView().loads().size(), 1u);
    EXPECT_EQ(host().mapView().loads()[0].mapFile, "Maps\\luoxia01.mp");
    EXPECT_EQ(host().mapView().loads()[0].secondFile, "Maps\\luoxia01.ter");
    EXPECT_TRUE(host().mapView().loads()[0].withCallback);
    EXPECT_EQ(host().entityClient().mapEntryCalls(), (Texts{"entry value 0", "map id 1", "entry word 0"}));
    EXPECT_EQ(host().soundEngine().mapLoadedCalls(), (std::vector<std::pair<uint32_t, uint32_t>>{{1009u, 0u}}));

    // The progress marker and the last user, in the client folder.
    const std::string config = readFile("config.ini");
    EXPECT_NE(config.find("LatestState=5"), std::string::npos) << config;
    EXPECT_EQ(readFile("UserData\\lastUser.dat"), std::string("\x08") + "Wanderer");

    // What the server was asked.
    const auto login = server_.waitForRequest(12, 25, 1000);
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(login->outcome, "accepted");
    EXPECT_EQ(login->field("account"), "demo");
    const auto created = server_.waitForRequest(12, 28, 1000);
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->field("name"), "Wanderer");
    const auto entered = server_.waitForRequest(12, 30, 1000);
    ASSERT_TRUE(entered.has_value());
    EXPECT_EQ(entered->outcome, "accepted");
    EXPECT_EQ(entered->field("name"), "Wanderer");
    ASSERT_TRUE(server_.account("demo").has_value());
    EXPECT_EQ(server_.account("demo")->actors.size(), 1u);
    expectNoPassword();

    // Release, then what lives until unload: nothing of the module's memory stays.
    manager_->release();
    resetProcessState();
    EXPECT_EQ(standin::allocCounters().blocksLive, blocksBefore);
}

TEST_F(RoadEndToEndTest, AnAccountWithAnActorGoesStraightToTheGame) {
    addDemo(0, {"Elder"});
    const int64_t blocksBefore = standin::allocCounters().blocksLive;
    ASSERT_EQ(walk(), road::Road::Result::InGame);
    EXPECT_EQ(find(lines_, "== actor creation"), std::string::npos);
    EXPECT_EQ(find(lines_, "onEventLoginQueueUpdate"), std::string::npos);
    const size_t list = find(lines_, "event OnActorListChanged: 1 actor(s): 0: Elder (level 7");
    ASSERT_NE(list, std::string::npos);
    EXPECT_NE(find(lines_, "script: EnterGame(0)", list), std::string::npos);
    EXPECT_NE(find(lines_, "event OnLoadingEnd", list), std::string::npos);
    EXPECT_EQ(scriptCallNames("ProgressLoginBar_").size(), 8u);
    EXPECT_NE(readFile("config.ini").find("LatestState=5"), std::string::npos);
    expectNoPassword();
    manager_->release();
    resetProcessState();
    EXPECT_EQ(standin::allocCounters().blocksLive, blocksBefore);
}

TEST_F(RoadEndToEndTest, TheWorldScriptShowsTheWorldAndLeavesIt) {
    addDemo(0, {"Elder"});
    ASSERT_EQ(walk(), road::Road::Result::InGame);
    road::Road::Limits limits;
    limits.sleepUs = 2000;
    const uint32_t enteredAt = standin::tickMs();
    standin::clearRecords();
    ASSERT_EQ(road_->play(manager_, limits), road::Road::Result::Left);
    EXPECT_GE(standin::tickMs() - enteredAt, 4000u) << "a few seconds of the host's clock in the world";
    EXPECT_EQ(currentId(), FormManager::kSelectActorForm);

    size_t at = 0;
    for (const char* step :
         {"== game form",
          "event OnGameEnter",
          "hero: Hero on map 1 落霞镇 (zone 1) at tile (20, 24)",
          "hero on the screen at (512, 288)",
          "free tile beside the hero: (21, 24)",
          "NPC of record 5001: 铁匠 (npc) at (24, 28)",
          "map 1 is the same map as 1: true; as 2: false",
          "6 entities within 12 tiles:",
          "  near: 木箱 (box) at (22, 26)",
          "  near: 路人甲 (person) at (18, 22)",
          "  near: 石像 (npc) at (20, 20)",
          "  near: 铁匠 (npc) at (24, 28)",
          "  near: 守城卫兵 (npc) at (29, 24)",
          "  near: 杂货商 (npc) at (16, 14)",
          "script: SetMinimapOpenState(true)",
          "event OnMapNameUpdate: 落霞镇(5,6) tile (20, 24)",
          "event OnUpdateMinimapObject: icon 0_mn_obj at 0.461, 0.510 for 守城卫兵 (npc) at (29, 24)",
          "script: RemoveAntiAddict(\"Hero\", <ID number>)",
          "event OnAntiAddictRet: Anti-addiction limit removed.",
          "event OnUpdateSafeAreaName: 落霞镇",
          "script: ToSelectActor()",
          "event OnGameLeave",
          "== actor selection"}) {
        const size_t next = find(lines_, step, at);
        ASSERT_NE(next, std::string::npos) << "missing after line " << at << ": " << step;
        at = next + 1;
    }
    // Every entity in the minimap's range got one icon, the hero's included.
    size_t icons = 0;
    for (const std::string& l : lines_) icons += l.rfind("event OnUpdateMinimapObject", 0) == 0;
    EXPECT_EQ(icons, 8u);
    EXPECT_NE(find(lines_, "icon 7_mn_obj at 0.320, 0.510 for Hero (hero) at (20, 24)"), std::string::npos);

    // The game form's frames ran their samples all the while.
    size_t frames = 0;
    for (const std::string& s : standin::profilerSamples()) frames += s == "begin:GameForm::update other";
    EXPECT_GT(frames, 200u);

    // What the server was asked: the way back to actor selection.
    const auto back = server_.waitForRequest(12, 31, 1000);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->body, (std::vector<uint8_t>{1, 0, 0, 0}));
    expectNoPassword();
    for (const std::string& l : lines_) EXPECT_EQ(l.find(kSampleIdNumber), std::string::npos) << l;

    // As the headless host ends: the current form closes, then the release.
    manager_->closeCurrentForm();
    manager_->release();
    EXPECT_TRUE(host().leftoverRegistrations().empty());
}

TEST_F(RoadEndToEndTest, AWrongPasswordStaysAtTheLoginFormUntilTheClockLimit) {
    loopback::AccountOptions account;
    account.hashIterations = 50;
    ASSERT_TRUE(server_.addAccount("demo", password_ + "-other", account));
    manager_ = CreateFormManager();
    ASSERT_NE(manager_, nullptr);
    road_->openHostFunctions();
    ASSERT_TRUE(road_->runScripts(CTRL_SCRIPTS_DIR));
    manager_->switchToLoginForm();
    road::Road::Limits limits;
    limits.sleepUs = 2000;
    limits.maxClockMs = 3000;
    EXPECT_EQ(road_->run(manager_, limits), road::Road::Result::ClockLimit);
    EXPECT_EQ(currentId(), FormManager::kLoginForm);
    const auto login = server_.waitForRequest(12, 25, 1000);
    ASSERT_TRUE(login.has_value());
    EXPECT_NE(login->outcome, "accepted");
    EXPECT_EQ(find(lines_, "event OnLoginOk"), std::string::npos);
    expectNoPassword();
}

}  // namespace
