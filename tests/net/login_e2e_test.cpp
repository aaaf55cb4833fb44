// A login from the script entry to actor selection against the loopback login
// server, over a real TCP connection on loopback.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

namespace {

class LoginEndToEndTest : public e2e::LoopbackFixture {
protected:
    // The machine id is set before the host starts, and PlainLoginReachesActorSelection reads it
    // back from the login request. The wrappers are needed because a fatal failure inside a helper
    // returns only from that helper.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(makeClientDir("ctrl-e2e"));
        standin::setMachineId("E2E-MACHINE");
        ASSERT_NO_FATAL_FAILURE(startHost());

        loopback::AccountOptions account;
        // Keeps hashing cheap. AccountStore::add raises a count of 50 to its floor of 1000, so
        // this asks for the lowest cost there is.
        account.hashIterations = 50;
        ASSERT_TRUE(server_.addAccount("alice", "Op3n-Sesame", account));
    }

    // Enters through the script function, as the login form does not submit by itself here. It
    // only starts the login; callers write the server list beforehand and then run the host until
    // the next form appears.
    void startAndLogin() {
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        manager_->switchToLoginForm();
        lua_State* L = host_->luaState();
        // On a script error the message is on top of the Lua stack, which is what the failure
        // output prints.
        ASSERT_EQ(luaL_dostring(L, "loginCalled = UserLogin('alice', 'Op3n-Sesame')"), 0) << lua_tostring(L, -1);
        lua_getglobal(L, "loginCalled");
        EXPECT_TRUE(lua_toboolean(L, -1));
        lua_pop(L, 1);
    }
};

TEST_F(LoginEndToEndTest, PlainLoginReachesActorSelection) {
    server_.setMode(0);
    // Hosts and ports are two comma-terminated lists matched by position, here with one entry
    // each.
    writeConfig("127.0.0.1,", std::to_string(server_.port()) + ",");
    startAndLogin();
    ASSERT_TRUE(runUntilForm(FormManager::kSelectActorForm));
    const auto request = server_.waitForRequest(12, 25, 1000);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->outcome, "accepted");
    EXPECT_EQ(request->field("account"), "alice");
    EXPECT_EQ(request->field("mode"), "0");
    EXPECT_EQ(request->field("version"), "1");
    EXPECT_EQ(request->field("machine"), "E2E-MACHINE");
    // The login body has a fixed size: 4 for the version, 32 for the account, 32 for the password,
    // 24 for the machine and 4 for the partner.
    EXPECT_EQ(request->body.size(), 96u);
    // The password must not end up in the client's trace, even when it travels unciphered.
    EXPECT_FALSE(traceHas("Op3n-Sesame"));
}

TEST_F(LoginEndToEndTest, CipheredLoginReachesActorSelection) {
    server_.setMode(2);
    writeConfig("127.0.0.1,", std::to_string(server_.port()) + ",");
    startAndLogin();
    ASSERT_TRUE(runUntilForm(FormManager::kSelectActorForm));
    const auto request = server_.waitForRequest(12, 25, 1000);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->outcome, "accepted");
    EXPECT_EQ(request->field("account"), "alice");
    EXPECT_EQ(request->field("mode"), "2");
    EXPECT_FALSE(traceHas("Op3n-Sesame"));
}

TEST_F(LoginEndToEndTest, ARefusingServerIsSkippedForTheOther) {
    loopback::LoginServer refusing;
    ASSERT_TRUE(refusing.running());
    // The server keeps its port but connects to it are refused, so the client sees a TCP error and
    // not a server that hangs up. That is why no accepted connection is counted below.
    refusing.setRefuse(true);
    server_.setMode(2);
    writeConfig("127.0.0.1,127.0.0.1,", std::to_string(refusing.port()) + "," + std::to_string(server_.port()) + ",");
    startAndLogin();
    ASSERT_TRUE(runUntilForm(FormManager::kSelectActorForm));
    ASSERT_TRUE(server_.waitForRequest(12, 25, 1000).has_value());
    EXPECT_EQ(refusing.acceptedConnections(), 0u);
    // Whichever server came first, a refused connect was followed by the other.
    const bool refusedFirst = traceHas("LoginForm::IConnectionEventHandler::OnError, error code: ");
    if (refusedFirst) {
        EXPECT_EQ(standin::programRuns().size(), 1u) << "the updater of the failed connect";
    }
}

TEST_F(LoginEndToEndTest, AWrongPasswordShowsTheServersTextAndStaysAtLogin) {
    server_.setMode(2);
    writeConfig("127.0.0.1,", std::to_string(server_.port()) + ",");
    manager_ = CreateFormManager();
    ASSERT_NE(manager_, nullptr);
    manager_->switchToLoginForm();
    lua_State* L = host_->luaState();
    ASSERT_EQ(luaL_dostring(L, "UserLogin('alice', 'not-it')"), 0) << lua_tostring(L, -1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls the connection by hand, since no new form will appear to wait for. The loop ends as
    // soon as the server's text is traced, or after five seconds.
    while (std::chrono::steady_clock::now() < deadline && !traceHas("Wrong account or password.")) {
        host_->tcp.poll();
        ::usleep(2000);
    }
    EXPECT_TRUE(traceHas("LoginForm::onMessage,return has no error!Wrong account or password."));
    ASSERT_NE(gFormManager->getCurrentForm(), nullptr);
    // Form id 0 is the login form, so the refusal has not moved the client on.
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 0u);
    EXPECT_FALSE(traceHas("not-it"));
}

}  // namespace
