// The game form against the loopback server over real TCP, reached by the
// bundled scripts: the world service's requests and answers, the login
// server's texts and orders in the game, and the resume of a game connection
// that broke (accepted with the gateway's token, or refused).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FormBase.h"
#include "FormManager.h"
#include "GatewayClient.h"
#include "IFormManager.h"
#include "LoginServer.h"
#include "host/app/Road.h"
#include "morvek/Lua.h"
#include "support/RoadFixture.h"

#ifndef CTRL_SCRIPTS_DIR
#error "CTRL_SCRIPTS_DIR names the bundled scripts folder"
#endif

namespace {

using Texts = std::vector<std::string>;

// Each test begins inside the game: SetUp logs in through the bundled scripts and returns once the
// world is shown. A test then acts from one of two sides, with a Lua chunk or with an order sent
// by server_, and calls frames() to turn network, scripts and forms until the awaited text stands
// in lines_. Nothing here clears lines_, so a test that awaits an event for the second time notes
// lines_.size() first and searches from there.
class GameFormEndToEndTest : public e2e::RoadFixture {
protected:
    void SetUp() override {
        RoadFixture::SetUp();
        startRoad();
        // A fatal assertion leaves only the function it stands in, so a failed start has to be
        // caught here before server_ and road_ are used.
        if (HasFatalFailure()) return;
        loopback::AccountOptions account;
        account.hashIterations = 50;
        loopback::ActorInfo actor;
        actor.name = "Elder";
        actor.level = 7;
        account.actors.push_back(actor);
        ASSERT_TRUE(server_.addAccount("demo", password_, account));

        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        road_->openHostFunctions();
        ASSERT_TRUE(road_->runScripts(CTRL_SCRIPTS_DIR)) << (lines_.empty() ? "" : lines_.back());
        // The world script stays in the game for these tests.
        lua("World.stayMs = 1000000000");
        manager_->switchToLoginForm();
        road::Road::Limits limits;
        limits.sleepUs = 2000;
        ASSERT_EQ(road_->run(manager_, limits), road::Road::Result::InGame);
        // Reaching InGame is not enough: the tests rely on the world script having run, and this
        // event shows that it has.
        ASSERT_TRUE(frames([this] { return has("event OnUpdateSafeAreaName"); })) << "the world is shown";
    }

    void TearDown() override {
        // SetUp may have stopped before the manager existed, so the form is closed and the manager
        // released only if there is one.
        if (gFormManager) {
            manager_->closeCurrentForm();
            world().leaveGame();  // the host ends the game it closed the form of
            manager_->release();
        }
        road_.reset();
        RoadFixture::TearDown();
    }

    void lua(const std::string& chunk) {
        lua_State* L = host().luaState();
        // On failure Lua leaves its message on top of the stack, which is what gets printed. The
        // assertion ends this helper only; the calling test runs on.
        ASSERT_EQ(luaL_dostring(L, chunk.c_str()), 0) << lua_tostring(L, -1);
    }

    // Host frames until done, at most 10 s of the host's clock.
    bool frames(const std::function<bool()>& done) {
        road::Road::Limits limits;
        limits.sleepUs = 2000;
        limits.maxClockMs = 10000;
        // The limit counts the host's clock, not real time: with a frameMs of 20, say, 10000 ms
        // would be 500 rounds. The short real sleep in each round gives the server time to answer.
        // A condition that already holds costs no frame.
        for (uint32_t clock = 0; clock < limits.maxClockMs; clock += limits.frameMs) {
            if (done()) return true;
            host().advance(limits.frameMs);
            host().pollNetwork();
            lua("OnHostFrame()");  // the scripts' own frame
            manager_->update();
            manager_->render(host().getRenderSystem());
            ::usleep(limits.sleepUs);
        }
        // The loop tests before each frame, so the outcome of the last frame is tested here.
        return done();
    }

    bool has(const std::string& text, size_t from = 0) const {
        for (size_t i = from; i < lines_.size(); ++i)
            if (lines_[i].find(text) != std::string::npos) return true;
        return false;
    }

    uint32_t currentId() const {
        FormBase* form = gFormManager ? gFormManager->getCurrentForm() : nullptr;
        // With no manager or no form the result is a value that equals none of the form ids the
        // tests compare with.
        return form ? form->getFormId() : 0xFFFFFFFFu;
    }
};

TEST_F(GameFormEndToEndTest, TheWorldServiceAnswersBothRequests) {
    // The world script asked to lift the anti-addiction limit with its sample ID number.
    ASSERT_TRUE(frames([this] { return has("event OnAntiAddictRet"); }));
    EXPECT_TRUE(has("event OnAntiAddictRet: Anti-addiction limit removed."));
    const auto anti = server_.waitForRequest(33, 4, 1000);
    ASSERT_TRUE(anti.has_value());
    EXPECT_EQ(anti->body.size(), 64u);

    server_.addNpcActiveCard("CARD-7");
    lua("DoNPCActiveCard('CARD-7')");
    ASSERT_TRUE(frames([this] { return has("event OnNPCActiveCardRet"); }));
    EXPECT_TRUE(has("event OnNPCActiveCardRet: NPC activation card accepted."));
    // The first answer's line is still in lines_; without the mark the wait would end at once on
    // it.
    const size_t mark = lines_.size();
    lua("DoNPCActiveCard('CARD-7')");  // used once already
    ASSERT_TRUE(frames([&] { return has("event OnNPCActiveCardRet", mark); }));
    EXPECT_TRUE(has("event OnNPCActiveCardRet: NPC activation card not accepted.", mark));
    for (const std::string& t : traceTexts()) EXPECT_EQ(t.find("11010519491231002X"), std::string::npos) << t;
}

TEST_F(GameFormEndToEndTest, TheServersOrdersInTheGame) {
    ASSERT_TRUE(server_.sendSwitchState(3));
    ASSERT_TRUE(server_.sendSwitchState(0));
    ASSERT_TRUE(frames([this] { return has("event OnGameError"); }));
    EXPECT_TRUE(has("event OnGameError: 服务器断开连接!"));
    EXPECT_EQ(currentId(), FormManager::kGameForm) << "the scripts decide what follows";

    ASSERT_TRUE(server_.sendSwitchState(1));
    ASSERT_TRUE(frames([this] { return currentId() == FormManager::kSelectActorForm; }));
    EXPECT_TRUE(has("event OnGameLeave"));
}

TEST_F(GameFormEndToEndTest, ABrokenGameConnectionResumesWithTheGatewaysToken) {
    ASSERT_TRUE(server_.sendResumeToken(0x1234));
    // The token must have arrived before the connection is reset, or there would be nothing to
    // resume with.
    ASSERT_TRUE(frames([] { return gResumeToken == 0x1234; }));
    ASSERT_TRUE(server_.resetConnection());
    ASSERT_TRUE(frames([this] { return has("event OnReconnectSuccess"); }));
    EXPECT_TRUE(has("event OnReconnecting"));
    EXPECT_FALSE(has("event OnGameError"));
    EXPECT_EQ(currentId(), FormManager::kGameForm);
    EXPECT_EQ(gResumeToken, 0u) << "the NAT report took the token";
    // The last argument skips one match: the login connection sent the first such report. The
    // field holds decimal text, so 0x1234 is compared as "4660".
    const auto nat = server_.waitForRequest(5, 15, 1000, 1);  // the new connection's
    ASSERT_TRUE(nat.has_value());
    EXPECT_EQ(nat->field("resumeToken"), std::to_string(0x1234));

    // The resumed connection carries the game on.
    const size_t mark = lines_.size();
    lua("RemoveAntiAddict('Elder', '11010519491231002X')");
    ASSERT_TRUE(frames([&] { return has("event OnAntiAddictRet", mark); }));
    EXPECT_TRUE(has("event OnAntiAddictRet: Anti-addiction limit removed.", mark));
}

TEST_F(GameFormEndToEndTest, ARefusedResumeEndsInAGameError) {
    // Set before the reset, so that the refusal is in place when the client reconnects.
    server_.setResumeAnswer(loopback::ResumeAnswer::Refuse);
    ASSERT_TRUE(server_.sendResumeToken(0x99));
    ASSERT_TRUE(frames([] { return gResumeToken == 0x99; }));
    ASSERT_TRUE(server_.resetConnection());
    ASSERT_TRUE(frames([this] { return has("event OnGameError"); }));
    EXPECT_TRUE(has("event OnReconnecting"));
    EXPECT_TRUE(has("event OnGameError: 服务器断开连接!"));
    EXPECT_FALSE(has("event OnReconnectSuccess"));
}

TEST_F(GameFormEndToEndTest, ABrokenConnectionWithoutATokenIsNotResumed) {
    ASSERT_TRUE(server_.resetConnection());
    ASSERT_TRUE(frames([this] { return has("event OnGameError"); }));
    // This text differs from the one after a refused resume, which tells the two endings apart.
    EXPECT_TRUE(has("event OnGameError: 与服务器断开连接!"));
    EXPECT_FALSE(has("event OnReconnecting"));
}

}  // namespace
