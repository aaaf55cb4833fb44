// The hero's attack orders and their hero events. So far only the host events
// it holds: 33 and 34 from the creation step until the current form is
// closed, and the hero's 404, 8, 7 and 3 while a hero exists.
#pragma once
#include <cstdint>
#include "ModuleAlloc.h"
#include "client/IEventEngine.h"
#include "morvek/Singleton.h"

class AttackBackup final : public qen::SingletonEx<AttackBackup>, public qen::IEventExecuteSink, public ModuleAlloc {
public:
    // The hero's events, in the order they are subscribed.
    static constexpr uint16_t kHeroEvents[4] = {404, 8, 7, 3};

    AttackBackup();
    ~AttackBackup();
    AttackBackup(const AttackBackup&) = delete;
    AttackBackup& operator=(const AttackBackup&) = delete;

    // Subscribes host events 33 and 34; answers true.
    bool subscribe();
    // Drops the hero's events, then 33 and 34.
    void unsubscribe();

    void OnExecute(uint16_t eventId, uint8_t sourceType, uint32_t sourceId, const void* data, uint32_t length) override;

private:
    void subscribeHero();
    void unsubscribeHero();

    bool globalHeld_ = false;
    bool heroHeld_ = false;
    uint8_t heroSourceType_ = 0;
    uint32_t heroSourceId_ = 0;
};
