// The in-game form.
// Placeholder: the form's duties of entering, leaving and releasing only.
#pragma once
#include <cstdint>
#include "FormBase.h"

class GameForm : public FormBase {
public:
    static constexpr uint32_t kFormId = 4;

    GameForm();
    ~GameForm() override;

    uint32_t getFormId() override { return kFormId; }
    void onEnter() override;
    void update() override {}
    void render(qen::IRenderSystem* renderSystem) override {}
    void onLeave() override;
    void release() override;
    void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) override {}

    // Asks the login server to go back to actor selection (recorded for now).
    void requestBackToSelectActor() { ++backToSelectRequests_; }
    uint32_t backToSelectRequests() const noexcept { return backToSelectRequests_; }

private:
    uint32_t backToSelectRequests_ = 0;
};
