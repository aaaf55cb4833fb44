// The host's game events.
#pragma once
#include <cstdint>

namespace qen {
class IEventExecuteSink {
public:
    virtual void OnExecute(uint16_t eventId, uint8_t sourceType, uint32_t sourceId, const void* data,
                           uint32_t length) = 0;

protected:
    ~IEventExecuteSink() = default;
};
}  // namespace qen

// Source types the library uses.
constexpr uint8_t kSourceGlobal = 1;
constexpr uint8_t kSourceCooling = 6;
constexpr uint8_t kSourceSystem = 8;

// Host events more than one part of the library hears or fires.
constexpr uint16_t kEventCreateHero = 33;   // global: the hero exists
constexpr uint16_t kEventDestroyHero = 34;  // global, while the hero still answers
constexpr uint16_t kEventMapLeft = 301;     // fired by the game form when the map entry ends

class IEventEngine {
public:
    virtual bool subscribe(qen::IEventExecuteSink* sink, uint16_t eventId, uint8_t sourceType, uint32_t sourceId,
                           const char* description) = 0;
    virtual bool unsubscribe(qen::IEventExecuteSink* sink, uint16_t eventId, uint8_t sourceType, uint32_t sourceId) = 0;
    virtual void fireEvent(uint16_t eventId, uint8_t sourceType, uint32_t sourceId, const void* data,
                           uint32_t length) = 0;

protected:
    ~IEventEngine() = default;
};
