// Actor selection against the loopback login server over a real TCP
// connection: the list the server keeps, deletion with the ciphered password
// (the server deciphers it with the record bytes it sent) and entering the game.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Actor.h"
#include "FormBase.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "LoginServer.h"
#include "ProcessState.h"
#include "host/morvek/StandIn.h"
#include "host/qengui/StandInGui.h"
#include "host/sim/StandInHost.h"
#include "host/sim/TcpConnection.h"
#include "morvek/Lua.h"
#include "support/LoopbackFixture.h"
#include "support/LuaTexts.h"

namespace {

constexpr const char* kPassword = "Op3n-Sesame";

// Each test adds its account first, since the login in loginToSelection needs it, then drives the
// client with Lua chunks and waits with runUntil. Script handlers append what they receive to the
// Lua table seen, so its length tells how many events have arrived and its last entry is the
// newest.
class SelectActorEndToEndTest : public e2e::LoopbackFixture {
protected:
    void SetUp() override {
        // A fatal assertion inside a helper returns only from that helper; the wrapper makes SetUp
        // stop too instead of going on without a folder.
        ASSERT_NO_FATAL_FAILURE(makeClientDir("ctrl-sel"));
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(dir_) / "UserData", ec);
        ASSERT_NO_FATAL_FAILURE(startHost());
        server_.setMode(2);
        // The port comes from the running server, so the config can be written only now, before a
        // test logs in.
        writeConfig("127.0.0.1,", std::to_string(server_.port()) + ",");
    }

    void addAccount(const std::vector<std::string>& actors) {
        loopback::AccountOptions account;
        // Few iterations keep the server's password check quick.
        account.hashIterations = 50;
        for (const std::string& name : actors) {
            loopback::ActorInfo actor;
            actor.name = name;
            actor.level = 12;
            account.actors.push_back(actor);
        }
        ASSERT_TRUE(server_.addAccount("alice", kPassword, account));
    }

    // Logs in and waits for actor selection and its first list.
    void loginToSelection() {
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        L = host_->luaState();
        // An account with Alpha and Beta gives "list Alpha Beta", an empty one just "list". The
        // handlers are subscribed before the login starts, so the first list cannot be missed.
        run("seen = {}\n"
            "function OnList(a)\n"
            "  local l = tolua.cast(a, 'ActorInfoEventArgs')\n"
            "  local t = 'list'\n"
            "  for i = 0, l:getActorNum() - 1 do t = t .. ' ' .. l:getActorName(i) end\n"
            "  seen[#seen + 1] = t\n"
            "end\n"
            "function OnDeleteError(a) seen[#seen + 1] = 'refused ' .. tolua.cast(a, 'InfoEventArgs').text end\n"
            "SubscriberScriptEvent('OnActorListChanged', 'OnList')\n"
            "SubscriberScriptEvent('OnDeleteActorError', 'OnDeleteError')\n");
        manager_->switchToLoginForm();
        run(std::string("UserLogin('alice', '") + kPassword + "')");
        // Both conditions matter: the form being current does not by itself show that the list
        // event has reached the script.
        ASSERT_TRUE(runUntil([&] { return currentId() == FormManager::kSelectActorForm && !seen().empty(); }));
    }

    void run(const std::string& code) { luatest::runChunk(L, code); }

    std::vector<std::string> seen() { return luatest::textList(L, "seen"); }

    // Null until loginToSelection takes it from the host; run and seen need it set.
    lua_State* L = nullptr;
};

class SelectActorListTest : public SelectActorEndToEndTest,
                            public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(SelectActorListTest, TheServersListReachesScripts) {
    std::string expected = "list";
    for (const std::string& a : GetParam()) expected += " " + a;
    addAccount(GetParam());
    loginToSelection();
    EXPECT_EQ(seen().back(), expected);
    EXPECT_EQ(gFormManager->getActorList()->getActorNum(), GetParam().size());
}

// The empty account also shows that the list event fires with no actors, because loginToSelection
// waits for an entry.
INSTANTIATE_TEST_SUITE_P(Counts, SelectActorListTest,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"Alpha"},
                                           std::vector<std::string>{"Alpha", "Beta", "Gamma"}));

TEST_F(SelectActorEndToEndTest, DeleteWithWrongThenRightPassword) {
    addAccount({"Alpha", "Beta"});
    loginToSelection();
    // Indexes count from zero, so 1 is Beta. The login left one entry in seen; the refusal makes
    // it two and the later deletion three.
    run("DeleteActor(1, 'not-the-password')");
    ASSERT_TRUE(runUntil([&] { return seen().size() >= 2; }));
    EXPECT_EQ(seen().back(), "refused Wrong password.");
    auto refused = server_.waitForRequest(12, 29, 1000);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->outcome, "refused: password");
    EXPECT_EQ(refused->field("name"), "Beta");

    // The refused attempt removed nothing, so index 1 still means Beta.
    run(std::string("DeleteActor(1, '") + kPassword + "')");
    ASSERT_TRUE(runUntil([&] { return seen().size() >= 3; }));
    EXPECT_EQ(seen().back(), "list Alpha");
    ASSERT_TRUE(server_.account("alice").has_value());
    EXPECT_EQ(server_.account("alice")->actors.size(), 1u);
    EXPECT_FALSE(traceHas(kPassword));
    EXPECT_FALSE(traceHas("not-the-password"));
}

TEST_F(SelectActorEndToEndTest, EnterGameGoesThroughProgressAndSavesLastUser) {
    addAccount({"Alpha", "Beta"});
    loginToSelection();
    run("OnSelectActor(1) EnterGame(1)");
    // The server follows state 3 with the map at once: the progress form may
    // already have handed over to the game form.
    ASSERT_TRUE(
        runUntil([&] { return currentId() == FormManager::kProgressForm || currentId() == FormManager::kGameForm; }));
    // The trace proves the progress form was entered even if it is no longer current.
    EXPECT_TRUE(traceHas("ProgressForm::onEnter"));
    auto request = server_.waitForRequest(12, 30, 1000);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->outcome, "accepted");
    EXPECT_EQ(request->field("name"), "Beta");
    // The actor list is gone once selection is left, so a pointer to it must not be kept across
    // EnterGame.
    EXPECT_EQ(gFormManager->getActorList(), nullptr);
    std::ifstream in(std::filesystem::path(dir_) / "UserData" / "lastUser.dat", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The file holds a length byte, 4 for Beta, then the name. The literals stay apart because
    // "\x04Beta" would read B and e as further hex digits.
    EXPECT_EQ(bytes.str(), std::string("\x04") + "Beta");
}

}  // namespace
