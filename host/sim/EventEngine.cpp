/*
 * Keeps subscriptions in order of arrival and calls the matching sinks, synchronously, when an
 * event is fired. Each subscription has a serial number, held in a second list at the same index,
 * so the two lists must change together. Delivery works on a copy of the matches and uses the
 * serials to tell which of them still stand.
 */
#include "host/sim/EventEngine.h"
#include <algorithm>
#include "host/morvek/StandIn.h"

namespace standin {
long EventEngine::find(qen::IEventExecuteSink* sink, uint16_t eventId, uint8_t sourceType, uint32_t sourceId) const {
    for (std::size_t i = 0; i < subs_.size(); ++i) {
        const EventSubscription& s = subs_[i];
        if (s.sink == sink && s.eventId == eventId && s.sourceType == sourceType && s.sourceId == sourceId)
            return static_cast<long>(i);
    }
    return -1;
}

// Source id 0 is compared here like any other value, so a sink may hold one entry for 0 and one
// for source 5; it then hears an event of source 5 twice.
bool EventEngine::subscribe(qen::IEventExecuteSink* sink, uint16_t eventId, uint8_t sourceType, uint32_t sourceId,
                            const char* description) {
    if (!sink || find(sink, eventId, sourceType, sourceId) >= 0) return false;
    noteHostCall("subscribe event " + std::to_string(eventId) + " " + (description ? description : ""));
    subs_.push_back(EventSubscription{sink, eventId, sourceType, sourceId, description ? description : ""});
    serials_.push_back(nextSerial_++);
    return true;
}

bool EventEngine::unsubscribe(qen::IEventExecuteSink* sink, uint16_t eventId, uint8_t sourceType, uint32_t sourceId) {
    long i = find(sink, eventId, sourceType, sourceId);
    if (i < 0) return false;
    noteHostCall("unsubscribe event " + std::to_string(eventId) + " " + subs_[static_cast<std::size_t>(i)].description);
    subs_.erase(subs_.begin() + i);
    serials_.erase(serials_.begin() + i);
    return true;
}

void EventEngine::fireEvent(uint16_t eventId, uint8_t sourceType, uint32_t sourceId, const void* data,
                            uint32_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    noteHostCall("fire event " + std::to_string(eventId));
    // The bytes are copied, so the record outlives the caller's buffer; null data gives an empty
    // record whatever the length says. Recording comes before delivery, so events fired by a sink
    // are listed after this one.
    fired_.push_back(
        FiredEvent{eventId, sourceType, sourceId, p ? std::vector<uint8_t>(p, p + length) : std::vector<uint8_t>()});
    deliver(eventId, sourceType, sourceId, data, length);
}

void EventEngine::deliver(uint16_t eventId, uint8_t sourceType, uint32_t sourceId, const void* data, uint32_t length) {
    struct Target {
        uint64_t serial;
        qen::IEventExecuteSink* sink;
    };
    std::vector<Target> snapshot;
    for (std::size_t i = 0; i < subs_.size(); ++i) {
        const EventSubscription& s = subs_[i];
        if (s.eventId == eventId && s.sourceType == sourceType && (s.sourceId == 0 || s.sourceId == sourceId))
            snapshot.push_back(Target{serials_[i], s.sink});
    }
    // Compared by serial and not by sink: one that unsubscribes and subscribes again during the
    // fire has a new serial and waits for the next event.
    for (const Target& t : snapshot) {
        // Still subscribed? An earlier sink of this fire may have removed it.
        if (std::find(serials_.begin(), serials_.end(), t.serial) == serials_.end()) continue;
        t.sink->OnExecute(eventId, sourceType, sourceId, data, length);
    }
}
}  // namespace standin
