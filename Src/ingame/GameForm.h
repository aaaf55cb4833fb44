// The in-game form: while it is current it drives the world-control and HUD
// managers every frame, reads the map entries, the login server's texts and
// orders and the world service's answers, keeps the game window's title, and
// resumes the game on a new connection when a connection error allows it.
#pragma once
#include <cstdint>
#include <string>
#include "FormBase.h"
#include "UISlotController.h"
#include "client/IEventEngine.h"
#include "morvek/Stream.h"

class GameForm : public FormBase, public qen::IEventExecuteSink {
public:
    static constexpr uint32_t kFormId = 4;
    // Message modules the form reads.
    static constexpr uint16_t kMapEntryModule = 1;
    static constexpr uint16_t kLoginServerModule = 12;
    static constexpr uint16_t kWorldServiceModule = 33;

    // World service (module 33) actions.
    static constexpr uint16_t MSG_WORLD_ANTI_ADDICT = 4;
    static constexpr uint16_t MSG_WORLD_ANTI_ADDICT_RET = 5;
    static constexpr uint16_t MSG_WORLD_NPC_ACTIVE_CARD = 8;
    static constexpr uint16_t MSG_WORLD_NPC_ACTIVE_CARD_RET = 9;
    static constexpr uint32_t kWorldAnswerSize = 132;  // u32 (not read); char text[128]
    static constexpr uint32_t kWorldAnswerText = 128;
    static constexpr uint32_t kTextField = 32;  // each request text: at most 31 bytes and a zero

    // Host events the form fires (source type 8, id 0) and hears.
    static constexpr uint16_t kEventFormEntered = 802;
    static constexpr uint16_t kEventMapLoaded = 300;

    GameForm();
    // The form's own registrations are undone by onLeave and release.
    ~GameForm() override;

    uint32_t getFormId() override { return kFormId; }
    // Key messages (types 6, 7 and 8 included) change nothing in the game form.
    void onKeyMessage(const KeyMessage* message) override {}
    void onEnter() override;
    void update() override;
    void render(qen::IRenderSystem* renderSystem) override;
    void onLeave() override;
    void release() override;
    void getHoverText(qen::TextString* out) override;

    // IMessageHandler: modules 1, 12 and 33.
    void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) override;

    // qen::IConnectionEventHandler
    void OnAccept(INetConnection* connection, uint32_t value) override {}
    void OnConnected(INetConnection* connection) override;
    void OnDisconnected(INetConnection* connection, uint32_t reason) override;
    void OnError(INetConnection* connection, uint32_t errorCode) override;

    // qen::IEventExecuteSink: the hero's name goes into the window title.
    void OnExecute(uint16_t eventId, uint8_t sourceType, uint32_t sourceId, const void* data, uint32_t length) override;

    // Asks the login server to go back to actor selection (switch state 1).
    void requestBackToSelectActor();
    // World-service requests. The ID number is a secret: never logged, and
    // the copies made for the send are wiped.
    void removeAntiAddict(const std::string& name, const std::string& idNumber);
    void doNPCActiveCard(const std::string& code);

    UISlotController& slotController() noexcept { return slotController_; }
    bool resumeAllowed() const noexcept { return resumeAllowed_ != 0; }
    bool visualSwitch() const noexcept { return visualSwitch_ != 0; }

private:
    void onMapEntry(uint32_t action, const SMsgHead* head, const void* body, uint32_t length);
    void onLoginServer(uint32_t action, const void* body, uint32_t length);
    void onWorldService(uint32_t action, const void* body, uint32_t length);
    bool canResume(std::string& address, uint16_t& port) const;
    void unsubscribeCreateHero() noexcept;
    void restoreWindowTitle() noexcept;

    UISlotController slotController_;
    std::string savedTitle_;
    qen::TextString hoverText_;
    uint8_t visualSwitch_ = 1;
    uint8_t resumeAllowed_ = 1;
    // What the form holds with the host, so that nothing outlives it.
    bool createHeroHeld_ = false;
    bool worldServiceHeld_ = false;
};
