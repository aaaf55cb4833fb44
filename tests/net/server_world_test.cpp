// The loopback server in the game: the world service of module 33 (the anti-addiction
// request and the NPC activation card, with their answers), the orders a test sends to
// the game form, and the resume of a lost game connection (the token, the reset, the
// new connection's NAT report answered with resume ok or switch state 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "LoadClient.h"
#include "LoginServer.h"

namespace {

using loopback::Bytes;
using loopback::LoadClient;
using loopback::LoginServer;
using loopback::LoginServerOptions;
using loopback::ResumeAnswer;

const std::string kName = "\xd5\xc5\xc8\xfd";  // a two-character name in code page 936
const std::string kIdNumber = "11010519491231002X";

// Little-endian: the bytes EF BE 00 00 read as 0xBEEF. The at() calls throw on a body too short to
// hold four bytes from this offset, so a short answer fails the test instead of reading past its
// end.
uint32_t u32At(const Bytes& b, size_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
}

// The text of an answer's 128-byte field, up to its first zero.
std::string answerText(const Bytes& body) {
    std::string s;
    // Starts at 4 because the result number fills bytes 0 to 3. The size check ends the loop for a
    // field that is filled to its last byte and has no zero.
    for (size_t i = 4; i < body.size() && body[i]; ++i) s.push_back(char(body[i]));
    return s;
}

// Pads with zeros up to the width and cuts what is longer. A text of exactly the width, or longer,
// therefore leaves no terminating zero in the field.
Bytes field(const std::string& text, size_t width) {
    Bytes b(width, 0);
    for (size_t i = 0; i < text.size() && i < width; ++i) b[i] = uint8_t(text[i]);
    return b;
}

// 64 bytes: the name in 0 to 31 and the ID number in 32 to 63. The tests on logged bodies rely on
// the second half being the secret.
Bytes antiAddictBody(const std::string& name, const std::string& id) {
    Bytes b = field(name, 32);
    Bytes i = field(id, 32);
    b.insert(b.end(), i.begin(), i.end());
    return b;
}

// 40 bytes: four zeros, the code in bytes 4 to 35, four more zeros. A 39-byte body is thus one
// byte short of a well-formed request.
Bytes cardBody(const std::string& code) {
    Bytes b(4, 0);
    Bytes c = field(code, 32);
    b.insert(b.end(), c.begin(), c.end());
    b.insert(b.end(), 4, 0);
    return b;
}

// The token comes last in the report. The tests pass 0 for a connection that has no token to
// present.
Bytes natReport(uint32_t token) {
    loopback::ByteWriter w;
    w.u8(0).u16(7278).fixedText("MACHINE-2", 24).u32(token);
    return w.take();
}

// A substring match over the whole transcript, so a line from an earlier step of the same test
// counts too. The texts looked for must be specific enough to name one event.
bool sawLine(const LoginServer& server, const std::string& text) {
    for (const auto& line : server.transcript())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Every test gets its own server on its own port setting, with one account that owns one actor, so
// logs, tokens and used cards do not carry over between tests.
class ServerWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoginServerOptions o;
        o.queueIntervalMs = 10;
        o.loginTimeoutMs = 400;  // a resumed connection must not be taken for a silent one
        server_ = std::make_unique<LoginServer>(o);
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use server_
        // without checking it again.
        ASSERT_TRUE(server_->running()) << server_->lastError();
        loopback::AccountOptions a;
        a.hashIterations = 1000;
        loopback::ActorInfo hero;
        hero.name = "Hero";
        hero.mapId = 12;
        a.actors = {hero};
        ASSERT_TRUE(server_->addAccount("player", "player-pw", a));
    }

    // A client in the game; the id of its connection on the server.
    uint64_t enterGame(LoadClient& c) {
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value and
        // do not compile in a function that returns one. A failed login is therefore reported, but
        // the test goes on.
        EXPECT_TRUE(c.connect(server_->port()));
        auto r = c.enterGame("player", "player-pw");
        EXPECT_TRUE(r.inGame) << r.failure;
        // Asked for once the login is over and before the test connects another client; with a
        // second connection open in between, the latest one could be the wrong one.
        return server_->latestConnection();
    }

    std::unique_ptr<LoginServer> server_;
};

// ---------------------------------------------------------------- module 33

TEST_F(ServerWorldTest, AntiAddictRequestsAreAnsweredWith132Bytes) {
    struct Case {
        const char* what;
        Bytes body;
        uint32_t result;
        std::string text;
    };
    // The right size, 64 bytes, but with no zero in either field. The request gets past the size
    // check and must be refused for its content, as the expected text shows.
    Bytes unterminated(64, 'A');
    // The 15-digit form is the 18-character number without the century digits 19 and without the
    // final check character. The wrong check digit case changes only that last character, X to 1,
    // so nothing but the check can refuse it.
    const Case cases[] = {
        {"valid 18 characters", antiAddictBody(kName, kIdNumber), 0, "Anti-addiction limit removed."},
        {"lower-case check letter", antiAddictBody(kName, "11010519491231002x"), 0, "Anti-addiction limit removed."},
        {"valid 15 digits", antiAddictBody(kName, "110105491231002"), 0, "Anti-addiction limit removed."},
        {"wrong check digit", antiAddictBody(kName, "110105194912310021"), 1, "Name or ID number not accepted."},
        {"17 characters", antiAddictBody(kName, "11010519491231002"), 1, "Name or ID number not accepted."},
        {"no name", antiAddictBody("", kIdNumber), 1, "Name or ID number not accepted."},
        {"fields without a terminator", unterminated, 1, "Name or ID number not accepted."},
        {"63 bytes", Bytes(63, '1'), 1, "Malformed anti-addiction request."},
        {"65 bytes", Bytes(65, '1'), 1, "Malformed anti-addiction request."},
    };
    LoadClient c;
    // One connection serves all the cases, so this also shows that a refused or malformed request
    // leaves the connection usable for the next one.
    enterGame(c);
    for (const auto& k : cases) {
        ASSERT_TRUE(c.send(33, 4, k.body));
        auto answer = c.expect(33, 5, 3000);
        ASSERT_TRUE(answer) << k.what;
        EXPECT_EQ(answer->source, 1) << k.what;
        EXPECT_EQ(answer->destination, 5) << k.what;
        // 132 is the four-byte result plus the 128-byte text field.
        ASSERT_EQ(answer->body.size(), 132u) << k.what;
        EXPECT_EQ(u32At(answer->body, 0), k.result) << k.what;
        EXPECT_EQ(answerText(answer->body), k.text) << k.what;
        // The rest of the text field is zero.
        for (size_t i = 4 + k.text.size(); i < 132; ++i) ASSERT_EQ(answer->body[i], 0) << k.what << " at " << i;
    }
}

TEST_F(ServerWorldTest, TheIdNumberIsNeverLoggedAndKeptOnlyWhenAsked) {
    LoadClient c;
    enterGame(c);
    ASSERT_TRUE(c.send(33, 4, antiAddictBody(kName, kIdNumber)));
    ASSERT_TRUE(c.expect(33, 5));
    auto r = server_->waitForRequest(33, 4, 2000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outcome, "accepted");
    EXPECT_EQ(r->field("name"), kName);
    EXPECT_EQ(r->field("idNumber"), "");
    EXPECT_EQ(Bytes(r->body.begin() + 32, r->body.end()), Bytes(32, 0));
    EXPECT_EQ(Bytes(r->plain.begin() + 32, r->plain.end()), Bytes(32, 0));
    // Searches for the first 14 digits and not the whole number, so a line that masks only the
    // tail would fail too.
    for (const auto& line : server_->transcript()) {
        EXPECT_EQ(line.find("11010519491231"), std::string::npos) << line;
        EXPECT_EQ(line.find(kName), std::string::npos) << line;
    }

    server_->setRecordSecrets(true);
    ASSERT_TRUE(c.send(33, 4, antiAddictBody(kName, kIdNumber)));
    ASSERT_TRUE(c.expect(33, 5));
    // The last argument is the index among logged requests of this kind. The first request is
    // still in the log at index 0, so 1 picks the one sent after the setting changed.
    r = server_->waitForRequest(33, 4, 2000, 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->field("idNumber"), kIdNumber);
    EXPECT_EQ(r->body, antiAddictBody(kName, kIdNumber));
}

// A request of the wrong size is logged like any other: its secret's bytes are zeroed
// (in the body and the deciphered body), and kept whole when secrets are recorded.
TEST_F(ServerWorldTest, MalformedWorldRequestsLoseOnlyTheirSecretBytes) {
    // The secret is the half-open range from secretFrom to secretTo, counted in bytes of the body.
    struct Case {
        uint16_t action;
        size_t size;
        size_t secretFrom, secretTo;
    };
    // The range is clipped to the body: with 63 bytes the ID field ends early, at byte 62. With 70
    // bytes only 32 to 63 are zeroed and the six surplus bytes stay as sent. The card request of
    // 39 bytes loses 4 to 35 and keeps its first four and last three.
    const Case cases[] = {{4, 63, 32, 63}, {4, 70, 32, 64}, {8, 39, 4, 36}};
    LoadClient c;
    enterGame(c);
    // Indexed by action number, 4 or 8, hence nine entries. Each counts the requests of that
    // action sent so far.
    size_t sent[9] = {};
    for (bool record : {false, true}) {
        server_->setRecordSecrets(record);
        for (const auto& k : cases) {
            const Bytes body(k.size, '7');
            ASSERT_TRUE(c.send(33, k.action, body));
            // The answer's action is the request's plus one: 4 is answered by 5, and 8 by 9.
            ASSERT_TRUE(c.expect(33, uint16_t(k.action + 1)));
            // The count before the increment is this request's index in the log. Action 4 is sent
            // twice per pass, so it takes 0 and 1 without recording and 2 and 3 with it; action 8
            // takes 0, then 1.
            auto r = server_->waitForRequest(33, k.action, 2000, sent[k.action]++);
            ASSERT_TRUE(r);
            Bytes logged = body;
            if (!record) std::fill(logged.begin() + long(k.secretFrom), logged.begin() + long(k.secretTo), 0);
            EXPECT_EQ(r->body, logged) << k.action << " of " << k.size << (record ? ", recorded" : "");
            EXPECT_EQ(r->plain, logged) << k.action << " of " << k.size << (record ? ", recorded" : "");
        }
    }
}

TEST_F(ServerWorldTest, NpcActivationCardsAreUsedOnce) {
    server_->addNpcActiveCard("GIFT-2024");
    LoadClient c;
    enterGame(c);
    struct Case {
        Bytes body;
        uint32_t result;
        std::string text;
    };
    // The order matters: the first case uses up the card, and the second sends the very same bytes
    // to show that it is refused from then on.
    const Case cases[] = {
        {cardBody("GIFT-2024"), 0, "NPC activation card accepted."},
        {cardBody("GIFT-2024"), 1, "NPC activation card not accepted."},  // used already
        {cardBody("NOT-A-CARD"), 1, "NPC activation card not accepted."},
        {cardBody(""), 1, "NPC activation card not accepted."},
        {Bytes(39, 0), 1, "Malformed NPC activation card request."},
    };
    for (const auto& k : cases) {
        ASSERT_TRUE(c.send(33, 8, k.body));
        auto answer = c.expect(33, 9, 3000);
        ASSERT_TRUE(answer) << k.text;
        ASSERT_EQ(answer->body.size(), 132u);
        EXPECT_EQ(u32At(answer->body, 0), k.result) << k.text;
        EXPECT_EQ(answerText(answer->body), k.text);
    }
    // Looks at the accepted request, whose code was a real card. The code must be blank in the
    // parsed field, zeroed in bytes 4 to 35 of the body, and absent from the transcript.
    auto first = server_->waitForRequest(33, 8, 2000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->field("code"), "");
    EXPECT_EQ(Bytes(first->body.begin() + 4, first->body.begin() + 36), Bytes(32, 0));
    EXPECT_FALSE(sawLine(*server_, "GIFT-2024"));
}

TEST_F(ServerWorldTest, WorldRequestsBeforeTheGameAreIgnored) {
    LoadClient c;
    ASSERT_TRUE(c.connect(server_->port()));
    ASSERT_TRUE(c.expect(12, 18));
    ASSERT_TRUE(c.send(33, 4, antiAddictBody(kName, kIdNumber)));
    ASSERT_TRUE(c.send(33, 8, cardBody("X")));
    // Waits for the later of the two requests. Both travel on one connection in order, so once
    // this one is logged the earlier one is too, and the checks below can use a timeout of 0.
    auto r = server_->waitForRequest(33, 8, 2000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outcome, "ignored: not in the game");
    EXPECT_EQ(server_->waitForRequest(33, 4, 0)->outcome, "ignored: not in the game");
    EXPECT_FALSE(server_->waitForSent(33, 5, 0));
    EXPECT_FALSE(server_->waitForSent(33, 9, 0));
}

TEST_F(ServerWorldTest, AnswersOnOrderFillTheTextField) {
    LoadClient c;
    enterGame(c);
    // One text fills the 128-byte field exactly and the other overruns it by 72 bytes. The first
    // must arrive whole without a terminator, the second cut to 128, and the body stays at 132
    // bytes both times.
    const std::string full(128, 'T'), longer(200, 'L');
    ASSERT_TRUE(server_->sendAntiAddictAnswer(7, full));
    auto a = c.expect(33, 5);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->body.size(), 132u);
    EXPECT_EQ(u32At(a->body, 0), 7u);
    EXPECT_EQ(std::string(a->body.begin() + 4, a->body.end()), full) << "128 bytes without a terminator";
    ASSERT_TRUE(server_->sendNpcActiveCardAnswer(0, longer));
    auto b = c.expect(33, 9);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->body.size(), 132u);
    EXPECT_EQ(std::string(b->body.begin() + 4, b->body.end()), std::string(128, 'L'));
}

// ---------------------------------------------------------------- orders to the game form

TEST_F(ServerWorldTest, OrdersToTheGameFormAndTheConnectionStaysInTheGame) {
    LoadClient c;
    enterGame(c);
    // Past the login timeout the game connection is still served.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_TRUE(server_->sendSwitchState(3));
    auto s = c.expect(12, 31);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->body, (Bytes{3, 0, 0, 0}));
    ASSERT_TRUE(server_->sendServerText(0, "GM notice"));
    auto t = c.expect(12, 1);
    ASSERT_TRUE(t);
    // Four zero bytes for the first argument, then the length 10 as a little-endian 16-bit number,
    // then the text. The length counts the nine characters and the closing zero.
    EXPECT_EQ(t->body, (Bytes{0, 0, 0, 0, 10, 0, 'G', 'M', ' ', 'n', 'o', 't', 'i', 'c', 'e', 0}));
    ASSERT_TRUE(server_->sendMapEntry(44));
    auto m = c.expect(1, 1);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->body.size(), 20u);
    EXPECT_EQ(u32At(m->body, 0), 44u);
    ASSERT_TRUE(server_->sendMapLeave());
    auto leave = c.expect(1, 2);
    ASSERT_TRUE(leave);
    EXPECT_TRUE(leave->body.empty());
    // The game form's own request: back to the actor selection.
    ASSERT_TRUE(c.send(12, 31, Bytes{1, 0, 0, 0}));
    // The server echoes the state 1 and then sends the actor list as 12/27, the same pair the
    // resume test relies on to show that a session is live.
    auto back = c.expect(12, 31);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->body, (Bytes{1, 0, 0, 0}));
    EXPECT_TRUE(c.expect(12, 27));
}

// ---------------------------------------------------------------- the resume

TEST_F(ServerWorldTest, AResetGameConnectionResumesOnANewOneWithItsToken) {
    LoadClient old;
    const uint64_t oldId = enterGame(old);
    // The token is tied to the connection it is issued for, so it must be handed out while the old
    // connection is still in the game.
    ASSERT_TRUE(server_->sendResumeToken(0xBEEF, oldId));
    auto token = old.expect(5, 20);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->body, (Bytes{0xEF, 0xBE, 0, 0}));
    ASSERT_TRUE(server_->resetConnection(oldId));
    EXPECT_TRUE(old.closedByPeer());
    EXPECT_EQ(old.endError(), ECONNRESET) << "a reset, not an orderly close";

    LoadClient fresh;
    ASSERT_TRUE(fresh.connect(server_->port()));
    ASSERT_TRUE(fresh.expect(12, 18));
    // Nobody logs in on this connection: the token in the NAT report is all that links it to the
    // account.
    ASSERT_TRUE(fresh.send(5, 15, natReport(0xBEEF)));
    auto ok = fresh.expect(5, 24);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->source, 2);
    EXPECT_TRUE(ok->body.empty());
    EXPECT_TRUE(sawLine(*server_, "resumes the session of a closed connection, account \"player\""));
    // The new connection is in the game: it outlives the login timeout and is served.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_TRUE(fresh.send(33, 4, antiAddictBody(kName, kIdNumber)));
    EXPECT_TRUE(fresh.expect(33, 5));
    ASSERT_TRUE(fresh.send(12, 31, Bytes{1, 0, 0, 0}));
    auto list = fresh.expect(12, 27);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->body.at(0), 1) << "the account's actor list";

    // A token serves one resume.
    LoadClient again;
    // Presents the same token a third connection later. The first resume used it up, so the answer
    // is switch state 0 and not 5/24.
    ASSERT_TRUE(again.connect(server_->port()));
    ASSERT_TRUE(again.send(5, 15, natReport(0xBEEF)));
    auto refused = again.expect(12, 31);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->body, (Bytes{0, 0, 0, 0}));
}

TEST_F(ServerWorldTest, ANewConnectionTakesOverFromOneThatHasNotNoticedItsEnd) {
    LoadClient old;
    const uint64_t oldId = enterGame(old);
    ASSERT_TRUE(server_->sendResumeToken(77, oldId));
    ASSERT_TRUE(old.expect(5, 20));
    LoadClient fresh;
    ASSERT_TRUE(fresh.connect(server_->port()));
    // No reset comes first, unlike the test above: the old connection is still open on the server
    // when its token turns up on another one.
    ASSERT_TRUE(fresh.send(5, 15, natReport(77)));
    EXPECT_TRUE(fresh.expect(5, 24));
    EXPECT_TRUE(old.closedByPeer()) << "the old connection is ended by the takeover";
    // The transcript names the old connection's id here, where a resume after a reset speaks of a
    // closed connection.
    EXPECT_TRUE(sawLine(*server_, "resumes the session of conn " + std::to_string(oldId)));
}

TEST_F(ServerWorldTest, ResumeAnswersByMode) {
    // resumeOk stands for the answer 5/24 and stateZero for 12/31 with four zero bytes. Both are
    // false when the server is to stay silent.
    struct Case {
        ResumeAnswer mode;
        bool tokenIssued;
        bool resumeOk;
        bool stateZero;
    };
    // Auto goes by the token: issued resumes, unknown gets state 0. Refuse turns down even an
    // issued token, Accept resumes even an unknown one, and Ignore answers neither way.
    const Case cases[] = {
        {ResumeAnswer::Auto, true, true, false},    {ResumeAnswer::Auto, false, false, true},
        {ResumeAnswer::Refuse, true, false, true},  {ResumeAnswer::Accept, false, true, false},
        {ResumeAnswer::Ignore, true, false, false},
    };
    uint32_t token = 500;
    for (const auto& k : cases) {
        // A new number for each case, 501 to 505. A token left over from a case that did not
        // resume cannot then match in a later one.
        ++token;
        server_->setResumeAnswer(k.mode);
        if (k.tokenIssued) {
            LoadClient holder;
            const uint64_t id = enterGame(holder);
            ASSERT_TRUE(server_->sendResumeToken(token, id));
            ASSERT_TRUE(holder.expect(5, 20));
            ASSERT_TRUE(server_->resetConnection(id));
            ASSERT_TRUE(holder.closedByPeer());
        }
        LoadClient c;
        ASSERT_TRUE(c.connect(server_->port()));
        ASSERT_TRUE(c.expect(12, 18));
        ASSERT_TRUE(c.send(5, 15, natReport(token)));
        // A ping reply after the report: once it is logged, every answer has been sent.
        size_t pings = 0;
        // The server's log grows through all the cases, so the pings already in it are counted
        // first. That count is the index of the ping sent next, and the wait cannot be met by an
        // old one.
        for (const auto& r : server_->requests()) pings += r.module == 5 && r.action == 14;
        ASSERT_TRUE(c.send(5, 14, Bytes{0, 0, 0, 0}));
        ASSERT_TRUE(server_->waitForRequest(5, 14, 2000, pings));
        bool resumeOk = false, stateZero = false;
        // Reads until 300 ms pass without a message, and notes both kinds of answer, so an
        // unexpected extra answer fails the case as well as an absent one.
        while (auto m = c.next(300)) {
            resumeOk = resumeOk || (m->module == 5 && m->action == 24);
            stateZero = stateZero || (m->module == 12 && m->action == 31 && m->body == Bytes{0, 0, 0, 0});
        }
        EXPECT_EQ(resumeOk, k.resumeOk) << int(k.mode) << " " << k.tokenIssued;
        EXPECT_EQ(stateZero, k.stateZero) << int(k.mode) << " " << k.tokenIssued;
    }
}

TEST_F(ServerWorldTest, ATokenHandedOutOnEachNatReportResumesToo) {
    server_->setResumeTokenOnNat(0x0A0B0C0D);
    LoadClient old;
    const uint64_t oldId = enterGame(old);
    // The report carries no token, yet the server replies with one, because the setting above
    // hands it out on a NAT report and no sendResumeToken call is needed.
    ASSERT_TRUE(old.send(5, 15, natReport(0)));
    ASSERT_TRUE(old.expect(5, 20));
    ASSERT_TRUE(server_->resetConnection(oldId));
    ASSERT_TRUE(old.closedByPeer());
    LoadClient fresh;
    ASSERT_TRUE(fresh.connect(server_->port()));
    ASSERT_TRUE(fresh.send(5, 15, natReport(0x0A0B0C0D)));
    EXPECT_TRUE(fresh.expect(5, 24));
    // and it is handed the token again for the next break
    EXPECT_TRUE(fresh.expect(5, 20));
}

TEST_F(ServerWorldTest, AFreshConnectionWithoutATokenIsNotAnswered) {
    LoadClient c;
    ASSERT_TRUE(c.connect(server_->port()));
    ASSERT_TRUE(c.expect(12, 18));
    ASSERT_TRUE(c.send(5, 15, natReport(0)));
    // The report must have reached the server before the silence is measured; otherwise the 200 ms
    // could run out before it was even handled. The 12/18 message was taken above, so it cannot be
    // mistaken for an answer.
    ASSERT_TRUE(server_->waitForRequest(5, 15, 2000));
    EXPECT_FALSE(c.next(200));
    // A full login by another client still succeeds afterwards, so the silence above is not that
    // of a stalled server.
    EXPECT_TRUE(LoadClient::run(server_->port(), "player", "player-pw").inGame);
}

}  // namespace
