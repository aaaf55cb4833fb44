// The matrix-card form driven as the host drives it: the challenge deciphered
// with the key it carries, the coordinates and answers through the script
// entries, the answer ciphered with the challenge's key, the server's results
// and orders, the way back to login, and what the form leaves behind.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/HostFixture.h"

#include "EventArgs.h"
#include "EventSet.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "LoginServerProtocol.h"
#include "MatrixCardForm.h"
#include "ScriptApi.h"
#include "host/lumetra/StandInRender.h"
#include "morvek/Lua.h"
#include "support/LoginFormFixture.h"
#include "support/LoginMessages.h"

namespace {
using loginfixture::Fired;
using loginfixture::Recorder;
using loginmsg::Bytes;
using loginmsg::referenceRc4;
using loginmsg::serverMessage;
using loginmsg::textMessage;
using loginmsg::u32le;

// Drives the matrix-card form from both sides: server messages go in through receive, and script
// calls or the C++ entries play the user. A challenge is built in plain form, ciphered by
// challengeBody and delivered, after which the tests read its cells back and decipher the answers
// captured by loginSends. The fixture enters the form by way of the login form and starts each
// test with an empty event record. Key, token, cells and typed values belong to one stay on the
// form, so the order of challenge, input and form switch decides what may be sent.
struct Challenge {
    Bytes key;  // 4 bytes: the two at the front, the two at the end
    uint16_t token;
    // Three row cells, paired by index with the three columns. Other sizes would change the length
    // of the body, which is 12 bytes only with three of each.
    Bytes rows;
    Bytes columns;
};

// The 12-byte challenge as the server ciphers it.
Bytes challengeBody(const Challenge& c) {
    // The token goes low byte first, so 0xBEEF becomes EF BE.
    Bytes plain = {static_cast<uint8_t>(c.token), static_cast<uint8_t>(c.token >> 8)};
    plain.insert(plain.end(), c.rows.begin(), c.rows.end());
    plain.insert(plain.end(), c.columns.begin(), c.columns.end());
    // Only the 8 bytes of token, rows and columns are ciphered. The key's halves are put around
    // them in clear, giving 2 + 8 + 2 = 12 bytes.
    const Bytes ciphered = referenceRc4(c.key, plain);
    Bytes body = {c.key[0], c.key[1]};
    body.insert(body.end(), ciphered.begin(), ciphered.end());
    body.push_back(c.key[2]);
    body.push_back(c.key[3]);
    return body;
}

// The key ends in a zero byte, so code that handled it as NUL-terminated text would use too short
// a key. The cells differ from one another, so swapped indices or mixed-up rows and columns show.
const Challenge kChallenge{{0x11, 0xA2, 0x7F, 0x00}, 0xBEEF, {3, 7, 1}, {4, 0, 9}};

class MatrixCardFormTest : public loginfixture::LoginStepFormTest {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        addLoginScene(true);
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        // Subscribing has to come before the switches below, or the enter event would pass
        // unrecorded.
        subscribe({"OnMatrixCardEnter", "OnMatrixCardLeave", "OnMatrixCardCoordinate", "OnMatrixCardOnOpenProgressInfo",
                   "OnMatrixCardOnRefreshProgressInfo", "OnLoginEnter", "OnSelectActorEnter"});
        manager_->switchToLoginForm();
        // Drops what entering the login form recorded, so that enterNames_ holds only the events
        // of the matrix-card form.
        clearAll();
        gFormManager->switchToMatrixCardForm();
        // The cast is unchecked; the id compared below confirms that the current form is the
        // expected one.
        form_ = static_cast<MatrixCardForm*>(gFormManager->getCurrentForm());
        ASSERT_NE(form_, nullptr);
        ASSERT_EQ(form_->getFormId(), 5u);
        // The names are kept aside before the record is emptied: one test examines the entry
        // itself, the others count from zero.
        enterNames_ = names();
        fired_.clear();
    }
    double luaNumber(const char* name) {
        lua_State* L = host().luaState();
        lua_getglobal(L, name);
        // A global that is nil or not convertible to a number reads as 0, so an expected 0 alone
        // does not prove that the script set it.
        const double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }
    bool luaBool(const char* name) {
        lua_State* L = host().luaState();
        lua_getglobal(L, name);
        const bool v = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return v;
    }

    MatrixCardForm* form_ = nullptr;
    std::vector<std::string> enterNames_;
};

TEST_F(MatrixCardFormTest, EnteringFiresOnlyItsEvent) {
    EXPECT_EQ(enterNames_, (std::vector<std::string>{"OnMatrixCardEnter"}));
    EXPECT_FALSE(anyTraceHas("MatrixCard")) << "the form writes no trace line on entering";
    EXPECT_TRUE(host().firedEvents().empty()) << "and fires no host event";
}

TEST_F(MatrixCardFormTest, CoordinatesBeforeAnyChallengeAre100AndIndex3AnswersFalseLeavingTheOutputs) {
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        // The 7 and 8 are the starting values of the two outputs. Getting 100 back shows that the
        // entry wrote them, while the invalid indices below must return 7 and 8 untouched.
        lua("ok, row, column = GetMatrixCardCoordinate(" + std::to_string(index) + ", 7, 8)");
        EXPECT_TRUE(luaBool("ok"));
        EXPECT_EQ(luaNumber("row"), 100.0);
        EXPECT_EQ(luaNumber("column"), 100.0);
    }
    for (const char* index : {"3", "-1"}) {
        SCOPED_TRACE(index);
        lua(std::string("ok, row, column = GetMatrixCardCoordinate(") + index + ", 7, 8)");
        EXPECT_FALSE(luaBool("ok"));
        EXPECT_EQ(luaNumber("row"), 7.0);
        EXPECT_EQ(luaNumber("column"), 8.0);
    }
}

TEST_F(MatrixCardFormTest, TheChallengeIsDecipheredWithTheKeyItCarries) {
    receive(loginproto::MSG_LOGINSERVER_MATRIX_CARD, challengeBody(kChallenge));
    EXPECT_EQ(names(), (std::vector<std::string>{"OnMatrixCardCoordinate"}));
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        lua("ok, row, column = GetMatrixCardCoordinate(" + std::to_string(index) + ", 0, 0)");
        EXPECT_TRUE(luaBool("ok"));
        EXPECT_EQ(luaNumber("row"), kChallenge.rows[static_cast<size_t>(index)]);
        EXPECT_EQ(luaNumber("column"), kChallenge.columns[static_cast<size_t>(index)]);
    }
    // A new challenge overwrites the cells.
    const Challenge next{{1, 2, 3, 4}, 7, {9, 9, 9}, {0, 1, 2}};
    // Sent without leaving the form, so the second challenge must replace both key and cells;
    // leftovers of the first would give wrong coordinates.
    receive(loginproto::MSG_LOGINSERVER_MATRIX_CARD, challengeBody(next));
    // Starts at -1, a value no cell byte can yield, so an unwritten output would be noticed.
    int32_t row = -1, column = -1;
    EXPECT_TRUE(GetMatrixCardCoordinate(2, row, column));
    EXPECT_EQ(row, 9);
    EXPECT_EQ(column, 2);
}

TEST_F(MatrixCardFormTest, TheAnswerIsCipheredWholeWithTheChallengeKeyAndNeverLogged) {
    receive(loginproto::MSG_LOGINSERVER_MATRIX_CARD, challengeBody(kChallenge));
    clearAll();
    lua("InputMatrixCardValue(4711, 0)");
    lua("InputMatrixCardValue(802, 1)");
    EXPECT_TRUE(loginSends().empty()) << "indices 0 and 1 only keep the value";
    // Index 2 is the trigger: it stores its value and sends all three. 65535 is the largest value
    // the 16-bit field can hold.
    lua("InputMatrixCardValue(65535, 2)");
    const std::vector<Bytes> sent = loginSends();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 20u);
    // The first 6 bytes travel in clear; the 14 after them are the ciphered body.
    EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 6), (Bytes{5, 3, 12, 0, 41, 0}));
    const Bytes ciphered(sent[0].begin() + 6, sent[0].end());
    // Token, rows and columns are echoed from the challenge, followed by the three values, low
    // byte first: 4711 is 0x1267 and gives 67 12, 802 is 0x0322 and gives 22 03.
    const Bytes expected = {0xEF, 0xBE, 3, 7, 1, 4, 0, 9, 0x67, 0x12, 0x22, 0x03, 0xFF, 0xFF};
    // RC4 is its own inverse, so running it again with the same key restores the plain body. This
    // holds only if the form started a fresh key stream for the answer.
    EXPECT_EQ(referenceRc4(kChallenge.key, ciphered), expected);
    EXPECT_NE(ciphered, expected);
    for (const char* secret : {"4711", "802", "65535"}) EXPECT_FALSE(anyTraceHas(secret)) << secret;
    // Values handed to scripts are searched as well, since a typed number could leak there without
    // reaching the trace.
    for (const standin::ScriptCall& call : host().scriptCalls())
        for (const standin::ScriptValue& v : call.values) EXPECT_NE(v.number, 4711u) << call.name;
}

TEST_F(MatrixCardFormTest, IndexTwoFirstSendsZerosInTheOtherFieldsAndARefusalLetsItSendAgain) {
    receive(loginproto::MSG_LOGINSERVER_MATRIX_CARD, challengeBody(kChallenge));
    // Indices above 2 neither store a value nor trigger a send.
    InputMatrixCardValue(5, 3);
    InputMatrixCardValue(5, 900);
    EXPECT_TRUE(loginSends().empty());
    InputMatrixCardValue(0x0102, 2);
    std::vector<Bytes> sent = loginSends();
    ASSERT_EQ(sent.size(), 1u);
    Bytes body = referenceRc4(kChallenge.key, Bytes(sent[0].begin() + 6, sent[0].end()));
    // Skipping 8 bytes passes over token, rows and columns and leaves the three values. The two
    // never entered go as zero, and 0x0102 goes as 2, 1.
    EXPECT_EQ(Bytes(body.begin() + 8, body.end()), (Bytes{0, 0, 0, 0, 2, 1}));

    // The result 1 is a refusal. It leaves the challenge in force, so the next answer is accepted
    // under the same key without a new challenge.
    receive(loginproto::SMsgLoginServer_MatrixResponse, u32le(1));
    InputMatrixCardValue(9, 0);
    InputMatrixCardValue(0x0102, 2);
    sent = loginSends();
    // The captured sends accumulate, so the new answer is the second entry.
    ASSERT_EQ(sent.size(), 2u);
    body = referenceRc4(kChallenge.key, Bytes(sent[1].begin() + 6, sent[1].end()));
    EXPECT_EQ(Bytes(body.begin() + 8, body.end()), (Bytes{9, 0, 0, 0, 2, 1}));
}

// The values typed in go once, and the challenge ends with the form's stay:
// back on the form, no answer goes under the old key and token.
TEST_F(MatrixCardFormTest, AnAnswerGoesOnceAndNothingOfTheChallengeOutlivesTheForm) {
    receive(loginproto::MSG_LOGINSERVER_MATRIX_CARD, challengeBody(kChallenge));
    InputMatrixCardValue(0x1111, 0);
    InputMatrixCardValue(0x2222, 1);
    InputMatrixCardValue(0x3333, 2);
    // No refusal comes between the two sends. The second one carries zeros for indices 0 and 1,
    // which shows that sending itself clears the typed values.
    InputMatrixCardValue(0x0102, 2);
    std::vector<Bytes> sent = loginSends();
    ASSERT_EQ(sent.size(), 2u);
    const Bytes again = referenceRc4(kChallenge.key, Bytes(sent[1].begin() + 6, sent[1].end()));
    EXPECT_EQ(Bytes(again.begin() + 8, again.end()), (Bytes{0, 0, 0, 0, 2, 1})) << "the first values were kept";

    gFormManager->switchToLoginForm();
    gFormManager->switchToMatrixCardForm();
    ASSERT_EQ(gFormManager->getCurrentForm()->getFormId(), MatrixCardForm::kFormId);
    clearAll();
    InputMatrixCardValue(0x4444, 0);
    InputMatrixCardValue(0x5555, 1);
    InputMatrixCardValue(0x6666, 2);
    EXPECT_TRUE(loginSends().empty()) << "an answer went under the old challenge's key";
    int32_t row = 0, column = 0;
    // The call succeeds because the form is current again, but the cells are back at 100, the
    // value from before any challenge.
    ASSERT_TRUE(GetMatrixCardCoordinate(0, row, column));
    EXPECT_EQ(row, 100);
    EXPECT_EQ(column, 100);
}

TEST_F(MatrixCardFormTest, WithoutAChallengeNoAnswerLeavesUnprotected) {
    InputMatrixCardValue(1234, 0);
    // Index 2 would normally send. With no key to cipher under, the form sends nothing instead of
    // falling back to plain text.
    InputMatrixCardValue(5678, 2);
    EXPECT_TRUE(loginSends().empty());
    EXPECT_FALSE(anyTraceHas("1234"));
    EXPECT_FALSE(anyTraceHas("5678"));
}

TEST_F(MatrixCardFormTest, TheServersResultRefusedShowsFailureAcceptedShowsNothing) {
    // Zero means accepted and fires nothing: the form waits for a separate order to switch.
    receive(loginproto::SMsgLoginServer_MatrixResponse, u32le(0));
    EXPECT_TRUE(fired_.empty());
    receive(loginproto::SMsgLoginServer_MatrixResponse, u32le(1));
    ASSERT_EQ(fired_.size(), 1u);
    EXPECT_EQ(fired_[0].name, "OnMatrixCardOnRefreshProgressInfo");
    EXPECT_EQ(fired_[0].text, "验证失败...");
    EXPECT_EQ(fired_[0].kind, 1);
    EXPECT_EQ(gFormManager->getCurrentForm(), form_);
}

TEST_F(MatrixCardFormTest, AServerTextIsLoggedCutAndShown) {
    // The 3 is the text length the message declares. It is less than the six characters supplied,
    // so both the log line and the shown text end at "abc".
    receive(loginproto::MSG_LOGINSERVER_MESSAGE, textMessage(7, 3, "abcdef"));
    EXPECT_TRUE(hasTrace(1, "LoginForm::onMessage,return has no error!abc"));
    EXPECT_FALSE(hasTrace(0, "abcd"));
    ASSERT_EQ(names(),
              (std::vector<std::string>{"OnMatrixCardOnOpenProgressInfo", "OnMatrixCardOnRefreshProgressInfo"}));
    EXPECT_EQ(fired_[1].text, "abc");
    EXPECT_EQ(fired_[1].kind, 0);
}

TEST_F(MatrixCardFormTest, ShortChallengesAndResultsAreLoggedAndDropped) {
    struct Case {
        uint16_t action;
        Bytes body;
        const char* line;
    };
    const Bytes full = challengeBody(kChallenge);
    // Each body is one byte short: 11 of 12 for the challenge and 3 of 4 for the result.
    for (const Case& c : {Case{39, Bytes(full.begin(), full.end() - 1), "MSG_LOGINSERVER_MATRIX_CARD"},
                          Case{43, {1, 0, 0}, "SMsgLoginServer_MatrixResponse"}}) {
        SCOPED_TRACE(c.line);
        clearAll();
        receive(c.action, c.body);
        EXPECT_TRUE(hasTrace(8, std::string("ERROR: 登陆状态收到错误的数据包,") + c.line));
        EXPECT_TRUE(fired_.empty());
        EXPECT_EQ(gFormManager->getCurrentForm(), form_);
    }
    int32_t row = 0, column = 0;
    // Reading 100 shows that the length is checked before a cell is stored.
    ASSERT_TRUE(GetMatrixCardCoordinate(0, row, column));
    EXPECT_EQ(row, 100) << "a dropped challenge keeps nothing";
}

TEST_F(MatrixCardFormTest, SwitchStatesFireTheLeaveTwiceAndSwitch) {
    receive(loginproto::MSG_LOGINSERVER_SWITCH_STATE, u32le(1));
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 1u);
    ASSERT_GE(fired_.size(), 2u);
    EXPECT_EQ(fired_[0].name, "OnMatrixCardLeave");
    EXPECT_TRUE(fired_[0].info);
    EXPECT_EQ(fired_[0].text, "");
    // The first leave is fired while form 5 is still current, so a subscriber can still query it;
    // the form's own leave follows during the switch.
    EXPECT_EQ(fired_[0].formAtFire, 5);
    EXPECT_EQ(fired_[1].name, "OnMatrixCardLeave");
    EXPECT_FALSE(fired_[1].info) << "the form's own leave fires a plain EventArgs";
    EXPECT_EQ(count("OnMatrixCardLeave"), 2u);

    gFormManager->switchToMatrixCardForm();
    clearAll();
    receive(loginproto::MSG_LOGINSERVER_SWITCH_STATE, u32le(0));
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 0u);
    EXPECT_EQ(count("OnMatrixCardLeave"), 2u);
    // For state 0 the first leave is a plain one too, unlike the first leave for state 1, which
    // carries progress information with an empty text.
    EXPECT_FALSE(fired_[0].info);
    EXPECT_EQ(fired_[0].formAtFire, 5);
}

TEST_F(MatrixCardFormTest, OtherSwitchStatesAreErrors) {
    // Only 0 and 1 are accepted from this form. Even 5, the form's own id, is logged as an error
    // and changes nothing.
    for (uint32_t state : {2u, 3u, 4u, 5u, 77u}) {
        SCOPED_TRACE(state);
        clearAll();
        receive(loginproto::MSG_LOGINSERVER_SWITCH_STATE, u32le(state));
        EXPECT_TRUE(hasTrace(8, "ERROR: 登陆状态错误"));
        EXPECT_TRUE(fired_.empty());
        EXPECT_EQ(gFormManager->getCurrentForm(), form_);
    }
}

TEST_F(MatrixCardFormTest, BackToLoginSwitchesAtOnceThenSendsState0) {
    lua("MatrixCardFormBacktoLoginForm()");
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 0u);
    EXPECT_EQ(count("OnMatrixCardLeave"), 2u);
    ASSERT_EQ(count("OnLoginEnter"), 1u);
    for (const Fired& f : fired_)
        if (f.name == "OnLoginEnter") {
            // The number of sends noted when the event fired. Zero proves the order: switch first,
            // then request.
            EXPECT_EQ(f.sentAtFire, 0u) << "the login form is current before the request";
        }
    EXPECT_EQ(loginSends(), (std::vector<Bytes>{{5, 3, 12, 0, 31, 0, 0, 0, 0, 0}}));
    // The handler for 12 must no longer be this form, so the reply to the request does not reach
    // the form just left.
    EXPECT_NE(host().messageHandler(12), static_cast<IMessageHandler*>(form_));
}

TEST_F(MatrixCardFormTest, TheEntriesDoNothingAwayFromTheForm) {
    // The form is given real cells first. The false result below therefore comes from leaving the
    // form, not from a challenge that never arrived.
    receive(loginproto::MSG_LOGINSERVER_MATRIX_CARD, challengeBody(kChallenge));
    gFormManager->switchToLoginForm();
    clearAll();
    lua("ok, row, column = GetMatrixCardCoordinate(0, 7, 8)");
    EXPECT_FALSE(luaBool("ok"));
    EXPECT_EQ(luaNumber("row"), 7.0);
    lua("InputMatrixCardValue(1, 2)");
    lua("MatrixCardFormBacktoLoginForm()");
    EXPECT_TRUE(loginSends().empty());
    EXPECT_TRUE(fired_.empty());
}

}  // namespace
