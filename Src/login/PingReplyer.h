// Replies to the gateway's pings and keeps the last value.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include <cstdint>
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"
#include "client/IMessageDispatcher.h"

class PingReplyer final : public IMessageHandler, public qen::SingletonEx<PingReplyer>, public ModuleAlloc {
public:
    PingReplyer();
    ~PingReplyer();
    PingReplyer(const PingReplyer&) = delete;
    PingReplyer& operator=(const PingReplyer&) = delete;

    void create() {}
    void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) override {}
    uint32_t getLastValue() const noexcept { return lastPing_; }

private:
    uint32_t lastPing_ = 0;
};
