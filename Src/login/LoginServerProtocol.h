// Message module 12: the dialogue with the login server (handshake, login
// request, matrix card, unlock, actor list, queue and the server's
// switch-state orders). Message ids, body layouts, the builders of the
// client's requests, the readers of the server's messages with their minimum
// lengths, the short-body log lines and the switch-state machine.
//
// Every reader checks the body length before it reads a byte and answers
// false for a body shorter than its layout; the caller then logs the short
// body (logShortBody) and drops the message. Bodies are packed, little-endian.
#pragma once
#include <cstdint>
#include <string>
#include "Buffer.h"

class encrypt_algorithm;

namespace loginproto {

constexpr uint16_t kModule = 12;

// Actions of module 12.
enum : uint16_t {
    MSG_LOGINSERVER_MESSAGE = 1,               // S->C  u32 result; u16 textLength; char text[]
    MSG_LOGINSERVER_HANDSHAKE = 18,            // S->C  u8 cryptMode; u8 keyLength; u8 key[keyLength]
    MSG_LOGINSERVER_LOGIN = 25,                // C->S  96 bytes, ciphered whole in mode 2
    MSG_LOGINSERVER_ACTOR_INFO = 27,           // S->C  u16 count; count records of 105 bytes
    MSG_LOGINSERVER_CREATE_ACTOR = 28,         // C->S  43 bytes
    MSG_LOGINSERVER_DELETE_ACTOR = 29,         // C->S  char name[32]; u8 password[32] ciphered
    MSG_LOGINSERVER_ENTER_GAME = 30,           // C->S  char name[32]
    MSG_LOGINSERVER_SWITCH_STATE = 31,         // both  u32 state
    MSG_LOGINSERVER_QUEUE_ORDER = 32,          // S->C  u32 first; u32 second
    MSG_LOGINSERVER_MATRIX_CARD = 39,          // S->C  12 bytes, bytes 2..9 ciphered
    MSG_LOGINSERVER_MATRIX_ANSWER = 41,        // C->S  14 bytes ciphered
    SMsgLoginServer_MatrixResponse = 43,       // S->C  u32 result (0 accepted)
    MSG_LOGINSERVER_FORCE_LOGIN = 47,          // C->S  one byte without a field
    MSG_LOGINSERVER_FORCE_LOGIN_END = 48,      // S->C  not read
    SMsgLoginServer_ForceLogin_Progress = 49,  // S->C  u16 progress; char text[128]
};

// The screen the server orders (the u32 of MSG_LOGINSERVER_SWITCH_STATE).
enum LoginServerState : uint32_t {
    kStateLogin = 0,
    kStateSelectActor = 1,
    kStateQueue = 2,
    kStateGame = 3,
    kStateMatrixCard = 4,
    kStateUnLock = 5,
};

// Minimum body lengths the readers demand.
constexpr uint32_t kServerMessageMin = 6;
constexpr uint32_t kHandshakeMin = 2;  // and 2 + keyLength
constexpr uint32_t kActorInfoMin = 2;
constexpr uint32_t kSwitchStateSize = 4;
constexpr uint32_t kQueueOrderSize = 8;
constexpr uint32_t kMatrixCardSize = 12;
constexpr uint32_t kMatrixResponseSize = 4;
constexpr uint32_t kForceLoginProgressSize = 130;
constexpr uint32_t kForceLoginProgressText = 128;
constexpr uint32_t kActorRecordSize = 105;

// Sizes of the client's request bodies.
constexpr uint32_t kLoginBodySize = 96;
constexpr uint32_t kCreateActorBodySize = 43;
constexpr uint32_t kDeleteActorBodySize = 64;
constexpr uint32_t kEnterGameBodySize = 32;
constexpr uint32_t kMatrixAnswerBodySize = 14;
constexpr uint32_t kForceLoginBodySize = 1;
constexpr uint32_t kNameField = 32;

// Crypt modes of the handshake.
constexpr int32_t kCryptPlain = 0;
constexpr int32_t kCryptRc4 = 2;

// ---------------------------------------------------------------- readers

// MSG_LOGINSERVER_MESSAGE. The text runs from offset 6 to the first zero byte
// or the end of the body, whichever comes first; with cutToLength it is then
// cut to at most textLength bytes (the login, matrix-card, unlock, progress
// and game forms cut, actor selection and creation do not).
struct ServerMessage {
    uint32_t result = 0;
    uint16_t textLength = 0;
    std::string text;
};
// Throws when no memory for the text can be had.
bool readServerMessage(const void* body, uint32_t length, bool cutToLength, ServerMessage& out);

// MSG_LOGINSERVER_HANDSHAKE, read only as far as its key reaches: a body
// shorter than 2 + keyLength is a short body. key points into the body.
struct Handshake {
    uint8_t cryptMode = 0;
    uint8_t keyLength = 0;
    const uint8_t* key = nullptr;
};
bool readHandshake(const void* body, uint32_t length, Handshake& out);

// MSG_LOGINSERVER_ACTOR_INFO: the announced count (at least 2 bytes needed).
bool readActorInfoCount(const void* body, uint32_t length, uint16_t& count);
// Whether the body holds every announced record.
bool actorInfoComplete(const void* body, uint32_t length);

bool readSwitchState(const void* body, uint32_t length, uint32_t& state);

// MSG_LOGINSERVER_QUEUE_ORDER, the two u32 in wire order.
bool readQueueOrder(const void* body, uint32_t length, uint32_t& first, uint32_t& second);

// MSG_LOGINSERVER_MATRIX_CARD, deciphered: the 4-byte key is bytes 0,1 and
// 10,11 of the message; bytes 2..9 are deciphered with a fresh state of it.
struct MatrixChallenge {
    uint8_t key[4] = {};
    uint16_t token = 0;
    uint8_t rows[3] = {};
    uint8_t columns[3] = {};
};
bool readMatrixCard(const void* body, uint32_t length, encrypt_algorithm& cipher, MatrixChallenge& out);

bool readMatrixResponse(const void* body, uint32_t length, uint32_t& result);

// SMsgLoginServer_ForceLogin_Progress: the text up to its first zero byte, at
// most 128 bytes. Throws when no memory for the text can be had.
bool readForceLoginProgress(const void* body, uint32_t length, uint16_t& progress, std::string& text);

// ---------------------------------------------------------------- builders
// Each writes the whole request (header and body) into a fresh buffer and
// answers whether the buffer is whole; the caller sends it with out.send().

// The 96-byte SMsgLoginServer_Login body, zeroed and filled. Texts are cut to
// 31 bytes (account, password) and 23 bytes (machine) and zero-terminated.
struct LoginRequest {
    uint32_t version = 0;
    const char* account = nullptr;
    const char* password = nullptr;
    const char* machine = nullptr;
    uint32_t partnerId = 0;
};
void fillLoginBody(const LoginRequest& request, uint8_t (&body)[kLoginBodySize]) noexcept;
// Offsets of its fields.
constexpr uint32_t kLoginVersionAt = 0;
constexpr uint32_t kLoginAccountAt = 4;
constexpr uint32_t kLoginPasswordAt = 36;
constexpr uint32_t kLoginMachineAt = 68;
constexpr uint32_t kLoginPartnerAt = 92;

// A module-12 request of the given action with the body bytes as they are.
bool buildMessage(Buffer<256>& out, uint16_t action, const void* body, uint32_t length) noexcept;

bool buildLogin(Buffer<256>& out, const uint8_t (&body)[kLoginBodySize]) noexcept;

// MSG_LOGINSERVER_CREATE_ACTOR: name (fewer than 32 bytes, zero-padded); value
// (CreateActor's second argument); sex; choice (CreateActor's third argument);
// profession; clientValue (the base library's client query of -1).
bool buildCreateActor(Buffer<256>& out, const char* name, uint32_t value, uint8_t sex, uint8_t choice,
                      uint8_t profession, uint32_t clientValue) noexcept;

// MSG_LOGINSERVER_DELETE_ACTOR: the password field ciphered with a fresh
// state keyed by the actor's 105-byte record. False (nothing usable in out)
// when the cipher fails.
bool buildDeleteActor(Buffer<256>& out, const char* name, const char* password,
                      const uint8_t (&record)[kActorRecordSize], encrypt_algorithm& cipher) noexcept;

bool buildEnterGame(Buffer<256>& out, const char* name) noexcept;

bool buildSwitchState(Buffer<256>& out, uint32_t state) noexcept;

// MSG_LOGINSERVER_MATRIX_ANSWER, ciphered whole with the challenge's key.
bool buildMatrixAnswer(Buffer<256>& out, const MatrixChallenge& challenge, const uint16_t (&values)[3],
                       encrypt_algorithm& cipher) noexcept;

bool buildForceLogin(Buffer<256>& out) noexcept;

// Copies text into a fixed field of `width` bytes: at most width - 1 bytes
// and a terminating zero; the rest of the field is left as it is (zero).
void copyField(uint8_t* field, uint32_t width, const char* text) noexcept;

// ---------------------------------------------------------------- short bodies

// The state whose prefix a short-body line carries.
enum class LoginStage {
    Login,        // "登陆状态": login, matrix-card and unlock forms
    SelectActor,  // "角色选择状态"
    Queue,        // "排队状态": progress and game forms
};

// The message name of a module-12 action as the log lines spell it, or "".
const char* messageName(uint16_t action) noexcept;

// Level 8: "ERROR: " + prefix + "收到错误的数据包," + the message's name, only
// when the mask has level 8. source names the reporting form's file.
void logShortBody(const char* source, LoginStage stage, uint16_t action) noexcept;

// ---------------------------------------------------------------- switch states

// One form's column of the switch-state machine.
enum class SwitchColumn { Login, MatrixCard, UnLock, SelectActor, Progress, Game };

enum class SwitchStep {
    Nothing,    // stay: nothing happens
    Error,      // the column's error line, nothing changes
    Switch,     // fire the event (when named), then switch to the form
    Unhandled,  // the column is handled by its form itself
};

enum class SwitchArg {
    None,
    Plain,      // an EventArgs
    EmptyInfo,  // an InfoEventArgs with an empty text
};

struct SwitchCell {
    SwitchStep step = SwitchStep::Unhandled;
    uint32_t formId = 0;          // the form manager's form id of a Switch
    const char* event = nullptr;  // fired before the switch, or null
    SwitchArg arg = SwitchArg::None;
};

// The cell of the column for the state. Columns other than the login form's
// answer Unhandled until their forms fill them in here.
SwitchCell switchCell(SwitchColumn column, uint32_t state) noexcept;

// The error text of a column (UTF-16; convert before logging).
const char16_t* switchErrorText(SwitchColumn column) noexcept;

enum class SwitchResult {
    Short,      // the body was short: logged and dropped
    Done,       // the cell was carried out
    Unhandled,  // the form acts on *state itself
};

// Reads MSG_LOGINSERVER_SWITCH_STATE for the column and carries its cell out:
// fires the cell's event on the form manager and switches, or writes the
// column's error line. A short body gets the stage's short-body line.
SwitchResult runSwitchState(SwitchColumn column, LoginStage stage, const void* body, uint32_t length,
                            const char* source, uint32_t* state = nullptr) noexcept;

}  // namespace loginproto
