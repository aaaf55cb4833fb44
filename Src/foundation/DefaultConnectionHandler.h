// Holds the server connection while no form does: between the leave of one
// form and the enter of the next, and after a form's release. Never current.
#pragma once
#include "FormBase.h"
#include "morvek/Singleton.h"

class DefaultConnectionHandler : public FormBase, public qen::SingletonEx<DefaultConnectionHandler> {
public:
    static constexpr uint32_t kFormId = 7;

    DefaultConnectionHandler() = default;
    ~DefaultConnectionHandler() override;

    uint32_t getFormId() override { return kFormId; }
    void onEnter() override {}
    void update() override {}
    void render(qen::IRenderSystem* renderSystem) override {}
    void onLeave() override {}
    void release() override {}
};
