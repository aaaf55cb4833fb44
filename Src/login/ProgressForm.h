// The screen between actor selection and the game: shows the login queue's
// position and, when the server names the map to enter, loads its scene
// through the shared scene loader and hands over to the game form.
#pragma once
#include <cstdint>
#include "FormBase.h"

namespace qen {
class ImageRect;
}

class ProgressForm : public FormBase {
public:
    static constexpr uint32_t kFormId = 2;
    // Message modules the form reads.
    static constexpr uint16_t kMapEntryModule = 1;
    static constexpr uint16_t kLoginServerModule = 12;

    ProgressForm();
    ~ProgressForm() override;

    uint32_t getFormId() override { return kFormId; }
    void onEnter() override;
    void update() override {}
    void render(qen::IRenderSystem* renderSystem) override;
    void onLeave() override;
    void release() override;
    void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) override;

    // The background picture, built on entering and kept until the next entry.
    const qen::ImageRect* background() const noexcept { return background_; }

private:
    void onMapEntry(uint32_t action, const SMsgHead* head, const void* body, uint32_t length);
    void onLoginServer(uint32_t action, const void* body, uint32_t length);
    void buildBackground() noexcept;
    void dropBackground() noexcept;

    qen::ImageRect* background_ = nullptr;
};
