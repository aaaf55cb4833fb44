// The matrix security card step of the login: the login server names three
// cells of the player's card (ciphered with a key the challenge carries), the
// scripts show them and pass back the three values typed in, and the form
// sends them ciphered with the same key. The server then orders actor
// selection or the way back to login. Draws the login scene.
#pragma once
#include <cstdint>
#include "LoginScene.h"

class MatrixCardForm : public LoginSceneForm {
public:
    static constexpr uint32_t kFormId = 5;
    // Row and column of a cell before any challenge arrived.
    static constexpr uint8_t kNoCell = 100;

    MatrixCardForm();
    ~MatrixCardForm() override;

    uint32_t getFormId() override { return kFormId; }
    void onEnter() override;
    void onLeave() override;
    // The challenge ends with the form's stay: a later answer has no key.
    void release() override;
    void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) override;

    void OnDisconnected(INetConnection* connection, uint32_t reason) override;

    // The script entry InputMatrixCardValue: index 2 sends the answer.
    void inputValue(uint16_t value, uint16_t index);
    // The script entry GetMatrixCardCoordinate; false (outputs untouched) for
    // an index outside 0 to 2.
    bool getCoordinate(int32_t index, int32_t& row, int32_t& column) const noexcept;
    // The script entry MatrixCardFormBacktoLoginForm.
    void backToLogin();

    // Readers of actions 39, 43 and 1 and the writer of action 41.
    // onMatrixCard answers whether a challenge was kept.
    bool onMatrixCard(const void* body, uint32_t length);
    void onMatrixResponse(const void* body, uint32_t length);
    void onServerMessage(const void* body, uint32_t length);
    void sendAnswer();

private:
    void onSwitchState(const void* body, uint32_t length);
    // Key, token, cells and answers forgotten; the key and the answers wiped.
    void wipeChallenge() noexcept;

    // The challenge key: two bytes from the front of the challenge, two from its end.
    uint8_t keyFirst_[2] = {0, 0};
    uint8_t keySecond_[2] = {0, 0};
    uint16_t token_ = 0;
    uint8_t rows_[3] = {kNoCell, kNoCell, kNoCell};
    uint8_t columns_[3] = {kNoCell, kNoCell, kNoCell};
    uint16_t answers_[3] = {0, 0, 0};
    // Whether a challenge (and with it a key) was kept: without one there is
    // no key to protect the answer, so nothing is sent.
    bool hasChallenge_ = false;
};
