// The account's actor list as the login server sends it: a u16 count and up
// to three 105-byte records, kept as one block laid out like the message body.
// Placeholder: the records are kept, nothing else is read from them yet.
#pragma once
#include <cstdint>
#include <string>
#include "ModuleAlloc.h"

class Actor : public ModuleAlloc {
public:
    static constexpr uint32_t kRecordSize = 105;
    static constexpr uint32_t kMaxActors = 3;

    Actor(const void* body, uint32_t length, uint32_t selected);
    ~Actor();
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    // Refills the list from a later actor-list body.
    void reset(const void* body, uint32_t length);
    void select(uint32_t index);
    const uint16_t& getActorNum() const noexcept { return table_.count; }
    // The count followed by the records.
    const void* getActorTable() const noexcept { return &table_; }
    uint32_t getSelected() const noexcept { return selected_; }
    bool isSelected(uint32_t index) const noexcept { return index == selected_; }

    // Fields of record `index` (an index of 3 or more reads record 0).
    const std::string& getActorName(uint32_t index) const noexcept { return names_[slot(index)]; }
    const uint8_t& getLevel(uint32_t index) const noexcept { return field(index, 32); }
    const uint8_t& getSex(uint32_t index) const noexcept { return field(index, 33); }
    const uint8_t& getNation(uint32_t index) const noexcept { return field(index, 34); }
    const uint8_t& getProfession(uint32_t index) const noexcept { return field(index, 35); }
    const uint32_t& getFaceID(uint32_t index) const noexcept { return faceIds_[slot(index)]; }

    struct Table {
        uint16_t count;
        uint8_t records[kRecordSize * kMaxActors];
    };

private:
    void parse(const void* body, uint32_t length) noexcept;
    static uint32_t slot(uint32_t index) noexcept { return index < kMaxActors ? index : 0; }
    const uint8_t& field(uint32_t index, uint32_t offset) const noexcept {
        return table_.records[slot(index) * kRecordSize + offset];
    }

    uint32_t selected_;
    Table table_;
    // Copies of the unaligned or text fields, so that they can be handed out by reference.
    std::string names_[kMaxActors];
    uint32_t faceIds_[kMaxActors] = {};
};
