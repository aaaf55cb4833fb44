// The host's game events. A subscription with source id 0 hears every source
// of its type. Sinks may (un)subscribe inside OnExecute: a fire walks a
// snapshot and skips the entries removed meanwhile.
#pragma once
#include <cstdint>
#include <vector>
#include "client/IEventEngine.h"
#include "host/sim/StandInHost.h"

namespace standin {
class EventEngine final : public IEventEngine {
public:
    // False for a null sink or a subscription that already exists.
    bool subscribe(qen::IEventExecuteSink* sink, uint16_t eventId, uint8_t sourceType, uint32_t sourceId,
                   const char* description) override;
    bool unsubscribe(qen::IEventExecuteSink* sink, uint16_t eventId, uint8_t sourceType, uint32_t sourceId) override;
    // Recorded, and delivered to the matching subscribers.
    void fireEvent(uint16_t eventId, uint8_t sourceType, uint32_t sourceId, const void* data, uint32_t length) override;

    // Delivered only (the host's own events are not recorded as fired by the library).
    void deliver(uint16_t eventId, uint8_t sourceType, uint32_t sourceId, const void* data, uint32_t length);

    const std::vector<EventSubscription>& subscriptions() const { return subs_; }
    const std::vector<FiredEvent>& firedEvents() const { return fired_; }
    void clearRecords() { fired_.clear(); }

private:
    long find(qen::IEventExecuteSink* sink, uint16_t eventId, uint8_t sourceType, uint32_t sourceId) const;

    std::vector<EventSubscription> subs_;
    std::vector<uint64_t> serials_;  // parallel to subs_
    uint64_t nextSerial_ = 1;
    std::vector<FiredEvent> fired_;
};
}  // namespace standin
