// The argument objects of script events. Their layouts (fields in order, with
// these types) are a contract with the host and the scripts, who read the
// fields in place.
//
// Field names: a field with a role keeps the role's name; a field known only
// by its position is named after its type and its rank among the positional
// fields of that type in the class, counted from 1 (u8_1, u32_2, string_3,
// f32_1, u64_1, block_1). The script layer's argument package uses the same
// names.
//
// Every scalar field that a constructor gives no value of its own starts at 0,
// so a script never reads an unset field.
#pragma once
#include <cstdint>
#include <string>
#include "Export.h"
#include "ModuleAlloc.h"

class Actor;

class CTRL_API EventArgs : public ModuleAlloc {
public:
    EventArgs();
    EventArgs(const EventArgs& other);
    EventArgs& operator=(const EventArgs& other);
    virtual ~EventArgs();

    bool handled;
};

// Copy, assignment and destructor of every class below are member by member
// (handled included) and defined out of line, so that they are the library's
// exported operations.
#define CTRL_EVENTARGS_COMMON(Class)      \
    Class(const Class& other);            \
    Class& operator=(const Class& other); \
    ~Class() override

class CTRL_API InfoEventArgs : public EventArgs {
public:
    InfoEventArgs();
    CTRL_EVENTARGS_COMMON(InfoEventArgs);
    void setString(const std::string& value);
    const std::string& getString() const;

    std::string text;
};

class CTRL_API RefreshProgressInfoArgs : public EventArgs {
public:
    static constexpr uint32_t kTextCapacity = 384;  // 383 characters and the NUL

    RefreshProgressInfoArgs(const char* info, int32_t kindValue);
    RefreshProgressInfoArgs(const char* info, int32_t kindValue, uint16_t progressValue);
    CTRL_EVENTARGS_COMMON(RefreshProgressInfoArgs);
    // Replaces the text (cut to 383 characters) and the kind; progress is kept.
    void SetInfo(const char* info, int32_t kindValue);

    char text[kTextCapacity];
    int32_t kind;
    uint16_t progress;
};

class CTRL_API LoginProgressInfoEventArgs : public EventArgs {
public:
    LoginProgressInfoEventArgs();
    CTRL_EVENTARGS_COMMON(LoginProgressInfoEventArgs);

    uint32_t first;
    uint32_t second;
};

// Reads the actor list at the time of each call; neither copies nor owns it.
// An index at or past the number of records (or no list) answers a neutral
// value: empty name, 0, false.
class CTRL_API ActorInfoEventArgs : public EventArgs {
public:
    explicit ActorInfoEventArgs(Actor* list);
    CTRL_EVENTARGS_COMMON(ActorInfoEventArgs);

    const std::string& getActorName(uint32_t index) const;
    const uint8_t& getLevel(uint32_t index) const;
    const uint8_t& getSex(uint32_t index) const;
    const uint8_t& getNation(uint32_t index) const;
    const uint8_t& getProfession(uint32_t index) const;
    const uint32_t& getFaceID(uint32_t index) const;
    bool isSelected(uint32_t index) const;
    const uint16_t& getActorNum() const;

    Actor* actors;

private:
    bool hasRecord(uint32_t index) const;
};

class CTRL_API SelectedActorEventArgs : public EventArgs {
public:
    SelectedActorEventArgs();
    CTRL_EVENTARGS_COMMON(SelectedActorEventArgs);

    uint8_t level;
    uint8_t profession;
    std::string name;
    uint8_t nation;
};

class CTRL_API GameEntityArgs : public EventArgs {
public:
    GameEntityArgs();
    CTRL_EVENTARGS_COMMON(GameEntityArgs);

    uint32_t entity;  // the clicked host entity, 0 when none
    uint32_t flags;   // the mouse message's key flags
    uint32_t param;   // the mouse message's word at its offset 8
    uint32_t kind;    // the mouse message's type
};

class CTRL_API StartTravelArgs : public EventArgs {
public:
    StartTravelArgs();
    CTRL_EVENTARGS_COMMON(StartTravelArgs);

    uint32_t mapId;
    uint32_t x;
    uint32_t y;
};

class CTRL_API TaskSessionArgs : public EventArgs {
public:
    TaskSessionArgs();
    CTRL_EVENTARGS_COMMON(TaskSessionArgs);

    uint32_t u32_1;
    std::string string_1;
    std::string string_2;
    std::string string_3;
    std::string string_4;
};

class CTRL_API VisitPersonHelperArgs : public EventArgs {
public:
    static constexpr uint32_t kBlockSize = 32;

    VisitPersonHelperArgs();
    CTRL_EVENTARGS_COMMON(VisitPersonHelperArgs);

    uint32_t u32_1;
    uint32_t u32_2;
    uint32_t u32_3;
    uint64_t u64_1;
    uint8_t block_1[kBlockSize];
};

class CTRL_API EventTargetorArgs : public EventArgs {
public:
    EventTargetorArgs();
    CTRL_EVENTARGS_COMMON(EventTargetorArgs);

    uint32_t idLow;
    uint32_t idHigh;
    uint8_t flag;
};

class CTRL_API PropertyUpdateArgs : public EventArgs {
public:
    PropertyUpdateArgs();
    CTRL_EVENTARGS_COMMON(PropertyUpdateArgs);

    std::string text;
    uint32_t u32_1;
    uint32_t u32_2;
    uint32_t u32_3;
    uint32_t u32_4;
    uint32_t u32_5;
};

class CTRL_API MinimapObjectArgs : public EventArgs {
public:
    MinimapObjectArgs();
    CTRL_EVENTARGS_COMMON(MinimapObjectArgs);

    uint8_t u8_1;
    uint32_t u32_1;
    float f32_1;
    float f32_2;
    std::string string_1;
    std::string string_2;
    uint32_t u32_2;
    uint32_t u32_3;
    float f32_3;
};

class CTRL_API UpdateSafeAreaArgs : public EventArgs {
public:
    UpdateSafeAreaArgs();
    CTRL_EVENTARGS_COMMON(UpdateSafeAreaArgs);

    std::string areaName;
};

class CTRL_API EventDidaArgs : public EventArgs {
public:
    EventDidaArgs();
    CTRL_EVENTARGS_COMMON(EventDidaArgs);

    uint32_t u32_1;
    uint32_t u32_2;
    uint32_t u32_3;
    uint32_t u32_4;
    std::string string_1;
    uint8_t u8_1;
    uint8_t u8_2;
};

class CTRL_API WindowArgs : public EventArgs {
public:
    WindowArgs();
    CTRL_EVENTARGS_COMMON(WindowArgs);

    std::string windowName;
    float f32_1;
    float f32_2;
    float f32_3;
    float f32_4;
};

class CTRL_API UpdateProgressBarArgs : public EventArgs {
public:
    UpdateProgressBarArgs();
    CTRL_EVENTARGS_COMMON(UpdateProgressBarArgs);

    std::string string_1;
    std::string string_2;
};

class CTRL_API ShortcutItemSelectStateArgs : public EventArgs {
public:
    ShortcutItemSelectStateArgs();
    CTRL_EVENTARGS_COMMON(ShortcutItemSelectStateArgs);

    uint8_t u8_1;
    uint32_t u32_1;
    uint32_t u32_2;
};

class CTRL_API SlotCountChangedArgs : public EventArgs {
public:
    SlotCountChangedArgs();
    CTRL_EVENTARGS_COMMON(SlotCountChangedArgs);

    uint32_t u32_1;
};

class CTRL_API SkillUpdateArgs : public EventArgs {
public:
    SkillUpdateArgs();
    CTRL_EVENTARGS_COMMON(SkillUpdateArgs);

    uint8_t u8_1;
    uint8_t u8_2;
    uint32_t u32_1;
    std::string string_1;
    std::string string_2;
    std::string string_3;
    std::string string_4;
    std::string string_5;
    std::string string_6;
};

class CTRL_API SkillTrainArgs : public EventArgs {
public:
    SkillTrainArgs();
    CTRL_EVENTARGS_COMMON(SkillTrainArgs);

    std::string string_1;
    std::string string_2;
    uint32_t u32_1;
    uint32_t u32_2;
};

class CTRL_API TargetorEventArgs : public EventArgs {
public:
    TargetorEventArgs();
    CTRL_EVENTARGS_COMMON(TargetorEventArgs);

    std::string string_1;
    uint32_t u32_1;
};

class CTRL_API PackEventArgs : public EventArgs {
public:
    PackEventArgs();
    CTRL_EVENTARGS_COMMON(PackEventArgs);
    void setCustomString(const std::string& value);
    const std::string& getCustomString() const;

    std::string custom;
    uint32_t u32_1;
    uint8_t u8_1;
    uint32_t u32_2;
    uint32_t u32_3;
    uint8_t u8_2;
    uint8_t u8_3;
    std::string string_1;
    std::string string_2;
    std::string string_3;
    uint32_t u32_4;
    uint8_t u8_4;
    uint32_t u32_5;
    uint32_t u32_6;
    uint8_t u8_5;
    uint8_t u8_6;
};

class CTRL_API LoginQueueEventArgs : public EventArgs {
public:
    LoginQueueEventArgs();
    CTRL_EVENTARGS_COMMON(LoginQueueEventArgs);

    uint32_t u32_1;
};

class CTRL_API CoolingEventArgs : public EventArgs {
public:
    CoolingEventArgs();
    CTRL_EVENTARGS_COMMON(CoolingEventArgs);

    std::string string_1;
    uint32_t u32_1;
    uint32_t u32_2;
    uint32_t u32_3;
    float f32_1;
};

class CTRL_API BuffStateArgs : public EventArgs {
public:
    BuffStateArgs();
    CTRL_EVENTARGS_COMMON(BuffStateArgs);

    uint32_t u32_1;
    uint32_t u32_2;
    std::string string_1;
    uint32_t u32_3;
    uint32_t u32_4;
    std::string string_2;
    std::string string_3;
};

class CTRL_API MapObjectArgs : public EventArgs {
public:
    MapObjectArgs();
    CTRL_EVENTARGS_COMMON(MapObjectArgs);

    uint8_t u8_1;
    std::string string_1;
    std::string string_2;
    std::string string_3;
    std::string string_4;
};

class CTRL_API ActorProperytyArgs : public EventArgs {
public:
    ActorProperytyArgs();
    CTRL_EVENTARGS_COMMON(ActorProperytyArgs);

    uint8_t u8_1;
    uint8_t u8_2;
    std::string string_1;
    std::string string_2;
    std::string string_3;
    std::string string_4;
    std::string string_5;
    std::string string_6;
    std::string string_7;
};

class CTRL_API RequestTradeArgs : public EventArgs {
public:
    RequestTradeArgs();
    CTRL_EVENTARGS_COMMON(RequestTradeArgs);

    std::string string_1;
};

class CTRL_API TradeFormArgs : public EventArgs {
public:
    TradeFormArgs();
    CTRL_EVENTARGS_COMMON(TradeFormArgs);

    std::string string_1;
    std::string string_2;
    uint8_t u8_1;
    uint8_t u8_2;
    uint32_t u32_1;
    uint32_t u32_2;
};

class CTRL_API EventDataArgs : public EventArgs {
public:
    EventDataArgs();
    CTRL_EVENTARGS_COMMON(EventDataArgs);

    uint32_t u32_1;
    uint32_t u32_2;
    uint32_t u32_3;
};

class CTRL_API EventTimerArgs : public EventArgs {
public:
    EventTimerArgs();
    CTRL_EVENTARGS_COMMON(EventTimerArgs);

    uint32_t u32_1;
};

class CTRL_API EventLoginUserArgs : public EventArgs {
public:
    EventLoginUserArgs();
    CTRL_EVENTARGS_COMMON(EventLoginUserArgs);

    std::string string_1;
    uint8_t u8_1;
    std::string string_2;
};

class CTRL_API EventMsgArgs : public EventArgs {
public:
    EventMsgArgs();
    CTRL_EVENTARGS_COMMON(EventMsgArgs);

    uint32_t u32_1;
    std::string string_1;
};

#undef CTRL_EVENTARGS_COMMON

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(EventArgs) == 8, "virtual table pointer, then handled");
static_assert(sizeof(ActorInfoEventArgs) == 12, "the base, then the actor list's pointer");
#endif
