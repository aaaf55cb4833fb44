// The unlock step: the login server found the account held elsewhere. The
// scripts may ask the server to force the login (the server reports its
// progress and its end) or go back to login; the server's orders move the
// client on to actor selection or back to login. Draws the login scene.
#pragma once
#include <cstdint>
#include "LoginScene.h"

class UnLockForm : public LoginSceneForm {
public:
    static constexpr uint32_t kFormId = 6;

    UnLockForm();
    ~UnLockForm() override;

    uint32_t getFormId() override { return kFormId; }
    void onEnter() override;
    void onLeave() override;
    void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) override;

    void OnDisconnected(INetConnection* connection, uint32_t reason) override;

    // The script entry UnLockFormBacktoLoginForm.
    void backToLogin();
    // The reader of the server's text (action 1).
    void onLoginServerMessage(const void* body, uint32_t length);

private:
    void onSwitchState(const void* body, uint32_t length);
    void onForceLoginProgress(const void* body, uint32_t length);
};
