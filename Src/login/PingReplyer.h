// Answers the gateway's pings (module 5, action 13) and keeps the last ping
// value, which the host reads as the latency.
#pragma once
#include <cstdint>
#include "ModuleAlloc.h"
#include "client/IMessageDispatcher.h"
#include "morvek/Singleton.h"

class PingReplyer final : public IMessageHandler, public qen::SingletonEx<PingReplyer>, public ModuleAlloc {
public:
    PingReplyer() noexcept;
    ~PingReplyer();
    PingReplyer(const PingReplyer&) = delete;
    PingReplyer& operator=(const PingReplyer&) = delete;

    void create() noexcept {}
    // Reached through the gateway client, which holds module 5.
    void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) override;
    // A ping body of exactly 5 bytes sets the value and hands its fifth byte
    // to the base library; every ping is answered with the clock.
    void reply(const void* body, uint32_t length) noexcept;
    uint32_t getLastValue() const noexcept { return lastPing_; }

private:
    uint32_t lastPing_ = 0;
};
