// Carries the card dialogue from the server's challenge to the player's ciphered answer. Server
// messages come in through onMessage, which stores a challenge, shows a text or result through
// form events, or switches to another form. The scripts read the cells with getCoordinate and hand
// back the values with inputValue, whose last index triggers sendAnswer. Nothing is sent until
// onMatrixCard has stored a challenge, because the answer is ciphered with that challenge's key.
// Key, token and cells stay in the form until a new challenge replaces them or wipeChallenge
// clears them.
#define CTRL_SOURCE "..\\Src\\MatrixCardForm"
#include "MatrixCardForm.h"

#include <cstring>

#include "Buffer.h"
#include "EventArgs.h"
#include "FailurePolicy.h"
#include "FormEvents.h"
#include "FormManager.h"
#include "Log.h"
#include "LoginForm.h"
#include "LoginFormSupport.h"
#include "LoginServerProtocol.h"
#include "ScriptApi.h"
#include "SecretWipe.h"
#include "client/IClientGlobal.h"
#include "encrypt_RC4.h"
#include "morvek/ClientGlobal.h"

namespace {

// Deciphering the challenge and ciphering the answer share this one object, built on the first
// call, so the two must not run at the same time.
encrypt_RC4& matrixCipher() {
    static encrypt_RC4 cipher;
    return cipher;
}

using formevents::fireFormEvent;
using formevents::firePlain;

// The kind is 1 for a refused answer and 0 for a server text or a lost connection.
void refreshProgress(const char* text, int32_t kind) {
    RefreshProgressInfoArgs args(text, kind);
    fireFormEvent("OnMatrixCardOnRefreshProgressInfo", args);
}

}  // namespace

MatrixCardForm::MatrixCardForm() : LoginSceneForm("Root/MBKLoginBack") {
    formevents::addFormEvents({"OnMatrixCardEnter", "OnMatrixCardLeave", "OnMatrixCardCoordinate",
                               "OnMatrixCardOnOpenProgressInfo", "OnMatrixCardOnRefreshProgressInfo",
                               "OnMatrixCardError", "OnMatrixCardDisable"});
}

// Wipes here as well, so that a form destroyed without a prior release leaves no key or answers
// behind.
MatrixCardForm::~MatrixCardForm() {
    scene_.release();
    wipeChallenge();
}

// Filling the cells with kNoCell makes getCoordinate report 100 for each until the next challenge,
// and the cleared flag makes sendAnswer refuse.
void MatrixCardForm::wipeChallenge() noexcept {
    wipeSecret(keyFirst_, sizeof keyFirst_);
    wipeSecret(keySecond_, sizeof keySecond_);
    wipeSecret(answers_, sizeof answers_);
    token_ = 0;
    std::memset(rows_, kNoCell, sizeof rows_);
    std::memset(columns_, kNoCell, sizeof columns_);
    hasChallenge_ = false;
}

void MatrixCardForm::release() {
    wipeChallenge();
    LoginSceneForm::release();
}

void MatrixCardForm::onEnter() {
    CTRL_GUARDED("MatrixCardForm::onEnter", [this] {
        CTRL_BEST_EFFORT("OnMatrixCardEnter", [] { firePlain("OnMatrixCardEnter"); });
        enterScene();
    });
}

void MatrixCardForm::onLeave() {
    CTRL_GUARDED("MatrixCardForm::onLeave", [this] {
        CTRL_BEST_EFFORT("OnMatrixCardLeave", [] { firePlain("OnMatrixCardLeave"); });
        release();
    });
}

void MatrixCardForm::onMessage(uint32_t action, const SMsgHead*, const void* body, uint32_t bodyLength) {
    using namespace loginproto;
    CTRL_GUARDED("MatrixCardForm::onMessage", [&] {
        switch (action) {
            case MSG_LOGINSERVER_MESSAGE:
                onServerMessage(body, bodyLength);
                break;
            case MSG_LOGINSERVER_SWITCH_STATE:
                onSwitchState(body, bodyLength);
                break;
            case MSG_LOGINSERVER_MATRIX_CARD:
                // Fired only after the challenge is stored, so a handler can ask for the new
                // coordinates at once.
                if (onMatrixCard(body, bodyLength)) firePlain("OnMatrixCardCoordinate");
                break;
            case SMsgLoginServer_MatrixResponse:
                onMatrixResponse(body, bodyLength);
                break;
            default:
                break;
        }
    });
}

// Both failure returns come before any member is written, so an earlier challenge stays usable
// after a bad message.
bool MatrixCardForm::onMatrixCard(const void* body, uint32_t length) {
    using namespace loginproto;
    MatrixChallenge challenge;
    // The length is tested here first so that a false from readMatrixCard below can be logged as a
    // cipher failure instead of a short body.
    if (!body || length < kMatrixCardSize) {
        logShortBody(CTRL_SOURCE, LoginStage::Login, MSG_LOGINSERVER_MATRIX_CARD);
        return false;
    }
    if (!readMatrixCard(body, length, matrixCipher(), challenge)) {
        CTRL_LOG(kLogError, "MatrixCardForm: the challenge could not be deciphered");
        return false;
    }
    // The four key bytes are kept as two halves; sendAnswer must join them again in this same
    // order.
    keyFirst_[0] = challenge.key[0];
    keyFirst_[1] = challenge.key[1];
    keySecond_[0] = challenge.key[2];
    keySecond_[1] = challenge.key[3];
    token_ = challenge.token;
    std::memcpy(rows_, challenge.rows, sizeof rows_);
    std::memcpy(columns_, challenge.columns, sizeof columns_);
    hasChallenge_ = true;
    wipeSecret(&challenge, sizeof challenge);
    return true;
}

// Any result other than zero counts as a refusal. The challenge is kept, so the player can type
// the values again.
void MatrixCardForm::onMatrixResponse(const void* body, uint32_t length) {
    uint32_t result = 0;
    if (!loginproto::readMatrixResponse(body, length, result)) {
        loginproto::logShortBody(CTRL_SOURCE, loginproto::LoginStage::Login,
                                 loginproto::SMsgLoginServer_MatrixResponse);
        return;
    }
    // Accepted: the server's switch to actor selection follows.
    if (result != 0) refreshProgress(CTRL_W("验证失败..."), 1);
}

// The result field is not looked at: the text is shown whatever it says. Passing true cuts the
// text to the announced length, so 8 characters with a textLength of 5 show as 5.
void MatrixCardForm::onServerMessage(const void* body, uint32_t length) {
    loginproto::ServerMessage message;
    if (!loginproto::readServerMessage(body, length, true, message)) {
        loginproto::logShortBody(CTRL_SOURCE, loginproto::LoginStage::Login, loginproto::MSG_LOGINSERVER_MESSAGE);
        return;
    }
    CTRL_LOG(kLogInfo, "LoginForm::onMessage,return has no error!" << message.text);
    // The open event goes first, so the progress display can be up before its text arrives.
    firePlain("OnMatrixCardOnOpenProgressInfo");
    refreshProgress(message.text.c_str(), 0);
}

// Only states 1 (actor selection) and 0 (login) lead away from this form; any other value logs the
// column's error line and the form stays. Without a form manager the leave event still fires but
// no switch follows.
void MatrixCardForm::onSwitchState(const void* body, uint32_t length) {
    using namespace loginproto;
    uint32_t state = 0;
    if (!readSwitchState(body, length, state)) {
        logShortBody(CTRL_SOURCE, LoginStage::Login, MSG_LOGINSERVER_SWITCH_STATE);
        return;
    }
    FormManager* manager = gFormManager;
    switch (state) {
        case kStateSelectActor:
            CTRL_BEST_EFFORT("OnMatrixCardLeave", [] {
                InfoEventArgs args;
                fireFormEvent("OnMatrixCardLeave", args);
            });
            if (manager) manager->switchToSelectActorForm();
            break;
        case kStateLogin:
            CTRL_BEST_EFFORT("OnMatrixCardLeave", [] { firePlain("OnMatrixCardLeave"); });
            if (manager) manager->switchToLoginForm();
            break;
        default:
            CTRL_LOG(kLogError, ::qen::wideToNarrow(switchErrorText(SwitchColumn::MatrixCard)));
            break;
    }
}

// True means only that the index is valid: before a challenge arrives the outputs are both 100.
bool MatrixCardForm::getCoordinate(int32_t index, int32_t& row, int32_t& column) const noexcept {
    if (index < 0 || index > 2) return false;
    row = rows_[index];
    column = columns_[index];
    return true;
}

// Indexes 0 and 1 are only stored, so index 2 has to come last; a value passed after it waits for
// the next sending.
void MatrixCardForm::inputValue(uint16_t value, uint16_t index) {
    if (index > 2) return;
    answers_[index] = value;
    if (index == 2) sendAnswer();
}

void MatrixCardForm::sendAnswer() {
    using namespace loginproto;
    if (!hasChallenge_) {
        // No challenge, no key: the card's values would leave unprotected.
        CTRL_LOG(kLogWarning, "MatrixCardForm::sendAnswer without a challenge, nothing sent");
        return;
    }
    uint8_t key[4] = {keyFirst_[0], keyFirst_[1], keySecond_[0], keySecond_[1]};
    uint8_t body[kMatrixAnswerBodySize] = {};
    // The 14 bytes are the token at 0, rows at 2 to 4, columns at 5 to 7 and the three values at
    // 8, 10 and 12, two bytes each.
    bufferdetail::storeLE(body, token_);
    std::memcpy(body + 2, rows_, 3);
    std::memcpy(body + 5, columns_, 3);
    for (int k = 0; k < 3; ++k) bufferdetail::storeLE(body + 8 + 2 * k, answers_[k]);
    // The values typed in go once; the key and token stay for an answer
    // again after a refusal.
    wipeSecret(answers_, sizeof answers_);
    if (rc4CipherField(matrixCipher(), key, sizeof key, body, sizeof body)) {
        Buffer<256> out;
        if (buildMessage(out, MSG_LOGINSERVER_MATRIX_ANSWER, body, sizeof body)) out.send();
        // The whole capacity is wiped after sending, not just the bytes of this message.
        if (out.data()) wipeSecret(out.data(), out.capacity());
    } else {
        CTRL_LOG(kLogError, "MatrixCardForm: the answer could not be ciphered, nothing sent");
    }
    // Reached on both paths, since after a failed cipher the body may still hold the typed values
    // in plain form.
    wipeSecret(body, sizeof body);
    wipeSecret(key, sizeof key);
}

// The local switch comes first and does not wait for the server; sendSwitchToLogin runs even
// without a form manager.
void MatrixCardForm::backToLogin() {
    CTRL_BEST_EFFORT("OnMatrixCardLeave", [] { firePlain("OnMatrixCardLeave"); });
    if (FormManager* manager = gFormManager) manager->switchToLoginForm();
    loginui::sendSwitchToLogin();
}

void MatrixCardForm::OnDisconnected(INetConnection* connection, uint32_t reason) {
    CTRL_GUARDED("MatrixCardForm::OnDisconnected", [&] {
        FormBase::OnDisconnected(connection, reason);
        refreshProgress(CTRL_W("与服务器断开连接！"), 0);
    });
}

// ---------------------------------------------------------------- script entries

namespace {
// The script entries test this for null and then do nothing, as scripts may call them while
// another form is current.
MatrixCardForm* currentMatrixCardForm() { return formevents::currentFormAs<MatrixCardForm>(); }
}  // namespace

void InputMatrixCardValue(uint16_t value, uint16_t index) {
    CTRL_GUARDED("InputMatrixCardValue", [&] {
        if (MatrixCardForm* form = currentMatrixCardForm()) form->inputValue(value, index);
    });
}

bool GetMatrixCardCoordinate(int32_t index, int32_t& row, int32_t& column) {
    MatrixCardForm* form = currentMatrixCardForm();
    return form && form->getCoordinate(index, row, column);
}

void MatrixCardFormBacktoLoginForm() {
    CTRL_GUARDED("MatrixCardFormBacktoLoginForm", [] {
        if (MatrixCardForm* form = currentMatrixCardForm()) form->backToLogin();
    });
}
