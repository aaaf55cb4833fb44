// Copies an actor-list message body into a fixed table of up to three records, then extracts names
// and face ids so the accessors can return references. Construction and reset share parse, which
// also drops a selection beyond the new count back to 0.
#define CTRL_SOURCE "..\\Src\\Actor"
#include "login/Actor.h"

#include <algorithm>
#include <cstring>
#include "core/ShellLog.h"

static_assert(offsetof(Actor::Table, records) == 2, "the records follow the count directly");

Actor::Actor(const void* body, uint32_t length, uint32_t selected) : selected_(selected) {
    parse(body, length);
    shellLogRecord("Actor created");
}

Actor::~Actor() { shellLogRecord("Actor released"); }

void Actor::reset(const void* body, uint32_t length) { parse(body, length); }

void Actor::select(uint32_t index) {
    if (index < table_.count) selected_ = index;
}

void Actor::parse(const void* body, uint32_t length) noexcept {
    std::memset(&table_, 0, sizeof(table_));
    if (body && length >= sizeof(uint16_t)) {
        uint16_t announced = 0;
        std::memcpy(&announced, body, sizeof(announced));
        // Only whole records count: a 150-byte body holds (150 - 2) / 105 = 1, whatever larger
        // count it announces.
        const uint32_t present = (length - sizeof(uint16_t)) / kRecordSize;
        const uint32_t count = std::min<uint32_t>({announced, kMaxActors, present});
        table_.count = static_cast<uint16_t>(count);
        std::memcpy(table_.records, static_cast<const uint8_t*>(body) + sizeof(uint16_t), count * kRecordSize);
    }
    if (selected_ >= table_.count) selected_ = 0;
    // Slots past the count are refreshed too, taking empty names and zero ids from the cleared
    // table.
    for (uint32_t i = 0; i < kMaxActors; ++i) {
        const char* name = reinterpret_cast<const char*>(&table_.records[i * kRecordSize]);
        try {
            names_[i].assign(name, strnlen(name, 32));
        } catch (...) {
            names_[i].clear();
        }
        std::memcpy(&faceIds_[i], &table_.records[i * kRecordSize + 36], sizeof(uint32_t));
    }
}
