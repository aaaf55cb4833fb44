// The login server's messages: requests byte for byte, readers against short
// and odd bodies, the short-body lines and the login form's switch cells.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/HostFixture.h"

#include "Buffer.h"
#include "LoginServerProtocol.h"
#include "encrypt_RC4.h"
#include "support/LoginMessages.h"

namespace {
using loginmsg::Bytes;
using loginmsg::hex;
using loginmsg::referenceRc4;
using namespace loginproto;

// offset() counts the bytes written so far, so this copies just the finished message and a vector
// comparison checks both its length and its content.
Bytes written(const Buffer<256>& b) { return Bytes(b.data(), b.data() + b.offset()); }

class LoginProtocolTest : public HostFixture {
protected:
    // GoogleTest builds a new fixture for each test, so no key state carries over from one test to
    // the next. Within a test, every call that takes the cipher shares this one object.
    encrypt_RC4 cipher;
};

TEST_F(LoginProtocolTest, RequestsAreFramedByteForByte) {
    struct Case {
        const char* name;
        // The builders take different arguments, so each case wraps its call in a lambda that
        // needs only the output buffer.
        std::function<bool(Buffer<256>&)> build;
        std::string expected;
    };
    // Integers go out low byte first, so 0x11223344 becomes 44 33 22 11. Names fill 32 bytes
    // padded with zeros: "Hero" is 4 bytes plus 28 zeros, "Ab" is 2 plus 30. The first four bytes
    // are the same in every message; the two after them change with the kind of request.
    const std::vector<Case> cases = {
        {"switch state 0", [](Buffer<256>& b) { return buildSwitchState(b, 0); }, "05 03 0c00 1f00 00000000"},
        {"switch state 1", [](Buffer<256>& b) { return buildSwitchState(b, 1); }, "05 03 0c00 1f00 01000000"},
        {"force login", [](Buffer<256>& b) { return buildForceLogin(b); }, "05 03 0c00 2f00 00"},
        {"enter game", [](Buffer<256>& b) { return buildEnterGame(b, "Hero"); },
         "05 03 0c00 1e00 4865726f" + std::string(28 * 2, '0')},
        {"create actor", [](Buffer<256>& b) { return buildCreateActor(b, "Ab", 0x11223344u, 1, 2, 3, 0xA1B2C3D4u); },
         "05 03 0c00 1c00 4162" + std::string(30 * 2, '0') + "44332211 01 02 03 d4c3b2a1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new buffer per case starts empty, so written() cannot return bytes of the previous
        // message.
        Buffer<256> out;
        EXPECT_TRUE(c.build(out));
        EXPECT_EQ(written(out), hex(c.expected));
    }
}

TEST_F(LoginProtocolTest, NameFieldsKeepAtMost31BytesAndATerminator) {
    Buffer<256> out;
    // Of the 40 characters 31 are kept, at offsets 6 to 36, and offset 37 holds the terminator.
    // The temporary string lives until the call has returned, so its c_str() is valid throughout.
    ASSERT_TRUE(buildEnterGame(out, std::string(40, 'x').c_str()));
    const Bytes bytes = written(out);
    ASSERT_EQ(bytes.size(), 6u + 32u);
    EXPECT_EQ(Bytes(bytes.begin() + 6, bytes.begin() + 37), Bytes(31, 'x'));
    EXPECT_EQ(bytes[37], 0);
}

TEST_F(LoginProtocolTest, LoginBodyPlacesEveryFieldAndCutsTexts) {
    LoginRequest request;
    request.version = 555;
    request.account = "alice";
    // Kept in a named variable so that the pointer from c_str() is still valid when fillLoginBody
    // runs.
    const std::string longPassword(40, 'p');
    request.password = longPassword.c_str();
    const std::string longMachine(30, 'm');
    request.machine = longMachine.c_str();
    request.partnerId = 0x01020304;
    uint8_t body[kLoginBodySize];
    // The body starts as 0xEE instead of zero, so a gap or padding byte that fillLoginBody fails
    // to write shows up as a mismatch.
    std::memset(body, 0xEE, sizeof body);
    fillLoginBody(request, body);

    // Expected layout: version at 0, account at 4, password at 36, machine at 68, partner id at
    // 92, 96 bytes in all. 555 is 0x022B, hence 2B 02 and two zero bytes.
    Bytes expected(96, 0);
    expected[0] = 0x2B;  // 555
    expected[1] = 0x02;
    std::memcpy(&expected[4], "alice", 5);
    // 40 characters are cut to 31, which leaves byte 67 as the terminator of the 32-byte field.
    std::memset(&expected[36], 'p', 31);
    // The machine field is 24 bytes wide, so 30 characters are cut to 23 and byte 91 stays zero.
    std::memset(&expected[68], 'm', 23);
    expected[92] = 4;
    expected[93] = 3;
    expected[94] = 2;
    expected[95] = 1;
    EXPECT_EQ(Bytes(body, body + 96), expected);

    Buffer<256> out;
    // The finished body follows the six-byte prefix unchanged; buildLogin applies no cipher to it.
    ASSERT_TRUE(buildLogin(out, body));
    Bytes framed = hex("05 03 0c00 1900");
    framed.insert(framed.end(), expected.begin(), expected.end());
    EXPECT_EQ(written(out), framed);
}

TEST_F(LoginProtocolTest, DeletionCiphersOnlyThePasswordWithTheActorRecord) {
    uint8_t record[kActorRecordSize];
    // The values run 1, 8, 15 and so on, wrapping at 256. Neighbouring bytes differ, so a key
    // taken from the wrong place in the record would give a different ciphertext.
    for (uint32_t k = 0; k < kActorRecordSize; ++k) record[k] = static_cast<uint8_t>(k * 7 + 1);
    Buffer<256> out;
    ASSERT_TRUE(buildDeleteActor(out, "Hero", "pw", record, cipher));
    const Bytes bytes = written(out);
    ASSERT_EQ(bytes.size(), 6u + 64u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), hex("05 03 0c00 1d00"));
    Bytes name(32, 0);
    std::memcpy(name.data(), "Hero", 4);
    EXPECT_EQ(Bytes(bytes.begin() + 6, bytes.begin() + 38), name);
    Bytes password(32, 0);
    password[0] = 'p';
    password[1] = 'w';
    // The whole 32-byte password field is ciphered, zero padding included, with the record as key
    // and the keystream taken from its start. The name before it stays plain.
    EXPECT_EQ(Bytes(bytes.begin() + 38, bytes.end()), referenceRc4(Bytes(record, record + kActorRecordSize), password));
}

TEST_F(LoginProtocolTest, MatrixChallengeIsDecipheredAndTheAnswerCipheredWithItsKey) {
    const Bytes key = {0x10, 0x20, 0x30, 0x40};
    // token 0x1234, rows 1 2 3, columns 4 5 6, ciphered as the server does.
    const Bytes plain = {0x34, 0x12, 1, 2, 3, 4, 5, 6};
    const Bytes ciphered = referenceRc4(key, plain);
    // The key travels inside the body, split around the ciphertext: two key bytes, eight ciphered
    // bytes, two key bytes, 12 in total.
    Bytes body = {key[0], key[1]};
    body.insert(body.end(), ciphered.begin(), ciphered.end());
    body.push_back(key[2]);
    body.push_back(key[3]);

    MatrixChallenge challenge;
    ASSERT_TRUE(readMatrixCard(body.data(), static_cast<uint32_t>(body.size()), cipher, challenge));
    EXPECT_EQ(challenge.token, 0x1234);
    EXPECT_EQ(Bytes(challenge.rows, challenge.rows + 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(Bytes(challenge.columns, challenge.columns + 3), (Bytes{4, 5, 6}));
    // One byte less would cut off the last key byte. The answer below is built from the same
    // challenge, so this refused read must leave its token, cells and key intact.
    EXPECT_FALSE(readMatrixCard(body.data(), 11, cipher, challenge)) << "11 bytes are a short body";

    const uint16_t values[3] = {0x0102, 0x0304, 0x0506};
    Buffer<256> out;
    // The cipher has already been used for reading. The answer must still start a fresh keystream
    // from the challenge's key, or the reference decryption below would not match.
    ASSERT_TRUE(buildMatrixAnswer(out, challenge, values, cipher));
    const Bytes bytes = written(out);
    ASSERT_EQ(bytes.size(), 6u + 14u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), hex("05 03 0c00 2900"));
    // RC4 is symmetric, so running it again deciphers the answer. The 14 bytes are the token (2),
    // rows (3), columns (3) and three 16-bit values, where 0x0102 appears as 02 01.
    EXPECT_EQ(referenceRc4(key, Bytes(bytes.begin() + 6, bytes.end())), hex("3412 010203 040506 0201 0403 0605"));
}

TEST_F(LoginProtocolTest, ServerTextStopsAtZeroAtTheBodyEndAndOptionallyAtItsLength) {
    struct Case {
        const char* name;
        std::string body;
        bool cut;
        uint32_t result;
        std::string text;
    };
    // A body is a 4-byte result, a 2-byte text length and the text. In the third case the length
    // says 255 but only two bytes follow, so the reader must stop at the body size.
    const std::vector<Case> cases = {
        {"cut to textLength 3", "01000000 0300 616263646566 00", true, 1, "abc"},
        {"uncut keeps all six", "01000000 0300 616263646566 00", false, 1, "abcdef"},
        {"no zero: the body end bounds it", "00000000 ff00 6162", true, 0, "ab"},
        {"zero before the length", "00000000 0a00 6162 00 6364", true, 0, "ab"},
        {"header only", "07000000 0500", true, 7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes body = hex(c.body);
        ServerMessage message;
        ASSERT_TRUE(readServerMessage(body.data(), static_cast<uint32_t>(body.size()), c.cut, message));
        EXPECT_EQ(message.result, c.result);
        EXPECT_EQ(message.text, c.text);
    }
    // Five bytes cannot hold the six-byte header, so the read is refused.
    const Bytes five = hex("0000000001");
    ServerMessage message;
    EXPECT_FALSE(readServerMessage(five.data(), 5, true, message));
}

TEST_F(LoginProtocolTest, ReadersRefuseBodiesShorterThanTheirLayout) {
    // The buffer is longer than every size passed below, so a refusal depends on the size argument
    // alone.
    const Bytes big(200, 0x01);
    Handshake handshake;
    uint32_t a = 0, b = 0;
    uint16_t count = 0, progress = 0;
    std::string text;
    EXPECT_FALSE(readHandshake(big.data(), 1, handshake));
    EXPECT_FALSE(readSwitchState(big.data(), 3, a));
    EXPECT_TRUE(readSwitchState(big.data(), 4, a));
    EXPECT_EQ(a, 0x01010101u);
    EXPECT_FALSE(readQueueOrder(big.data(), 7, a, b));
    EXPECT_FALSE(readMatrixResponse(big.data(), 3, a));
    EXPECT_FALSE(readActorInfoCount(big.data(), 1, count));
    // The layout is a 2-byte progress and 128 bytes of text, so 129 is one byte short.
    EXPECT_FALSE(readForceLoginProgress(big.data(), 129, progress, text));
    // A null body is refused even though the stated size would be enough.
    EXPECT_FALSE(readSwitchState(nullptr, 4, a));

    const Bytes queue = hex("01000000 02000000");
    ASSERT_TRUE(readQueueOrder(queue.data(), 8, a, b));
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);

    // A progress body of 130 bytes whose text has no zero yields all 128 bytes.
    Bytes force(130, 'z');
    force[0] = 0x31;
    force[1] = 0x00;
    ASSERT_TRUE(readForceLoginProgress(force.data(), 130, progress, text));
    EXPECT_EQ(progress, 0x31);
    EXPECT_EQ(text, std::string(128, 'z'));
}

TEST_F(LoginProtocolTest, HandshakeIsReadOnlyAsFarAsItsKeyReaches) {
    const Bytes plain = hex("00 00");
    Handshake h;
    ASSERT_TRUE(readHandshake(plain.data(), 2, h)) << "mode 0 without a key is whole at 2 bytes";
    EXPECT_EQ(h.cryptMode, 0);
    EXPECT_EQ(h.keyLength, 0);
    EXPECT_EQ(h.key, nullptr);

    // Mode 2, key length 4, then the key: 2 + 4 makes 6 bytes, so a size of 5 must fail.
    const Bytes keyed = hex("02 04 a1a2a3a4");
    EXPECT_FALSE(readHandshake(keyed.data(), 5, h)) << "a key that runs past the body";
    ASSERT_TRUE(readHandshake(keyed.data(), 6, h));
    EXPECT_EQ(h.cryptMode, 2);
    EXPECT_EQ(h.keyLength, 4);
    // The key points into the message body and is not a copy, so it is valid only as long as that
    // body.
    EXPECT_EQ(h.key, keyed.data() + 2);
}

TEST_F(LoginProtocolTest, ActorInfoIsCompleteOnlyWithEveryAnnouncedRecord) {
    // A 2-byte count is followed by the records; here two are announced and exactly two fit.
    Bytes body(2 + 2 * kActorRecordSize, 0);
    body[0] = 2;
    EXPECT_TRUE(actorInfoComplete(body.data(), static_cast<uint32_t>(body.size())));
    EXPECT_FALSE(actorInfoComplete(body.data(), static_cast<uint32_t>(body.size() - 1)));
    // The count becomes 65535 while the body still holds two records.
    body[0] = 0xFF;
    body[1] = 0xFF;
    EXPECT_FALSE(actorInfoComplete(body.data(), static_cast<uint32_t>(body.size())));
    const Bytes empty = {0, 0};
    EXPECT_TRUE(actorInfoComplete(empty.data(), 2));
}

TEST_F(LoginProtocolTest, ShortBodyLinesCarryTheStatePrefixAndTheMessageName) {
    struct Case {
        LoginStage stage;
        uint16_t action;
        const char* text;
    };
    const std::vector<Case> cases = {
        {LoginStage::Login, MSG_LOGINSERVER_HANDSHAKE, "ERROR: 登陆状态收到错误的数据包,MSG_LOGINSERVER_HANDSHAKE"},
        {LoginStage::Login, SMsgLoginServer_MatrixResponse,
         "ERROR: 登陆状态收到错误的数据包,SMsgLoginServer_MatrixResponse"},
        {LoginStage::SelectActor, MSG_LOGINSERVER_SWITCH_STATE,
         "ERROR: 角色选择状态收到错误的数据包,MSG_LOGINSERVER_SWITCH_STATE"},
        {LoginStage::Queue, MSG_LOGINSERVER_QUEUE_ORDER, "ERROR: 排队状态收到错误的数据包,MSG_LOGINSERVER_QUEUE_ORDER"},
    };
    for (const Case& c : cases) {
        // Records are cleared for each case so that the count of one below covers this call alone.
        standin::clearRecords();
        logShortBody("..\\Src\\Probe", c.stage, c.action);
        ASSERT_EQ(traceTexts().size(), 1u);
        EXPECT_EQ(traceTexts()[0], c.text);
        EXPECT_EQ(standin::traceLines()[0].level, 8u);
        EXPECT_EQ(standin::traceLines()[0].source, "..\\Src\\Probe");
    }
    standin::clearRecords();
    // The mask enables levels 1, 2, 4 and 16 and leaves out 8, the level these lines use.
    standin::setTraceLevel(1 | 2 | 4 | 16);
    logShortBody("..\\Src\\Probe", LoginStage::Login, MSG_LOGINSERVER_MESSAGE);
    EXPECT_TRUE(standin::traceLines().empty()) << "built only when level 8 is enabled";
}

TEST_F(LoginProtocolTest, LoginColumnOfTheSwitchStates) {
    struct Case {
        uint32_t state;
        SwitchStep step;
        uint32_t form;
    };
    // The form id is not the state number: state 4 leads to form 5. States outside the table's
    // known values, such as 0xFFFFFFFF, give Error.
    const std::vector<Case> cases = {
        {0, SwitchStep::Nothing, 0}, {1, SwitchStep::Switch, 1},          {2, SwitchStep::Error, 0},
        {3, SwitchStep::Error, 0},   {4, SwitchStep::Switch, 5},          {5, SwitchStep::Error, 0},
        {6, SwitchStep::Error, 0},   {0xFFFFFFFFu, SwitchStep::Error, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const SwitchCell cell = switchCell(SwitchColumn::Login, c.state);
        EXPECT_EQ(cell.step, c.step);
        // Form, event and argument are compared only for Switch; the zero form in the other rows
        // is a filler.
        if (c.step == SwitchStep::Switch) {
            EXPECT_EQ(cell.formId, c.form);
            EXPECT_STREQ(cell.event, "OnLoginOk");
            EXPECT_EQ(cell.arg, SwitchArg::EmptyInfo);
        }
    }
    EXPECT_EQ(switchCell(SwitchColumn::Game, 1).step, SwitchStep::Unhandled) << "filled by its own form";
}

}  // namespace
