// The account's actor list as the login server sends it: a u16 count and up to
// three 105-byte records, kept as one block laid out like the message body (the
// actor table); the chosen record, the last user's name, and the display views
// of the first two actors.
#pragma once
#include <cstdint>
#include <string>
#include "ModuleAlloc.h"

class EntityView;

// One actor as received; all fields are bytes, so the layout is the wire's.
struct ActorRecord {
    char name[32];  // NUL-terminated inside the field (normally)
    uint8_t level;
    uint8_t sex;
    uint8_t nation;
    uint8_t profession;
    uint8_t faceID[4];       // u32 little-endian
    uint8_t appearance[65];  // equipment shown on the display view
};
static_assert(sizeof(ActorRecord) == 105 && alignof(ActorRecord) == 1, "a record is 105 packed bytes");

class Actor : public ModuleAlloc {
public:
    static constexpr uint32_t kRecordSize = 105;
    static constexpr uint32_t kMaxActors = 3;
    static constexpr uint32_t kNameSize = 32;
    static constexpr uint32_t kViewCount = 2;

    // body: the actor-list message body of length bytes.
    Actor(const void* body, uint32_t length, uint32_t selected);
    ~Actor();
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    // Refills the list from a later actor-list body.
    void reset(const void* body, uint32_t length);
    // Chooses record index (ignored unless below the count).
    void select(uint32_t index);

    const uint16_t& getActorNum() const noexcept { return table_.count; }
    // The count followed by the records; record i at byte 2 + 105 * i.
    const void* getActorTable() const noexcept { return &table_; }
    uint32_t getSelected() const noexcept { return selected_; }
    bool isSelected(uint32_t index) const noexcept { return index == selected_; }

    // Fields of record index; an index of 3 or more reads as an empty record.
    // The name is one shared text, overwritten at each call.
    const std::string& getActorName(uint32_t index) const noexcept;
    const uint8_t& getLevel(uint32_t index) const noexcept { return record(index).level; }
    const uint8_t& getSex(uint32_t index) const noexcept { return record(index).sex; }
    const uint8_t& getNation(uint32_t index) const noexcept { return record(index).nation; }
    const uint8_t& getProfession(uint32_t index) const noexcept { return record(index).profession; }
    const uint32_t& getFaceID(uint32_t index) const noexcept;
    // View of record index (0 or 1), null where none was built.
    EntityView* getView(uint32_t index) const noexcept { return index < kViewCount ? views_[index] : nullptr; }

    // Writes the selected record's name to the last-user file.
    void saveLastUser() const noexcept;
    // Called by the selection form when it releases; nothing to do.
    void release() noexcept {}

    const std::string& getLastUser() const noexcept { return lastUser_; }
    const std::string& getCurrentName() const noexcept { return currentName_; }

    // The last-user file's bytes to a name: a length byte n, then exactly n
    // bytes. False (name cleared) for a short, long or empty file.
    static bool parseLastUser(const uint8_t* bytes, uint32_t length, std::string& name) noexcept;
    // Names equal ignoring the case of ASCII letters, in code page 936: the
    // second byte of a double-byte character is compared as it is.
    static bool sameName(const std::string& a, const std::string& b) noexcept;
    // The name text of a record: up to its terminator, at most the 32-byte
    // field, never ending in half a double-byte character.
    static std::string nameOf(const ActorRecord& record);

    struct Table {
        uint16_t count;
        ActorRecord records[kMaxActors];
    };

private:
    void parse(const void* body, uint32_t length) noexcept;
    void releaseViews() noexcept;
    void buildView(uint32_t index) noexcept;
    void setCurrentName(uint32_t index) noexcept;
    const ActorRecord& record(uint32_t index) const noexcept;

    std::string currentName_;
    uint32_t selected_;
    Table table_;
    EntityView* views_[kViewCount] = {nullptr, nullptr};
    std::string lastUser_;
    // The unaligned faceID fields, copied so that they can be handed out by reference.
    uint32_t faceIds_[kMaxActors] = {};
};
