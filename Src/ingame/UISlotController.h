// The game form's receiver of host game events: once the hero exists it
// listens to the hero's casting events and starts or stops the cast bar.
// The game form holds one, calls create on entering and close on leaving.
#pragma once
#include <cstdint>
#include "ModuleAlloc.h"
#include "client/IEventEngine.h"

// Host events it reads.
constexpr uint16_t kEventCastText = 31;  // exactly 36 bytes; read and dropped
constexpr uint16_t kEventCastStop = 32;
constexpr uint16_t kEventCastStart = 400;  // exactly 8 bytes: u32 skill id * 1000 + level; u32 value
constexpr uint16_t kEventCastBreak = 401;
constexpr uint16_t kEventCastOther = 403;

class UISlotController : public qen::IEventExecuteSink, public ModuleAlloc {
public:
    UISlotController();
    // Drops every host event subscription still held.
    ~UISlotController();
    UISlotController(const UISlotController&) = delete;
    UISlotController& operator=(const UISlotController&) = delete;

    // Game form entry: (re)subscribes the hero-created event.
    void create();
    // Game form exit; the host event subscriptions stay.
    void close();
    bool isCreated() const noexcept { return created_; }
    bool heroEventsHeld() const noexcept { return heroEventsHeld_; }

    void OnExecute(uint16_t eventId, uint8_t sourceType, uint32_t sourceId, const void* data, uint32_t length) override;

private:
    void onHostEvent(uint16_t eventId, const void* data, uint32_t length);
    void init();
    void subscribeHeroEvents();
    void unsubscribeHeroEvents(uint8_t sourceType);

    bool created_ = false;
    bool createHeroHeld_ = false;
    bool heroEventsHeld_ = false;
    uint8_t heroSourceType_ = 0;
};
