// The login queue and map loading screen.
// Placeholder: the form's duties of entering, leaving and releasing only.
#pragma once
#include <cstdint>
#include "core/FormBase.h"
#include "core/ShellLog.h"

class ProgressForm : public FormBase {
public:
    static constexpr uint32_t kFormId = 2;

    ProgressForm();
    ~ProgressForm() override;

    uint32_t getFormId() override { return kFormId; }
    void onEnter() override;
    void update() override { ++frames.updates; }
    void render(qen::IRenderSystem* renderSystem) override { ++frames.renders; }
    void onLeave() override;
    void release() override;
    void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) override {}

    ShellFrameCounter frames;
};
