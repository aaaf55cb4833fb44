// Turns login-server message bodies into values, builds the client's messages and carries out the
// server's state orders. The readers check the length first and return false for a short body;
// builders with a fixed-size body pass it through buildMessage into the caller's buffer, which the
// caller sends. Matrix answers and the delete password are ciphered here with a cipher object the
// caller supplies. For a switch order, runSwitchState reads the state, looks up a cell for the
// current column, fires its event and then changes the form through gFormManager.
#define CTRL_SOURCE "..\\Src\\LoginServerProtocol"
#include "LoginServerProtocol.h"

#include <cstring>

#include "EventArgs.h"
#include "FailurePolicy.h"
#include "FormManager.h"
#include "Log.h"
#include "SecretWipe.h"
#include "encrypt_RC4.h"

namespace loginproto {

namespace {

const uint8_t* bytesOf(const void* body) noexcept { return static_cast<const uint8_t*>(body); }

// Little-endian bytes are joined one by one, so p needs no alignment: the bytes 34 12 (hex) give
// 0x1234.
uint16_t u16At(const uint8_t* p) noexcept { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t u32At(const uint8_t* p) noexcept {
    // The casts come before the shifts because a byte of 0x80 or more moved up 24 bits would not
    // fit a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Length of the text at p up to its first zero byte, within max bytes.
uint32_t boundedLength(const uint8_t* p, uint32_t max) noexcept {
    // A field filled to its last byte has no terminator; then max is the length and nothing beyond
    // the field is read.
    const void* zero = std::memchr(p, 0, max);
    return zero ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - p) : max;
}

}  // namespace

// ---------------------------------------------------------------- readers

bool readServerMessage(const void* body, uint32_t length, bool cutToLength, ServerMessage& out) {
    if (!body || length < kServerMessageMin) return false;
    const uint8_t* p = bytesOf(body);
    out.result = u32At(p);
    out.textLength = u16At(p + 4);
    uint32_t n = boundedLength(p + 6, length - 6);
    // The text ends at the first zero byte or at the end of the body. With cutToLength the
    // announced length can only shorten it: 14 bytes without a zero and textLength 10 give 10,
    // while textLength 50 leaves 14.
    if (cutToLength && n > out.textLength) n = out.textLength;
    // Without memory for the text the message is dropped by the caller's guard.
    out.text.assign(reinterpret_cast<const char*>(p + 6), n);
    return true;
}

bool readHandshake(const void* body, uint32_t length, Handshake& out) {
    if (!body || length < kHandshakeMin) return false;
    const uint8_t* p = bytesOf(body);
    // The announced key must lie wholly inside the body: p[1] = 16 asks for kHandshakeMin + 16
    // bytes. out is written only after this check.
    if (length < kHandshakeMin + static_cast<uint32_t>(p[1])) return false;
    out.cryptMode = p[0];
    out.keyLength = p[1];
    // The key points into body and is not copied, so it is valid only as long as the received
    // message. A key length of 0 gives null.
    out.key = out.keyLength ? p + 2 : nullptr;
    return true;
}

bool readActorInfoCount(const void* body, uint32_t length, uint16_t& count) {
    if (!body || length < kActorInfoMin) return false;
    count = u16At(bytesOf(body));
    return true;
}

bool actorInfoComplete(const void* body, uint32_t length) {
    uint16_t count = 0;
    if (!readActorInfoCount(body, length, count)) return false;
    // Two count bytes are followed by count records. The 64-bit product cannot wrap, and extra
    // bytes after the last record are accepted.
    return static_cast<uint64_t>(length) >= 2u + static_cast<uint64_t>(count) * kActorRecordSize;
}

bool readSwitchState(const void* body, uint32_t length, uint32_t& state) {
    if (!body || length < kSwitchStateSize) return false;
    state = u32At(bytesOf(body));
    return true;
}

bool readQueueOrder(const void* body, uint32_t length, uint32_t& first, uint32_t& second) {
    if (!body || length < kQueueOrderSize) return false;
    first = u32At(bytesOf(body));
    second = u32At(bytesOf(body) + 4);
    return true;
}

bool readMatrixCard(const void* body, uint32_t length, encrypt_algorithm& cipher, MatrixChallenge& out) {
    if (!body || length < kMatrixCardSize) return false;
    uint8_t copy[kMatrixCardSize];
    std::memcpy(copy, body, kMatrixCardSize);
    // Bytes 0, 1, 10 and 11 form the key for bytes 2 to 9 between them. Deciphered in the local
    // copy, these hold the token (2-3), three rows (4-6) and three columns (7-9); the received
    // body stays unchanged.
    const uint8_t key[4] = {copy[0], copy[1], copy[10], copy[11]};
    if (!rc4CipherField(cipher, key, 4, copy + 2, 8)) return false;
    // The key is kept because buildMatrixAnswer ciphers the reply with it.
    std::memcpy(out.key, key, 4);
    out.token = u16At(copy + 2);
    std::memcpy(out.rows, copy + 4, 3);
    std::memcpy(out.columns, copy + 7, 3);
    return true;
}

bool readMatrixResponse(const void* body, uint32_t length, uint32_t& result) {
    if (!body || length < kMatrixResponseSize) return false;
    result = u32At(bytesOf(body));
    return true;
}

bool readForceLoginProgress(const void* body, uint32_t length, uint16_t& progress, std::string& text) {
    if (!body || length < kForceLoginProgressSize) return false;
    const uint8_t* p = bytesOf(body);
    progress = u16At(p);
    text.assign(reinterpret_cast<const char*>(p + 2), boundedLength(p + 2, kForceLoginProgressText));
    return true;
}

// ---------------------------------------------------------------- builders

void copyField(uint8_t* field, uint32_t width, const char* text) noexcept {
    if (!field || width == 0 || !text) return;
    // At most width - 1 bytes are copied so that the zero fits: a 40-byte name in a field of 32
    // keeps 31 bytes. Bytes after the zero are not cleared, so the callers here zero the body
    // beforehand.
    const uint32_t n = boundedLength(reinterpret_cast<const uint8_t*>(text), width - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

void fillLoginBody(const LoginRequest& request, uint8_t (&body)[kLoginBodySize]) noexcept {
    // Clearing first keeps old bytes of the caller's array out of the message where a text is
    // shorter than its field.
    std::memset(body, 0, kLoginBodySize);
    bufferdetail::storeLE(body + kLoginVersionAt, request.version);
    // Nothing is ciphered here or in buildLogin; a cipher chosen by the handshake has to be
    // applied to the body between the two calls.
    copyField(body + kLoginAccountAt, 32, request.account);
    copyField(body + kLoginPasswordAt, 32, request.password);
    copyField(body + kLoginMachineAt, 24, request.machine);
    bufferdetail::storeLE(body + kLoginPartnerAt, request.partnerId);
}

bool buildMessage(Buffer<256>& out, uint16_t action, const void* body, uint32_t length) noexcept {
    out.beginMessage(kModule, action);
    if (length) out.write(body, length);
    return out.good();
}

bool buildLogin(Buffer<256>& out, const uint8_t (&body)[kLoginBodySize]) noexcept {
    return buildMessage(out, MSG_LOGINSERVER_LOGIN, body, kLoginBodySize);
}

bool buildCreateActor(Buffer<256>& out, const char* name, uint32_t value, uint8_t sex, uint8_t choice,
                      uint8_t profession, uint32_t clientValue) noexcept {
    uint8_t body[kCreateActorBodySize] = {};
    copyField(body, kNameField, name);
    bufferdetail::storeLE(body + 32, value);
    body[36] = sex;
    body[37] = choice;
    body[38] = profession;
    bufferdetail::storeLE(body + 39, clientValue);
    return buildMessage(out, MSG_LOGINSERVER_CREATE_ACTOR, body, sizeof body);
}

bool buildDeleteActor(Buffer<256>& out, const char* name, const char* password,
                      const uint8_t (&record)[kActorRecordSize], encrypt_algorithm& cipher) noexcept {
    uint8_t body[kDeleteActorBodySize] = {};
    copyField(body, kNameField, name);
    copyField(body + 32, 32, password);
    // The record serves as the key and only the 32-byte password field is ciphered, in place; the
    // name before it stays readable. When ciphering fails, the && skips buildMessage and out gets
    // no message.
    const bool ciphered = rc4CipherField(cipher, record, kActorRecordSize, body + 32, 32);
    const bool ok = ciphered && buildMessage(out, MSG_LOGINSERVER_DELETE_ACTOR, body, sizeof body);
    // The password field leaves no copy on the stack.
    wipeSecret(body, sizeof body);
    return ok;
}

bool buildEnterGame(Buffer<256>& out, const char* name) noexcept {
    uint8_t body[kEnterGameBodySize] = {};
    copyField(body, kNameField, name);
    return buildMessage(out, MSG_LOGINSERVER_ENTER_GAME, body, sizeof body);
}

bool buildSwitchState(Buffer<256>& out, uint32_t state) noexcept {
    out.beginMessage(kModule, MSG_LOGINSERVER_SWITCH_STATE);
    out << state;
    return out.good();
}

bool buildMatrixAnswer(Buffer<256>& out, const MatrixChallenge& challenge, const uint16_t (&values)[3],
                       encrypt_algorithm& cipher) noexcept {
    uint8_t body[kMatrixAnswerBodySize] = {};
    bufferdetail::storeLE(body, challenge.token);
    std::memcpy(body + 2, challenge.rows, 3);
    std::memcpy(body + 5, challenge.columns, 3);
    for (int k = 0; k < 3; ++k) bufferdetail::storeLE(body + 8 + 2 * k, values[k]);
    // Body layout: token at 0, rows at 2, columns at 5, three 2-byte values at 8, 10 and 12. All
    // of it is ciphered with the challenge's key before out is touched, so a cipher failure leaves
    // out as it was.
    if (!rc4CipherField(cipher, challenge.key, 4, body, sizeof body)) return false;
    return buildMessage(out, MSG_LOGINSERVER_MATRIX_ANSWER, body, sizeof body);
}

bool buildForceLogin(Buffer<256>& out) noexcept {
    const uint8_t body[kForceLoginBodySize] = {0};
    return buildMessage(out, MSG_LOGINSERVER_FORCE_LOGIN, body, sizeof body);
}

// ---------------------------------------------------------------- short bodies

const char* messageName(uint16_t action) noexcept {
    switch (action) {
        case MSG_LOGINSERVER_MESSAGE:
            return "MSG_LOGINSERVER_MESSAGE";
        case MSG_LOGINSERVER_HANDSHAKE:
            return "MSG_LOGINSERVER_HANDSHAKE";
        case MSG_LOGINSERVER_LOGIN:
            return "MSG_LOGINSERVER_LOGIN";
        case MSG_LOGINSERVER_ACTOR_INFO:
            return "MSG_LOGINSERVER_ACTOR_INFO";
        case MSG_LOGINSERVER_CREATE_ACTOR:
            return "MSG_LOGINSERVER_CREATE_ACTOR";
        case MSG_LOGINSERVER_DELETE_ACTOR:
            return "MSG_LOGINSERVER_DELETE_ACTOR";
        case MSG_LOGINSERVER_ENTER_GAME:
            return "MSG_LOGINSERVER_ENTER_GAME";
        case MSG_LOGINSERVER_SWITCH_STATE:
            return "MSG_LOGINSERVER_SWITCH_STATE";
        case MSG_LOGINSERVER_QUEUE_ORDER:
            return "MSG_LOGINSERVER_QUEUE_ORDER";
        case MSG_LOGINSERVER_MATRIX_CARD:
            return "MSG_LOGINSERVER_MATRIX_CARD";
        case MSG_LOGINSERVER_MATRIX_ANSWER:
            return "MSG_LOGINSERVER_MATRIX_ANSWER";
        case SMsgLoginServer_MatrixResponse:
            return "SMsgLoginServer_MatrixResponse";
        case MSG_LOGINSERVER_FORCE_LOGIN:
            return "MSG_LOGINSERVER_FORCE_LOGIN";
        case MSG_LOGINSERVER_FORCE_LOGIN_END:
            return "MSG_LOGINSERVER_FORCE_LOGIN_END";
        case SMsgLoginServer_ForceLogin_Progress:
            return "SMsgLoginServer_ForceLogin_Progress";
        default:
            return "";
    }
}

void logShortBody(const char* source, LoginStage stage, uint16_t action) noexcept {
    if (!logEnabled(kLogError)) return;
    const char16_t* prefix = u"登陆状态收到错误的数据包,";
    if (stage == LoginStage::SelectActor) prefix = u"角色选择状态收到错误的数据包,";
    if (stage == LoginStage::Queue) prefix = u"排队状态收到错误的数据包,";
    CTRL_LOG_AT(kLogError, source, ::qen::wideToNarrow(prefix) << messageName(action));
}

// ---------------------------------------------------------------- switch states

namespace {

// From login the server may keep the state, or lead to actor selection or the matrix card; both
// moves announce OnLoginOk. Every other state is an error.
SwitchCell loginCell(uint32_t state) noexcept {
    switch (state) {
        case kStateLogin:
            return {SwitchStep::Nothing, 0, nullptr, SwitchArg::None};
        case kStateSelectActor:
            return {SwitchStep::Switch, FormManager::kSelectActorForm, "OnLoginOk", SwitchArg::EmptyInfo};
        case kStateMatrixCard:
            return {SwitchStep::Switch, FormManager::kMatrixCardForm, "OnLoginOk", SwitchArg::EmptyInfo};
        default:
            return {SwitchStep::Error, 0, nullptr, SwitchArg::None};
    }
}

// The form manager's switch operation of a form id.
void switchForm(uint32_t formId) {
    // Read again here, after the event ran, and checked for null on its own: without a manager no
    // form change happens.
    FormManager* manager = gFormManager;
    if (!manager) return;
    switch (formId) {
        case FormManager::kLoginForm:
            manager->switchToLoginForm();
            break;
        case FormManager::kSelectActorForm:
            manager->switchToSelectActorForm();
            break;
        case FormManager::kProgressForm:
            manager->switchToProgressForm();
            break;
        case FormManager::kCreateActorForm:
            manager->switchToCreateActorForm();
            break;
        case FormManager::kGameForm:
            manager->switchToGameForm();
            break;
        case FormManager::kMatrixCardForm:
            manager->switchToMatrixCardForm();
            break;
        case FormManager::kUnLockForm:
            manager->switchToUnLockForm();
            break;
        default:
            break;
    }
}

void fireCellEvent(const SwitchCell& cell) {
    FormManager* manager = gFormManager;
    if (!manager || !cell.event) return;
    if (cell.arg == SwitchArg::EmptyInfo) {
        InfoEventArgs args;
        manager->fireEvent(cell.event, args);
    } else {
        EventArgs args;
        manager->fireEvent(cell.event, args);
    }
}

}  // namespace

SwitchCell switchCell(SwitchColumn column, uint32_t state) noexcept {
    switch (column) {
        case SwitchColumn::Login:
            return loginCell(state);
        default:
            // Only the login column has a table here; the others get a default-made cell.
            return {};
    }
}

const char16_t* switchErrorText(SwitchColumn column) noexcept {
    switch (column) {
        case SwitchColumn::Login:
            return u"登陆状态错误,登陆状态只能切换到角色选择状态";
        case SwitchColumn::MatrixCard:
        case SwitchColumn::UnLock:
            return u"登陆状态错误";
        case SwitchColumn::SelectActor:
            return u"登陆状态错误,角色选择状态只能切换到排队或登陆状态";
        case SwitchColumn::Progress:
        case SwitchColumn::Game:
            return u"登陆状态错误,排队状态只能切换到游戏或角色状态";
    }
    return u"";
}

SwitchResult runSwitchState(SwitchColumn column, LoginStage stage, const void* body, uint32_t length,
                            const char* source, uint32_t* stateOut) noexcept {
    uint32_t state = 0;
    if (!readSwitchState(body, length, state)) {
        logShortBody(source, stage, MSG_LOGINSERVER_SWITCH_STATE);
        return SwitchResult::Short;
    }
    // Written before the cell is looked up, so the caller learns the state even when the result is
    // Unhandled. A short body leaves it unwritten.
    if (stateOut) *stateOut = state;
    const SwitchCell cell = switchCell(column, state);
    switch (cell.step) {
        case SwitchStep::Unhandled:
            return SwitchResult::Unhandled;
        case SwitchStep::Nothing:
            return SwitchResult::Done;
        case SwitchStep::Error:
            // A state the column does not allow is only logged and the form stays; Done tells the
            // caller that the order was dealt with.
            CTRL_LOG_AT(kLogError, source, ::qen::wideToNarrow(switchErrorText(column)));
            return SwitchResult::Done;
        // In the login column, kStateMatrixCard fires OnLoginOk first, before the form changes,
        // and then switches to the matrix-card form.
        case SwitchStep::Switch:
            // A failed fire still lets the server's order through.
            CTRL_BEST_EFFORT(cell.event ? cell.event : "switch-state event", [&] { fireCellEvent(cell); });
            switchForm(cell.formId);
            return SwitchResult::Done;
    }
    return SwitchResult::Done;
}

}  // namespace loginproto
