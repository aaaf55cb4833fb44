// The login form driven as the host drives it: its events, the server choice
// with failover, the handshake and the exact login request in both modes, the
// login state's orders, the partner plug-in, the scene, and what it leaves
// behind.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "support/HostFixture.h"

#include "DefaultConnectionHandler.h"
#include "EventArgs.h"
#include "EventSet.h"
#include "FormManager.h"
#include "GatewayClient.h"
#include "IFormManager.h"
#include "LoginForm.h"
#include "LoginServerProtocol.h"
#include "ScriptApi.h"
#include "host/lumetra/StandInRender.h"
#include "host/morvek/StandInModule.h"
#include "morvek/Application.h"
#include "morvek/IniFile.h"
#include "morvek/Lua.h"
#include "support/LoginFormFixture.h"
#include "support/LoginMessages.h"

namespace {
using loginfixture::Fired;
using loginfixture::Recorder;
using loginmsg::Bytes;
using loginmsg::referenceRc4;
using loginmsg::serverMessage;
using loginmsg::u32le;

// The 96-byte login body the server expects.
Bytes expectedLoginBody(uint32_t version, const std::string& account, const std::string& password,
                        const std::string& machine, uint32_t partner) {
    // The offsets are version 0, account 4, password 36, machine 68 and partner 92, with 4 + 32 +
    // 32 + 24 + 4 = 96. The body starts as zeros and each text is capped one byte short of its
    // field, so a closing zero always remains: a 31-letter account fills bytes 4 to 34 and byte 35
    // stays 0.
    Bytes body(96, 0);
    std::memcpy(&body[0], u32le(version).data(), 4);
    std::memcpy(&body[4], account.data(), std::min<size_t>(account.size(), 31));
    std::memcpy(&body[36], password.data(), std::min<size_t>(password.size(), 31));
    std::memcpy(&body[68], machine.data(), std::min<size_t>(machine.size(), 23));
    std::memcpy(&body[92], u32le(partner).data(), 4);
    return body;
}

// Starts each test inside the login form, with one server configured and the form's events
// recorded from its entry on.
class LoginFormTest : public loginfixture::LoginStepFormTest {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        standin::clearModuleLoads();
        standin::setMachineId("MACHINE-0042");
        setConfig("10.0.0.1,", "7001,");
        // A virtual call from SetUp, not from a constructor, so the override in PartnerLoginTest
        // is reached. The copy has to be in place before the form is entered, since the load is
        // tried on entry.
        if (withPlugin()) {
            // The error_code overload does not throw; a failed copy is reported by the assertion
            // below with the system's message.
            std::error_code ec;
            std::filesystem::copy_file(CTRL_TEST_LOGIN_PLUGIN, standin::mapPath("Login_Vellmar.so"),
                                       std::filesystem::copy_options::overwrite_existing, ec);
            ASSERT_FALSE(ec) << ec.message();
        }
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        // Subscribed before the switch, so the entry events become fired_[0] and fired_[1]. After
        // it they would be missed.
        subscribe({"OnLoginEnter", "OnLoginEnable", "OnLoginDisable", "OnOpenProgressInfo", "OnRefreshProgressInfo",
                   "OnLoginOk"});
        manager_->switchToLoginForm();
        form_ = static_cast<LoginForm*>(gFormManager->getCurrentForm());
        ASSERT_NE(form_, nullptr);
        // Confirms the static_cast above, which checks nothing itself: id 0 is the login form.
        ASSERT_EQ(form_->getFormId(), 0u);
    }
    // Decides in SetUp whether the plug-in is copied into the client folder.
    virtual bool withPlugin() const { return false; }

    // Rewrites the whole file. [Login] comes last, so moreLogin adds lines to that section. The
    // lists carry a comma after each entry, and the version 77 and partner 9 return in the
    // expected bodies.
    void setConfig(const std::string& ip, const std::string& port, const std::string& moreLogin = "") {
        writeFile("config.ini", "[Network]\nip=" + ip + "\nport=" + port +
                                    "\nEnableUDP=0\n\n[Login]\nversion=77\nPartnerID=9\n" + moreLogin);
    }

    // The body of the first login request sent.
    Bytes firstLoginBody() {
        // Drops the six header bytes. With no request, or one shorter than the header, the result
        // is empty, so a comparison fails cleanly instead of reading out of range.
        const std::vector<Bytes> sent = loginSends();
        if (sent.empty() || sent[0].size() < 6) return {};
        return Bytes(sent[0].begin() + 6, sent[0].end());
    }

    // Joins text and kind as "text/kind". In these tests kind 1 goes with a text shown while an
    // attempt goes on, and kind 0 with a final text or one from the server.
    std::vector<std::string> refreshTexts() const {
        std::vector<std::string> out;
        for (const Fired& f : fired_)
            if (f.name == "OnRefreshProgressInfo") out.push_back(f.text + "/" + std::to_string(f.kind));
        return out;
    }

    // Returns "address:port" in the order of the requests, which lets the failover tests see which
    // server was tried first.
    std::vector<std::string> connects() {
        std::vector<std::string> out;
        for (const standin::ConnectRequest& r : host().connectRequests())
            out.push_back(r.address + ":" + std::to_string(r.port));
        return out;
    }

    // The body is the mode, the key's length in one byte, then the key, so a key passed here can
    // have at most 255 bytes.
    void handshake(uint8_t mode, const Bytes& key) {
        Bytes body = {mode, static_cast<uint8_t>(key.size())};
        body.insert(body.end(), key.begin(), key.end());
        host().receive(serverMessage(loginproto::MSG_LOGINSERVER_HANDSHAKE, body));
    }

    // The state travels as four little-endian bytes; a shorter body is the malformed case tested
    // separately.
    void switchState(uint32_t state) {
        host().receive(serverMessage(loginproto::MSG_LOGINSERVER_SWITCH_STATE, u32le(state)));
    }

    LoginForm* form_ = nullptr;
};

TEST_F(LoginFormTest, EnteringFiresItsEventsAndHostEvent800) {
    // Guards the two index reads below.
    ASSERT_GE(fired_.size(), 2u);
    EXPECT_EQ(fired_[0].name, "OnLoginEnter");
    EXPECT_EQ(fired_[1].name, "OnLoginEnable");
    // Other host events may have fired during setup, so the whole list is searched instead of one
    // position.
    bool fired800 = false;
    for (const standin::FiredEvent& e : host().firedEvents())
        if (e.eventId == 800 && e.sourceType == 8 && e.sourceId == 0 && e.data.empty()) fired800 = true;
    EXPECT_TRUE(fired800);
    EXPECT_TRUE(hasTrace(16, "LoginForm::onEnter"));
    EXPECT_TRUE(hasTrace(8, "ERROR: Load Login_VellmarDLL failed!!")) << "no plug-in in the client folder";
}

TEST_F(LoginFormTest, PlainLoginSendsTheExact96BytesOnTheHandshake) {
    ASSERT_TRUE(UserLogin(std::string("alice"), std::string("s3cr3t-pw")));
    EXPECT_EQ(connects(), (std::vector<std::string>{"10.0.0.1:7001"}));
    EXPECT_EQ(host().netFilters().size(), 1u) << "a net filter before the connect";
    std::vector<std::string> names;
    for (const Fired& f : fired_) names.push_back(f.name);
    // fired_ still holds the entry events from SetUp, so just the last three names belong to the
    // login.
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"OnLoginDisable", "OnOpenProgressInfo", "OnRefreshProgressInfo"}));
    EXPECT_EQ(refreshTexts(), (std::vector<std::string>{"正在连接服务器，请稍候.../1"}));
    EXPECT_TRUE(loginSends().empty()) << "the request waits for the handshake";

    // The connection alone sends nothing, since the cipher mode is not known yet; the handshake
    // after it releases the waiting request.
    host().raiseConnected();
    handshake(0, {});
    const std::vector<Bytes> sent = loginSends();
    ASSERT_EQ(sent.size(), 1u);
    Bytes expected = {5, 3, 12, 0, 25, 0};
    const Bytes body = expectedLoginBody(77, "alice", "s3cr3t-pw", "MACHINE-0042", 9);
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(sent[0], expected);
    EXPECT_EQ(host().sentMessages().back().flags, 0u);
    EXPECT_EQ(refreshTexts().back(), "正在验证密码，请稍候.../1");
    EXPECT_FALSE(anyTraceHas("s3cr3t-pw"));
    // The server chose to go without the cipher: said, without the secret.
    ASSERT_TRUE(hasTrace(4, "WARNING: LoginForm::sendLoginRequest, the login server chose cipher mode 0"));
    // Sending ends the wait, which is why the second handshake below finds nothing to do.
    EXPECT_FALSE(form_->loginWaiting());

    // The account and password were cleared with the request: a second
    // handshake sends nothing and ends no attempt, for none is waiting.
    handshake(0, {});
    EXPECT_EQ(loginSends().size(), 1u);
    EXPECT_EQ(refreshTexts().back(), "正在验证密码，请稍候.../1");
}

TEST_F(LoginFormTest, Rc4LoginCiphersTheWholeBodyWithTheHandshakeKey) {
    // The key contains a zero byte on purpose: code that took it for a C string would stop after
    // four of its six bytes, and the comparison below would fail.
    const Bytes key = {'k', '3', 'y', '!', 0x00, 0xFF};
    ASSERT_TRUE(UserLogin(std::string("bob"), std::string("pa55word")));
    host().raiseConnected();
    handshake(2, key);
    const std::vector<Bytes> sent = loginSends();
    ASSERT_EQ(sent.size(), 1u);
    // Six header bytes plus the 96 of the body; the cipher adds no length.
    ASSERT_EQ(sent[0].size(), 102u);
    EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 6), (Bytes{5, 3, 12, 0, 25, 0}));
    const Bytes ciphered(sent[0].begin() + 6, sent[0].end());
    // RC4 combines the data with a key stream by XOR, so running it again with the same key gives
    // back the plain body.
    EXPECT_EQ(referenceRc4(key, ciphered), expectedLoginBody(77, "bob", "pa55word", "MACHINE-0042", 9));
    // Rules out that the body went out in the clear.
    EXPECT_NE(ciphered, expectedLoginBody(77, "bob", "pa55word", "MACHINE-0042", 9));
    EXPECT_FALSE(anyTraceHas("pa55word"));
    EXPECT_FALSE(hasTrace(4, "cipher mode 0")) << "a ciphered login warns of nothing";
}

// Each way a login request cannot be sent ends with a final text, not the
// waiting one, sends nothing and leaves the connection up. A handshake the
// client cannot answer keeps the account and password for the new handshake a
// gateway redirect may bring; the other stops drop them.
TEST_F(LoginFormTest, ALoginThatCannotBeSentEndsWithTheFinalText) {
    // One way in which a login cannot be sent, with the handshake that meets it and what must
    // remain afterwards.
    struct Case {
        const char* name;
        std::string account;
        std::string password;
        uint8_t mode;
        Bytes key;
        std::string moreLogin;  // further [Login] lines of "config.ini"
        bool reported;          // the assertion report names the mode
        bool kept;              // the account and password wait on
    };
    // The first two and the last fail for a reason a new handshake cannot mend, so nothing is
    // kept. The three in the middle fail because of the handshake itself: an unknown mode, or the
    // cipher mode without a key. These are reported and keep the account and password.
    const std::vector<Case> cases = {
        {"an empty password", "dave", "", 0, {}, "", false, false},
        {"an empty account", "", "pw", 2, {1, 2}, "", false, false},
        {"mode 1", "carol", "pw", 1, {1, 2, 3}, "", true, true},
        {"mode 3", "carol", "pw", 3, {}, "", true, true},
        {"mode 2 with an empty key", "carol", "pw", 2, {}, "", true, true},
        {"mode 0 refused by the client's setting", "carol", "pw", 0, {}, "RefusePlainLogin=1\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that RefusePlainLogin applies just where the case asks
        // for it.
        setConfig("10.0.0.1,", "7001,", c.moreLogin);
        clearAll();
        standin::clearAsserts();
        ASSERT_TRUE(UserLogin(c.account, c.password));
        host().raiseConnected();
        handshake(c.mode, c.key);
        EXPECT_TRUE(loginSends().empty());
        const std::vector<std::string> texts = refreshTexts();
        // The next check reads the text before the last one, so two must exist.
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[texts.size() - 2], "正在验证密码，请稍候.../1");
        EXPECT_EQ(texts.back(), "参数错误/0") << "a final text, not the waiting one";
        // An assertion record must exist exactly when the handshake was at fault.
        EXPECT_EQ(standin::assertRecords().empty(), !c.reported);
        EXPECT_EQ(host().disconnectCount(), 0u) << "the connection stays as it is";
        EXPECT_EQ(form_->loginWaiting(), c.kept);
        EXPECT_EQ(form_->holdsCredentials(), c.kept);
        EXPECT_FALSE(hasTrace(4, "cipher mode 0")) << "nothing went in the clear";
        // A usable handshake now, as a redirect's new server would send it.
        handshake(2, {5, 6, 7});
        const std::vector<Bytes> sent = loginSends();
        if (c.kept) {
            ASSERT_EQ(sent.size(), 1u);
            // Deciphered with the key of the second handshake: the kept account and password are
            // built into a new request for the new key.
            EXPECT_EQ(referenceRc4({5, 6, 7}, Bytes(sent[0].begin() + 6, sent[0].end())),
                      expectedLoginBody(77, c.account, c.password, "MACHINE-0042", 9));
        } else {
            EXPECT_TRUE(sent.empty()) << "nothing of the attempt was kept";
            EXPECT_EQ(refreshTexts().back(), "参数错误/0") << "a handshake after the attempt ended shows nothing";
        }
        // Ends the connection before the next case. On a live connection that has had its
        // handshake, a login is sent at once and would not wait for the one this case supplies.
        host().raiseDisconnected(0);
    }
    // The setting refuses only the clear: a ciphered login still goes.
    setConfig("10.0.0.1,", "7001,", "RefusePlainLogin=1\n");
    clearAll();
    ASSERT_TRUE(UserLogin(std::string("carol"), std::string("pw")));
    host().raiseConnected();
    handshake(2, {5, 6, 7});
    EXPECT_EQ(loginSends().size(), 1u);
}

// The password stays only while a request of it can still be sent.
TEST_F(LoginFormTest, ThePasswordIsDroppedOnceNoRequestCanFollow) {
    // The callback produces one way for the attempt to end; the checks after it are shared by all
    // cases.
    struct Case {
        const char* name;
        std::function<void()> end;
        const char* finalText;  // the last text shown, or ""
    };
    // SetUp configured a single server, so one connect error already exhausts the list. Leaving
    // and re-entering the form must also drop the login, although the form is current again when
    // the checks run.
    const std::vector<Case> cases = {
        {"no server left to try", [this] { host().raiseError(10061); }, "连接服务器失败！/0"},
        {"the connection was lost", [this] { host().raiseDisconnected(104); }, "与服务器断开连接！/0"},
        {"the login form was left",
         [] {
             gFormManager->switchToSelectActorForm();
             gFormManager->switchToLoginForm();
         },
         ""},
        {"the login form was released", [this] { manager_->closeCurrentForm(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The release case leaves no current form, and UserLogin acts only while the login form is
        // current.
        if (!gFormManager->getCurrentForm()) gFormManager->switchToLoginForm();
        clearAll();
        ASSERT_TRUE(UserLogin(std::string("gina"), std::string("Wait-For-It")));
        // Shows that there was something to drop; without it the checks after the end could pass
        // for nothing.
        ASSERT_TRUE(form_->loginWaiting());
        ASSERT_TRUE(form_->holdsCredentials());
        c.end();
        EXPECT_FALSE(form_->loginWaiting());
        // form_ is read here even after closeCurrentForm, so this test relies on the form object
        // outliving its release.
        EXPECT_FALSE(form_->holdsCredentials()) << "the account and password are wiped";
        // An empty text means that leaving the form shows nothing of its own to check.
        if (*c.finalText) {
            EXPECT_EQ(refreshTexts().back(), c.finalText);
        }
        // A handshake that still came would find nothing to send.
        if (!gFormManager->getCurrentForm()) gFormManager->switchToLoginForm();
        host().raiseConnected();
        handshake(0, {});
        EXPECT_TRUE(loginSends().empty());
        host().raiseDisconnected(0);
    }
}

TEST_F(LoginFormTest, AGatewayRedirectKeepsTheWaitingLoginForTheNewServer) {
    ASSERT_TRUE(UserLogin(std::string("hana"), std::string("Redirected-Pw")));
    host().raiseConnected();
    // Forgets the first connect, so that the list below holds the redirect's connect alone.
    clearAll();
    // The gateway's order, as its module handler receives it: 127.0.0.9:17000, both in network order.
    const Bytes redirect = {127, 0, 0, 9, 0x42, 0x68};
    const SMsgHead head{1, 5, 5, 22};
    GatewayClient::getInstance().onMessage(22, &head, redirect.data(), static_cast<uint32_t>(redirect.size()));
    ASSERT_EQ(connects(), (std::vector<std::string>{"127.0.0.9:17000"}));
    // Moving to the new server must not count as a lost connection, which would have dropped the
    // waiting login.
    EXPECT_TRUE(form_->loginWaiting());
    host().raiseConnected();
    handshake(2, {3, 1, 4});
    const std::vector<Bytes> sent = loginSends();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(referenceRc4({3, 1, 4}, Bytes(sent[0].begin() + 6, sent[0].end())),
              expectedLoginBody(77, "hana", "Redirected-Pw", "MACHINE-0042", 9));
}

TEST_F(LoginFormTest, ALoginOnALiveConnectionAfterItsHandshakeSendsAtOnce) {
    // The handshake comes before any login here, so the form has to remember its mode for the
    // request that follows.
    host().raiseConnected();
    handshake(0, {});
    EXPECT_TRUE(loginSends().empty()) << "nothing waits yet";
    clearAll();
    setConfig("", "");  // not read: no connect follows
    form_->login("erin", "pw1");
    // The live connection is reused; the emptied server lists would otherwise have led to the
    // failure text.
    EXPECT_TRUE(host().connectRequests().empty());
    ASSERT_EQ(loginSends().size(), 1u);
}

TEST_F(LoginFormTest, ANewConnectionDropsTheOldServersModeAndKey) {
    host().raiseConnected();
    handshake(2, {9, 9, 9});
    // Mode 2 and its key are now stored, ready to be wrongly reused if a new connection did not
    // clear them.
    EXPECT_EQ(form_->cryptMode(), 2);
    host().raiseDisconnected(104);
    EXPECT_EQ(form_->cryptMode(), 2) << "a lost connection keeps them";
    host().raiseConnected();
    // The reset happens on the new connection, not on the loss of the old one; -1 means no
    // handshake yet.
    EXPECT_EQ(form_->cryptMode(), -1);
    form_->login("frank", "pw");
    EXPECT_TRUE(loginSends().empty()) << "waits for the new server's handshake";
    handshake(2, {7, 7});
    const std::vector<Bytes> sent = loginSends();
    ASSERT_EQ(sent.size(), 1u);
    // The key {7, 7} fits, so nothing of the old {9, 9, 9} was used.
    EXPECT_EQ(referenceRc4({7, 7}, Bytes(sent[0].begin() + 6, sent[0].end())),
              expectedLoginBody(77, "frank", "pw", "MACHINE-0042", 9));
}

TEST_F(LoginFormTest, PartnerIdFallsBackToTheBinConfig) {
    // PartnerID=0 counts as not set, so the second file is asked and gives 42. Neither file has a
    // version line, and the expected body then carries 555.
    writeFile("config.ini", "[Network]\nip=10.0.0.1,\nport=7001,\nEnableUDP=0\n[Login]\nPartnerID=0\n");
    writeFile("Bin\\config.ini", "[Login]\nPartnerID=42\n");
    form_->login("gail", "pw");
    host().raiseConnected();
    handshake(0, {});
    ASSERT_EQ(loginSends().size(), 1u);
    EXPECT_EQ(firstLoginBody(), expectedLoginBody(555, "gail", "pw", "MACHINE-0042", 42));

    std::filesystem::remove(standin::mapPath("Bin\\config.ini"));
    // firstLoginBody reads the first request recorded, so the one sent above has to be forgotten.
    clearAll();
    // A new connection clears the stored mode, so the second login waits for its own handshake
    // like the first.
    host().raiseConnected();
    form_->login("gail", "pw");
    handshake(0, {});
    ASSERT_EQ(loginSends().size(), 1u);
    // With the second file gone the partner id stays 0, and the request is sent all the same.
    EXPECT_EQ(firstLoginBody(), expectedLoginBody(555, "gail", "pw", "MACHINE-0042", 0));
}

TEST_F(LoginFormTest, FailoverTriesTheOtherServerThenGivesUp) {
    setConfig("a.example,b.example,", "1001,1002,");
    form_->login("henry", "pw");
    ASSERT_EQ(connects().size(), 1u);
    // Either server may be tried first, so the test takes the one it sees and expects the other
    // after the error.
    const std::string first = connects()[0];
    EXPECT_TRUE(first == "a.example:1001" || first == "b.example:1002") << first;

    host().raiseError(10061);
    ASSERT_EQ(connects().size(), 2u);
    // Address and port must move together: a.example with 1002 would mean that the two lists had
    // drifted apart.
    EXPECT_EQ(connects()[1], first == "a.example:1001" ? "b.example:1002" : "a.example:1001");
    EXPECT_EQ(refreshTexts().back(), "正在尝试连接其他服务器.../1");
    // One start after the first failed connect.
    EXPECT_EQ(standin::programRuns().size(), 1u) << "the default's updater start";
    // One filter for each of the two connects.
    EXPECT_EQ(host().netFilters().size(), 2u);

    host().raiseError(10061);
    // Both servers have been used up, so the second error ends the attempt instead of starting
    // again from the first.
    EXPECT_EQ(connects().size(), 2u);
    EXPECT_EQ(refreshTexts().back(), "连接服务器失败！/0");
    EXPECT_TRUE(hasTrace(8, "ERROR: 连接服务器失败:未知错误!错误码为10061"));

    // The lists are empty: the next login reads the configuration again.
    form_->login("henry", "pw");
    EXPECT_EQ(connects().size(), 3u);
}

TEST_F(LoginFormTest, UnpairedEntriesAreCutSoLaterPairsStayTogether) {
    // Three addresses but two ports: c.example has no partner and must be left out, not paired
    // with another server's port.
    setConfig("a.example,b.example,c.example,", "1001,1002,");
    form_->login("ivy", "pw");
    host().raiseError(1);
    host().raiseError(1);
    ASSERT_EQ(connects().size(), 2u);
    std::vector<std::string> tried = connects();
    // The order of the attempts is not fixed, so the list is sorted before it is compared.
    std::sort(tried.begin(), tried.end());
    EXPECT_EQ(tried, (std::vector<std::string>{"a.example:1001", "b.example:1002"}));
    EXPECT_EQ(refreshTexts().back(), "连接服务器失败！/0");

    // The next login pairs the configuration afresh: no address meets another's port.
    setConfig("x.example,", "2001,");
    form_->login("ivy", "pw");
    EXPECT_EQ(connects().back(), "x.example:2001");
}

TEST_F(LoginFormTest, UnusablePortsCountAsFailedServersWithoutTheUpdater) {
    // 0 and 70000 lie outside the valid ports and "abc" is no number. Each is passed over without
    // a connect request, so h4 is reached in whatever order the entries are tried.
    setConfig("h1,h2,h3,h4,", "0,70000,abc,1003,");
    form_->login("jack", "pw");
    EXPECT_EQ(connects(), (std::vector<std::string>{"h4:1003"}));
    // A failed network connect starts the updater in the failover test; an unusable port does not.
    EXPECT_TRUE(standin::programRuns().empty());
    // How many entries are passed over before h4 depends on the order, so each text is checked
    // against the two allowed ones instead of a fixed list.
    for (const std::string& text : refreshTexts())
        EXPECT_TRUE(text == "正在连接服务器，请稍候.../1" || text == "正在尝试连接其他服务器.../1") << text;

    clearAll();
    // Written before the old list is used up; the login below is the one that reads it.
    setConfig("h1,h2,", "0,99999,");
    host().raiseError(5);  // h4 fails; nothing is left
    form_->login("jack", "pw");
    // Both ports are unusable, so the attempt ends inside login itself and shows the failure text
    // without a single connect.
    EXPECT_TRUE(host().connectRequests().empty());
    EXPECT_EQ(refreshTexts().back(), "连接服务器失败！/0");
}

TEST_F(LoginFormTest, AnEmptyServerListAssertsAndAnswersTheFailureText) {
    setConfig("", "");
    form_->login("kate", "pw");
    EXPECT_TRUE(host().connectRequests().empty());
    EXPECT_TRUE(hasTrace(8, "ASSERT: nServerCount>=1"));
    // The assertion is recorded and does not stop the program, so the form must go on and still
    // show a final text.
    ASSERT_FALSE(standin::assertRecords().empty());
    EXPECT_EQ(standin::assertRecords().back().expression, "nServerCount>=1");
    EXPECT_EQ(refreshTexts().back(), "连接服务器失败！/0");
}

TEST_F(LoginFormTest, SwitchStatesOfTheLoginState) {
    switchState(0);
    EXPECT_EQ(gFormManager->getCurrentForm(), form_) << "state 0 changes nothing";

    // Cleared before each order, so that traceTexts must equal exactly one line and an additional
    // trace would fail the test.
    clearAll();
    switchState(2);
    EXPECT_EQ(traceTexts(), (std::vector<std::string>{"ERROR: 登陆状态错误,登陆状态只能切换到角色选择状态"}));
    EXPECT_EQ(gFormManager->getCurrentForm(), form_);

    clearAll();
    // Three bytes where the state needs four. The body is dropped instead of being read as state
    // 1.
    host().receive(serverMessage(loginproto::MSG_LOGINSERVER_SWITCH_STATE, {1, 0, 0}));
    EXPECT_EQ(traceTexts(), (std::vector<std::string>{"ERROR: 登陆状态收到错误的数据包,MSG_LOGINSERVER_SWITCH_STATE"}));
    EXPECT_EQ(gFormManager->getCurrentForm(), form_);

    clearAll();
    switchState(1);
    ASSERT_FALSE(fired_.empty());
    EXPECT_EQ(fired_[0].name, "OnLoginOk");
    EXPECT_TRUE(fired_[0].info);
    EXPECT_EQ(fired_[0].text, "");
    // formAtFire is the id of the form that was current when the event fired: still 0, so the
    // event comes before the switch to form 1.
    EXPECT_EQ(fired_[0].formAtFire, 0);
    ASSERT_NE(gFormManager->getCurrentForm(), nullptr);
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 1u);
    EXPECT_NE(host().messageHandler(12), static_cast<IMessageHandler*>(form_)) << "the login form left";
}

TEST_F(LoginFormTest, SwitchState4FiresLoginOkThenEntersTheMatrixCard) {
    switchState(4);
    ASSERT_FALSE(fired_.empty());
    // The records were not cleared here and still start with the entry events, so the event is
    // searched for by name.
    auto ok = std::find_if(fired_.begin(), fired_.end(), [](const Fired& f) { return f.name == "OnLoginOk"; });
    ASSERT_NE(ok, fired_.end());
    EXPECT_TRUE(ok->info);
    EXPECT_EQ(ok->formAtFire, 0) << "fired before the matrix card enters";
    ASSERT_NE(gFormManager->getCurrentForm(), nullptr);
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 5u);
}

TEST_F(LoginFormTest, ServerTextIsCutToItsLengthAndShown) {
    // The body is a four-byte value, a two-byte length of 3, then "abcdef" and a zero. The stated
    // length decides, not the zero, so "abc" is shown.
    Bytes body = u32le(3);
    body.push_back(3);
    body.push_back(0);
    for (char c : std::string("abcdef")) body.push_back(static_cast<uint8_t>(c));
    body.push_back(0);
    host().receive(serverMessage(loginproto::MSG_LOGINSERVER_MESSAGE, body));
    EXPECT_TRUE(hasTrace(1, "LoginForm::onMessage,return has no error!abc\n"));
    EXPECT_EQ(refreshTexts().back(), "abc/0");

    clearAll();
    // Five bytes end in the middle of the length field, so the message is logged and no text
    // reaches the screen.
    host().receive(serverMessage(loginproto::MSG_LOGINSERVER_MESSAGE, {0, 0, 0, 0, 9}));
    EXPECT_EQ(traceTexts(), (std::vector<std::string>{"ERROR: 登陆状态收到错误的数据包,MSG_LOGINSERVER_MESSAGE"}));
    EXPECT_TRUE(refreshTexts().empty());
}

TEST_F(LoginFormTest, ShortHandshakeAndActorListAreLoggedAndDropped) {
    form_->login("liam", "pw");
    host().raiseConnected();
    clearAll();
    // Mode 2 with an announced key of four bytes, of which two follow. Nothing may be taken over
    // from it, so cryptMode stays -1 and the login goes on waiting.
    host().receive(serverMessage(loginproto::MSG_LOGINSERVER_HANDSHAKE, {2, 4, 1, 2}));
    EXPECT_EQ(traceTexts(), (std::vector<std::string>{"ERROR: 登陆状态收到错误的数据包,MSG_LOGINSERVER_HANDSHAKE"}));
    EXPECT_TRUE(loginSends().empty());
    EXPECT_EQ(form_->cryptMode(), -1);

    clearAll();
    // A two-byte start and room for one record of 105 bytes. The announced count has to be checked
    // against this size before any record is read.
    Bytes list(2 + 105, 0);
    list[0] = 2;  // announces two records, carries one
    host().receive(serverMessage(loginproto::MSG_LOGINSERVER_ACTOR_INFO, list));
    EXPECT_EQ(traceTexts(), (std::vector<std::string>{"ERROR: 登陆状态收到错误的数据包,MSG_LOGINSERVER_ACTOR_INFO"}));
    EXPECT_EQ(gFormManager->getActorList(), nullptr);

    // The same length now agrees with its count, which shows that the mismatch alone caused the
    // refusal above.
    list[0] = 1;
    list[2] = 'Z';
    host().receive(serverMessage(loginproto::MSG_LOGINSERVER_ACTOR_INFO, list));
    EXPECT_NE(gFormManager->getActorList(), nullptr);
}

TEST_F(LoginFormTest, ALostConnectionShowsTheSystemText) {
    host().raiseConnected();
    clearAll();
    // A real errno value, so that the expected trace can be built with strerror.
    host().raiseDisconnected(ECONNRESET);
    EXPECT_TRUE(hasTrace(8, std::string("ERROR: 服务器断开连接:") + std::strerror(ECONNRESET)));
    EXPECT_EQ(refreshTexts(), (std::vector<std::string>{"与服务器断开连接！/0"}));
    // An error number the system does not know gets a text with the number in it. The function
    // answers in GBK, so the text is converted before it is compared with this file's UTF-8
    // literals.
    EXPECT_EQ(standin::gbkToUtf8(systemErrorText(999999)), "未知错误!错误码为999999");
}

TEST_F(LoginFormTest, ScriptEntriesActOnlyWhileTheLoginFormIsCurrent) {
    lua_State* L = host().luaState();
    ASSERT_NE(L, nullptr);
    // The same entry reached through Lua, which shows that it is registered and passes both texts
    // and the result.
    ASSERT_EQ(luaL_dostring(L, "ok = UserLogin('mia', 'pw')"), 0) << lua_tostring(L, -1);
    lua_getglobal(L, "ok");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(connects().size(), 1u);

    gFormManager->switchToSelectActorForm();
    // Drops what the login and the change of form recorded, so the empty lists below speak for the
    // two refused calls.
    clearAll();
    EXPECT_FALSE(UserLogin(std::string("mia"), std::string("pw")));
    EXPECT_FALSE(Login_Vellmar(0, std::string("mia"), std::string("pw")));
    EXPECT_TRUE(host().connectRequests().empty());
    EXPECT_TRUE(fired_.empty());
}

// ---------------------------------------------------------------- the three screens of the login scene

// What the login, matrix-card and unlock forms share: the login scene drawn in
// their own window, module 12 and the connection while current, the
// disconnect text, and the short-body lines of the login state.
struct LoginSceneCase {
    // Serves as the generated test's name, so it must consist of letters and digits and be unique.
    const char* name;
    uint32_t formId;
    // A member pointer lets one SetUp enter any of the three screens.
    void (FormManager::*enter)();
    const char* frameWindow;
    const char* refreshEvent;  // where the lost connection is shown
    const char* formClass;     // the class name of its enter line, or null for none
};

// Without this googletest would print the parameter as raw bytes, pointers included.
void PrintTo(const LoginSceneCase& c, std::ostream* os) { *os << c.name; }

const LoginSceneCase kLoginSceneCases[] = {
    {"LoginForm", 0, &FormManager::switchToLoginForm, "Root/LoginBack", "OnRefreshProgressInfo", "LoginForm"},
    {"MatrixCardForm", 5, &FormManager::switchToMatrixCardForm, "Root/MBKLoginBack",
     "OnMatrixCardOnRefreshProgressInfo", nullptr},
    {"UnLockForm", 6, &FormManager::switchToUnLockForm, "Root/UnLockForm", "OnUnLockFormRefreshProgressInfo",
     "UnLockForm"},
};

// Enters the screen under test from the game form, so that whatever it builds or registers can be
// measured against the state before.
class LoginSceneFormTest : public loginfixture::LoginStepFormTest,
                           public ::testing::WithParamInterface<LoginSceneCase> {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        writeFile("config.ini", "[Network]\nip=10.0.0.1,\nport=7001,\nEnableUDP=0\n");
        addLoginScene(true);
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        subscribe({GetParam().refreshEvent});
        // The baseline must come from another form: the counts taken next are those without the
        // login scene, and leaving later returns to this same form.
        gFormManager->switchToGameForm();
        liveBefore_ = standin::render::liveCounts();
        // Forgets the records of setup and of the game form, so that the traces belong to the
        // entry below.
        clearAll();
        (gFormManager->*GetParam().enter)();
        form_ = gFormManager->getCurrentForm();
        ASSERT_NE(form_, nullptr);
        ASSERT_EQ(form_->getFormId(), GetParam().formId);
    }

    FormBase* form_ = nullptr;
    standin::render::LiveCounts liveBefore_{};
};

TEST_P(LoginSceneFormTest, EnteringTakesTheServerLeavesInputToTheGuiAndBuildsTheScene) {
    EXPECT_EQ(host().messageHandler(12), static_cast<IMessageHandler*>(form_));
    EXPECT_EQ(host().connectionHandler(), static_cast<qen::IConnectionEventHandler*>(form_));
    // These screens are worked through the GUI's windows, so no form takes the mouse messages
    // itself.
    EXPECT_EQ(host().inputHandler(), nullptr);
    const std::string line = GetParam().formClass ? std::string(GetParam().formClass) + "::onEnter" : "";
    if (GetParam().formClass) {
        EXPECT_TRUE(hasTrace(16, line));
    } else {
        // Searched without a class name, so that an enter line written under another form's name
        // would be noticed too.
        EXPECT_FALSE(anyTraceHas("::onEnter")) << "this form writes no enter line";
    }
    const standin::render::LiveCounts live = standin::render::liveCounts();
    // Exactly one more of each kind: a scene built twice would show here as two.
    EXPECT_EQ(live.nodes, liveBefore_.nodes + 1);
    EXPECT_EQ(live.imageRects, liveBefore_.imageRects + 1);
    EXPECT_EQ(live.cameras, liveBefore_.cameras + 1);
    EXPECT_EQ(live.viewports, liveBefore_.viewports + 1);
}

TEST_P(LoginSceneFormTest, TheModelIsDrawnOnlyWhileTheFormsOwnWindowShows) {
    host().setWindowSize(1024, 768);
    // The events add up over frames, so they are cleared before each render and the counts stand
    // for one frame.
    standin::render::clearEvents();
    manager_->render(host().getRenderSystem());
    EXPECT_EQ(standin::render::countOf(standin::render::Op::ImageRender), 1u);
    EXPECT_EQ(standin::render::countOf(standin::render::Op::NodeRender), 0u) << "no window yet";
    const auto draws = standin::render::eventsOf(standin::render::Op::ImageRender);
    ASSERT_EQ(draws.size(), 1u);
    // The scale is window width over picture width, 1024 / 1024 = 1.
    EXPECT_FLOAT_EQ(draws[0].matrix.m[0][0], 1.0f) << "the 1024 x 768 picture fills the window";
    EXPECT_FALSE(standin::render::particle25dMode());

    // The other screens' windows switch nothing on here.
    for (const LoginSceneCase& other : kLoginSceneCases)
        if (other.formId != GetParam().formId) standin::gui::setWindow(other.frameWindow, true, true);
    standin::render::clearEvents();
    manager_->render(host().getRenderSystem());
    // Each form must ask for its own window; one that tested another screen's name would draw
    // here.
    EXPECT_EQ(standin::render::countOf(standin::render::Op::NodeRender), 0u);

    standin::gui::setWindow(GetParam().frameWindow, true, true);
    standin::render::clearEvents();
    manager_->render(host().getRenderSystem());
    EXPECT_EQ(standin::render::countOf(standin::render::Op::ImageRender), 1u);
    // The model is advanced and drawn once per frame, both only while the window shows.
    EXPECT_EQ(standin::render::countOf(standin::render::Op::NodeUpdate), 1u);
    EXPECT_EQ(standin::render::countOf(standin::render::Op::NodeRender), 1u);

    // The window still exists but is not visible, so its existence alone must not be enough to
    // draw the model.
    standin::gui::setWindow(GetParam().frameWindow, true, false);
    standin::render::clearEvents();
    manager_->render(host().getRenderSystem());
    EXPECT_EQ(standin::render::countOf(standin::render::Op::NodeRender), 0u) << "a hidden window switches it off";
}

TEST_P(LoginSceneFormTest, LeavingGivesBackTheSceneAndEveryRegistration) {
    // Back to the form the baseline was taken in, so the counts can be compared as they are.
    gFormManager->switchToGameForm();
    EXPECT_NE(host().messageHandler(12), static_cast<IMessageHandler*>(form_));
    EXPECT_NE(host().connectionHandler(), static_cast<qen::IConnectionEventHandler*>(form_));
    const standin::render::LiveCounts after = standin::render::liveCounts();
    // Equality, not "at most": a leak and a double release would both show.
    EXPECT_EQ(after.nodes, liveBefore_.nodes);
    EXPECT_EQ(after.imageRects, liveBefore_.imageRects);
    EXPECT_EQ(after.cameras, liveBefore_.cameras);
    EXPECT_EQ(after.viewports, liveBefore_.viewports);
}

TEST_P(LoginSceneFormTest, ALostConnectionShowsTheFullWidthDisconnectText) {
    host().raiseDisconnected(104);
    ASSERT_FALSE(fired_.empty());
    EXPECT_EQ(fired_.back().name, GetParam().refreshEvent);
    EXPECT_EQ(fired_.back().text, "与服务器断开连接！");
    EXPECT_EQ(fired_.back().kind, 0);
    // The trace names LoginForm for all three screens, so the expected line does not depend on the
    // parameter.
    EXPECT_TRUE(hasTrace(1, "LoginForm::IConnectionEventHandler::OnDisconnected, reason: 104"));
    EXPECT_EQ(gFormManager->getCurrentForm(), form_);
}

TEST_P(LoginSceneFormTest, ShortServerTextsAndSwitchStatesAreLoggedAndDropped) {
    // The first body ends one byte into the text's length, the second is one byte short of a
    // state.
    for (const auto& [action, body, name] :
         {std::tuple<uint16_t, Bytes, const char*>{1, {3, 0, 0, 0, 9}, "MSG_LOGINSERVER_MESSAGE"},
          std::tuple<uint16_t, Bytes, const char*>{31, {1, 0, 0}, "MSG_LOGINSERVER_SWITCH_STATE"}}) {
        SCOPED_TRACE(name);
        clearAll();
        receive(action, body);
        EXPECT_EQ(traceTexts(), (std::vector<std::string>{std::string("ERROR: 登陆状态收到错误的数据包,") + name}));
        // A body too short to read must not reach the screen, not even as an empty text.
        EXPECT_TRUE(fired_.empty());
        EXPECT_EQ(gFormManager->getCurrentForm(), form_);
    }
}

// The suffix of each generated test comes from the case's name instead of its index.
INSTANTIATE_TEST_SUITE_P(Forms, LoginSceneFormTest, ::testing::ValuesIn(kLoginSceneCases),
                         [](const ::testing::TestParamInfo<LoginSceneCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- the partner plug-in

class PartnerLoginTest : public LoginFormTest {
protected:
    // SetUp asks this before the form is entered, so the plug-in is already in the folder when the
    // form tries to load it.
    bool withPlugin() const override { return true; }
    // Once a handshake has been taken, a login is sent at once, so the tests can check a request
    // straight after the call. Clearing comes last, which leaves just the records of the partner
    // login.
    void readyConnection() {
        host().raiseConnected();
        handshake(0, {});
        clearAll();
    }
};

TEST_F(PartnerLoginTest, ThePluginIsLoadedByFullPathInTheClientRoot) {
    ASSERT_FALSE(standin::moduleLoads().empty());
    // The record holds the name the form asked for, ending in .dll, although the fixture copied a
    // .so file.
    EXPECT_EQ(standin::moduleLoads().back(), std::string(qen::getWorkDirectory()) + "\\Login_Vellmar.dll");
    EXPECT_FALSE(hasTrace(8, "Load Login_VellmarDLL failed!!"));
}

TEST_F(PartnerLoginTest, AnAcceptedPartnerLoginSendsThePluginsAccount) {
    readyConnection();
    ASSERT_TRUE(Login_Vellmar(0, std::string("nina"), std::string("pw9")));
    ASSERT_EQ(loginSends().size(), 1u);
    // The body carries the texts the plug-in gave back, "p_nina" and "q_pw9", not the ones handed
    // to the entry.
    EXPECT_EQ(firstLoginBody(), expectedLoginBody(77, "p_nina", "q_pw9", "MACHINE-0042", 9));
    EXPECT_FALSE(anyTraceHas("q_pw9"));
}

TEST_F(PartnerLoginTest, TheExtendedEntryGetsTheWindowsClientArea) {
    // Set before the login, because the form passes the area on during that call.
    standin::setWindowClientArea(10, 20, 800, 600);
    readyConnection();
    ASSERT_TRUE(Login_Vellmar(3, std::string(), std::string()));
    ASSERT_EQ(loginSends().size(), 1u);
    // The plug-in returns its arguments as the account, so this text proves that the 3 and the
    // four numbers arrived in the right order.
    EXPECT_EQ(firstLoginBody(), expectedLoginBody(77, "ex3:10,20,800,600", "exsecret", "MACHINE-0042", 9));
}

TEST_F(PartnerLoginTest, UnterminatedPluginTextsAreReadWithinTheirBuffers) {
    readyConnection();
    ASSERT_TRUE(Login_Vellmar(0, std::string("fill"), std::string("x")));
    ASSERT_EQ(loginSends().size(), 1u);
    // The plug-in fills its buffers without a closing zero. Reading stops at 31 characters each,
    // so neither text runs on into memory behind its buffer.
    EXPECT_EQ(firstLoginBody(), expectedLoginBody(77, std::string(31, 'A'), std::string(31, 'B'), "MACHINE-0042", 9));
}

TEST_F(PartnerLoginTest, RefusalsShowTheirTexts) {
    readyConnection();
    // 5 and 6 share a text, and numbers without one of their own, negative ones included, are
    // shown in the "unknown error" text.
    const std::vector<std::pair<int, std::string>> table = {
        {1, "帐号不存在!"}, {2, "密码错误!"}, {3, "帐号错误"},   {4, "请求访问服务器失败，您可尝试重新访问!"},
        {5, "参数错误"},    {6, "参数错误"},  {7, "未知错误:7"}, {-3, "未知错误:-3"},
    };
    for (const auto& [result, text] : table) {
        SCOPED_TRACE(result);
        // The comparison expects exactly one text, so the previous result's must go.
        fired_.clear();
        // The account tells the plug-in which result to give. The entry answers true even for a
        // refused login; the refusal is seen in the text alone.
        ASSERT_TRUE(Login_Vellmar(0, "result:" + std::to_string(result), std::string("pw")));
        EXPECT_EQ(refreshTexts(), (std::vector<std::string>{text + "/0"}));
    }
    fired_.clear();
    // A first argument other than 0 takes the extended entry, and 107 makes it answer 7.
    ASSERT_TRUE(Login_Vellmar(107, std::string(), std::string()));
    EXPECT_EQ(refreshTexts(), (std::vector<std::string>{"未知错误:7/0"})) << "the extended entry's result";
    // Covers every refusal above, since the sent messages were not cleared in between.
    EXPECT_TRUE(loginSends().empty());
}

TEST_F(LoginFormTest, WithoutThePluginAPartnerLoginCallsNothing) {
    // The connection is made ready first, so that the missing request cannot be put down to a
    // login still waiting for its handshake.
    host().raiseConnected();
    handshake(0, {});
    clearAll();
    // Both entries, plain and extended, still answer true, because the login form is current; the
    // missing plug-in shows in the trace.
    EXPECT_TRUE(Login_Vellmar(0, std::string("olga"), std::string("pw")));
    EXPECT_TRUE(Login_Vellmar(5, std::string("olga"), std::string("pw")));
    EXPECT_TRUE(loginSends().empty());
    EXPECT_TRUE(refreshTexts().empty());
    EXPECT_TRUE(hasTrace(8, "Load Login_VellmarDLL failed!!"));
}

}  // namespace
