// The unlock step: the login server found the account held elsewhere. The
// scripts may ask the server to force the login (the server reports its
// progress and its end) or go back to login; the server's orders move the
// client on to actor selection or back to login. Draws the login scene.
#pragma once
#include <cstdint>
#include "core/FormBase.h"
#include "core/ShellLog.h"

class UIModelHolder;
namespace qen {
class Camera;
class ImageRect;
class Viewport;
}  // namespace qen

class UnLockForm : public FormBase {
public:
    static constexpr uint32_t kFormId = 6;

    UnLockForm();
    ~UnLockForm() override;

    uint32_t getFormId() override { return kFormId; }
    void onEnter() override;
    void update() override { ++frames.updates; }
    void render(qen::IRenderSystem* renderSystem) override;
    void onLeave() override;
    void release() override;
    void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) override;

    void OnDisconnected(INetConnection* connection, uint32_t reason) override;

    // The script entry UnLockFormBacktoLoginForm.
    void backToLogin();
    // The reader of the server's text (action 1).
    void onLoginServerMessage(const void* body, uint32_t length);

    ShellFrameCounter frames;

private:
    void onSwitchState(const void* body, uint32_t length);
    void onForceLoginProgress(const void* body, uint32_t length);
    void releaseScene() noexcept;

    qen::ImageRect* background_ = nullptr;
    UIModelHolder* model_ = nullptr;
    qen::Camera* camera_ = nullptr;
    qen::Viewport* viewport_ = nullptr;
};
