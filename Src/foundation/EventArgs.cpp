// Defines how the argument objects handed to event subscribers are built, copied and destroyed,
// plus the few accessors that do work of their own. The constructors with a list give plain fields
// a fixed start value, mostly zero, and one macro supplies memberwise copies. Two parts hold
// logic: the progress text, which is cut to fit a fixed area, and the actor getters, which go
// through one index check before they forward to the actor list.
#define CTRL_SOURCE "..\\Src\\EventArgs"
#include "EventArgs.h"

#include <cstring>

#include "Actor.h"

namespace {
// Copies text into the fixed area, cut to capacity - 1 characters, always
// terminated. A null text leaves the area empty.
void copyCut(char* area, uint32_t capacity, const char* text) noexcept {
    // Null is answered apart because strnlen must not be given it.
    if (!text) {
        area[0] = '\0';
        return;
    }
    // With a capacity of 8 and a text of 10 characters, n is 7: the text fills area[0] to area[6]
    // and the terminator goes to area[7]. strnlen stops looking after capacity - 1 characters, so
    // a longer source is not read past that point. The capacity must be at least 1, because 0 - 1
    // wraps to the largest unsigned value.
    const std::size_t n = strnlen(text, capacity - 1);
    std::memcpy(area, text, n);
    area[n] = '\0';
}

// Neutral answers of the actor getters; a script reading past the list gets
// these instead of whatever lies behind the records.
const std::string kNoName;
// The getters answer by reference, so the neutral values need storage that outlives the call.
// Their types match the getters' return types exactly: a literal 0 or a constant of another type
// in the conditional would produce a temporary, and the returned reference would dangle.
const uint8_t kNoByte = 0;
const uint32_t kNoWord = 0;
const uint16_t kNoCount = 0;
}  // namespace

// Defines the copy constructor, copy assignment and destructor of one argument class, each working
// member by member. The default constructor is left out because the classes differ in their start
// values. The last line brings its own semicolon, so a use of the macro takes none.
#define CTRL_EVENTARGS_DEFAULTS(Class)                     \
    Class::Class(const Class& other) = default;            \
    Class& Class::operator=(const Class& other) = default; \
    Class::~Class() = default;

// ---------------------------------------------------------------- EventArgs
EventArgs::EventArgs() : handled(false) {}
// Written out by hand to the same effect as the macro. The handled flag is copied with the rest,
// so a copy of arguments that were already handled starts out handled.
EventArgs::EventArgs(const EventArgs& other) = default;
EventArgs& EventArgs::operator=(const EventArgs& other) = default;
EventArgs::~EventArgs() = default;

// ---------------------------------------------------------------- InfoEventArgs
InfoEventArgs::InfoEventArgs() = default;
// The copy has a text of its own; a later setString on one object does not show in the other.
CTRL_EVENTARGS_DEFAULTS(InfoEventArgs)
void InfoEventArgs::setString(const std::string& value) { text = value; }
// The reference leads into this object: it ends with the object, and its content changes with the
// next setString.
const std::string& InfoEventArgs::getString() const { return text; }

// ---------------------------------------------------------------- RefreshProgressInfoArgs
RefreshProgressInfoArgs::RefreshProgressInfoArgs(const char* info, int32_t kindValue)
    : RefreshProgressInfoArgs(info, kindValue, 0) {}

// The two-argument constructor delegates here with a progress of 0, so both ways of building the
// object cut the text and clear the tail.
RefreshProgressInfoArgs::RefreshProgressInfoArgs(const char* info, int32_t kindValue, uint16_t progressValue)
    : kind(kindValue), progress(progressValue) {
    copyCut(text, kTextCapacity, info);
    // The rest of the area too: a script or the host may read all of it.
    const std::size_t used = std::strlen(text);
    // copyCut has terminated the text, so strlen above stays inside the area. With 5 characters
    // stored, clearing starts at text[5], the terminator itself, and runs to the last byte. At
    // full length, one byte is left to clear.
    std::memset(text + used, 0, kTextCapacity - used);
}

CTRL_EVENTARGS_DEFAULTS(RefreshProgressInfoArgs)

void RefreshProgressInfoArgs::SetInfo(const char* info, int32_t kindValue) {
    copyCut(text, kTextCapacity, info);
    kind = kindValue;
}

// ---------------------------------------------------------------- LoginProgressInfoEventArgs
LoginProgressInfoEventArgs::LoginProgressInfoEventArgs() : first(0), second(0) {}
CTRL_EVENTARGS_DEFAULTS(LoginProgressInfoEventArgs)

// ---------------------------------------------------------------- ActorInfoEventArgs
ActorInfoEventArgs::ActorInfoEventArgs(Actor* list) : actors(list) {}
// Copying takes over the reference to the list, not the records: the copy and the original read
// the same Actor, and a change there shows in both.
CTRL_EVENTARGS_DEFAULTS(ActorInfoEventArgs)

bool ActorInfoEventArgs::hasRecord(uint32_t index) const {
    // Each getter that takes an index asks here first. The pointer is tested before it is used;
    // then the index must lie below the reported count, and below kMaxActors even if the count is
    // larger. With a count of 2, indexes 0 and 1 pass and 2 fails; without a list, every index
    // fails.
    return actors && index < actors->getActorNum() && index < Actor::kMaxActors;
}

// The conditional reaches the list only after the check has passed, so a bad index touches no
// record. Failed calls share the one kNoName object.
const std::string& ActorInfoEventArgs::getActorName(uint32_t index) const {
    return hasRecord(index) ? actors->getActorName(index) : kNoName;
}
// A 0 can be a real value or the neutral answer. A caller that must tell them apart compares the
// index with getActorNum() first.
const uint8_t& ActorInfoEventArgs::getLevel(uint32_t index) const {
    return hasRecord(index) ? actors->getLevel(index) : kNoByte;
}
const uint8_t& ActorInfoEventArgs::getSex(uint32_t index) const {
    return hasRecord(index) ? actors->getSex(index) : kNoByte;
}
const uint8_t& ActorInfoEventArgs::getNation(uint32_t index) const {
    return hasRecord(index) ? actors->getNation(index) : kNoByte;
}
const uint8_t& ActorInfoEventArgs::getProfession(uint32_t index) const {
    return hasRecord(index) ? actors->getProfession(index) : kNoByte;
}
// Uses the 32-bit constant, to match the return type.
const uint32_t& ActorInfoEventArgs::getFaceID(uint32_t index) const {
    return hasRecord(index) ? actors->getFaceID(index) : kNoWord;
}
// Answers by value, so it needs no stored constant; && stops at a failed check and the list is not
// asked.
bool ActorInfoEventArgs::isSelected(uint32_t index) const { return hasRecord(index) && actors->isSelected(index); }
// Takes no index, so testing the pointer is enough. The count is passed on as reported, without
// the kMaxActors cap; a loop that runs up to it is still kept in range by hasRecord in the
// getters.
const uint16_t& ActorInfoEventArgs::getActorNum() const { return actors ? actors->getActorNum() : kNoCount; }

// ---------------------------------------------------------------- SelectedActorEventArgs
SelectedActorEventArgs::SelectedActorEventArgs() : level(0), profession(0), nation(0) {}
CTRL_EVENTARGS_DEFAULTS(SelectedActorEventArgs)

// ---------------------------------------------------------------- GameEntityArgs
GameEntityArgs::GameEntityArgs() : entity(0), flags(0), param(0), kind(0) {}
CTRL_EVENTARGS_DEFAULTS(GameEntityArgs)

// ---------------------------------------------------------------- StartTravelArgs
StartTravelArgs::StartTravelArgs() : mapId(0), x(0), y(0) {}
CTRL_EVENTARGS_DEFAULTS(StartTravelArgs)

// ---------------------------------------------------------------- TaskSessionArgs
TaskSessionArgs::TaskSessionArgs() : u32_1(0) {}
CTRL_EVENTARGS_DEFAULTS(TaskSessionArgs)

// ---------------------------------------------------------------- VisitPersonHelperArgs
VisitPersonHelperArgs::VisitPersonHelperArgs() : u32_1(0), u32_2(0), u32_3(0), u64_1(0), block_1{} {}
// The empty braces on block_1 value-initialize the whole block. A plain array left out of the list
// would start with indeterminate content.
CTRL_EVENTARGS_DEFAULTS(VisitPersonHelperArgs)

// ---------------------------------------------------------------- EventTargetorArgs
EventTargetorArgs::EventTargetorArgs() : idLow(0), idHigh(0), flag(0) {}
CTRL_EVENTARGS_DEFAULTS(EventTargetorArgs)

// ---------------------------------------------------------------- PropertyUpdateArgs
PropertyUpdateArgs::PropertyUpdateArgs() : u32_1(0), u32_2(0), u32_3(0), u32_4(0), u32_5(0) {}
CTRL_EVENTARGS_DEFAULTS(PropertyUpdateArgs)

// ---------------------------------------------------------------- MinimapObjectArgs
MinimapObjectArgs::MinimapObjectArgs() : u8_1(0), u32_1(0), f32_1(0.0f), f32_2(0.0f), u32_2(0), u32_3(0), f32_3(0.0f) {}
// Members are initialized in the order of their declaration, whatever order the list has. The list
// uses constants only, so no start value depends on another member.
CTRL_EVENTARGS_DEFAULTS(MinimapObjectArgs)

// ---------------------------------------------------------------- UpdateSafeAreaArgs
UpdateSafeAreaArgs::UpdateSafeAreaArgs() = default;
// With a defaulted constructor, start values can come only from the class definition or from the
// members' own constructors. A plain field added to this class needs an initializer there, or a
// list here as in the neighbouring classes.
CTRL_EVENTARGS_DEFAULTS(UpdateSafeAreaArgs)

// ---------------------------------------------------------------- EventDidaArgs
EventDidaArgs::EventDidaArgs() : u32_1(0), u32_2(0), u32_3(0), u32_4(0), u8_1(0), u8_2(0) {}
CTRL_EVENTARGS_DEFAULTS(EventDidaArgs)

// ---------------------------------------------------------------- WindowArgs
WindowArgs::WindowArgs() : f32_1(0.0f), f32_2(0.0f), f32_3(0.0f), f32_4(0.0f) {}
CTRL_EVENTARGS_DEFAULTS(WindowArgs)

// ---------------------------------------------------------------- UpdateProgressBarArgs
UpdateProgressBarArgs::UpdateProgressBarArgs() = default;
CTRL_EVENTARGS_DEFAULTS(UpdateProgressBarArgs)

// ---------------------------------------------------------------- ShortcutItemSelectStateArgs
ShortcutItemSelectStateArgs::ShortcutItemSelectStateArgs() : u8_1(0), u32_1(0), u32_2(0) {}
CTRL_EVENTARGS_DEFAULTS(ShortcutItemSelectStateArgs)

// ---------------------------------------------------------------- SlotCountChangedArgs
SlotCountChangedArgs::SlotCountChangedArgs() : u32_1(0) {}
CTRL_EVENTARGS_DEFAULTS(SlotCountChangedArgs)

// ---------------------------------------------------------------- SkillUpdateArgs
SkillUpdateArgs::SkillUpdateArgs() : u8_1(0), u8_2(0), u32_1(0) {}
CTRL_EVENTARGS_DEFAULTS(SkillUpdateArgs)

// ---------------------------------------------------------------- SkillTrainArgs
SkillTrainArgs::SkillTrainArgs() : u32_1(0), u32_2(0) {}
CTRL_EVENTARGS_DEFAULTS(SkillTrainArgs)

// ---------------------------------------------------------------- TargetorEventArgs
TargetorEventArgs::TargetorEventArgs() : u32_1(0) {}
CTRL_EVENTARGS_DEFAULTS(TargetorEventArgs)

// ---------------------------------------------------------------- PackEventArgs
PackEventArgs::PackEventArgs()
    : u32_1(1),
      u8_1(0),
      u32_2(0),
      u32_3(0),
      u8_2(1),
      u8_3(0),
      u32_4(0),
      u8_4(0),
      u32_5(0),
      u32_6(0),
      u8_5(1),
      u8_6(0) {}
// Not an all-zero start: u32_1, u8_2 and u8_5 begin at 1, the other listed fields at 0. Clearing
// the object in bulk would therefore not give the state of a fresh one.
CTRL_EVENTARGS_DEFAULTS(PackEventArgs)
void PackEventArgs::setCustomString(const std::string& value) { custom = value; }
// As with InfoEventArgs, the reference is good only while this object lives.
const std::string& PackEventArgs::getCustomString() const { return custom; }

// ---------------------------------------------------------------- LoginQueueEventArgs
LoginQueueEventArgs::LoginQueueEventArgs() : u32_1(0) {}
CTRL_EVENTARGS_DEFAULTS(LoginQueueEventArgs)

// ---------------------------------------------------------------- CoolingEventArgs
CoolingEventArgs::CoolingEventArgs() : u32_1(0), u32_2(0), u32_3(0), f32_1(0.0f) {}
CTRL_EVENTARGS_DEFAULTS(CoolingEventArgs)

// ---------------------------------------------------------------- BuffStateArgs
BuffStateArgs::BuffStateArgs() : u32_1(0), u32_2(0), u32_3(0), u32_4(0) {}
CTRL_EVENTARGS_DEFAULTS(BuffStateArgs)

// ---------------------------------------------------------------- MapObjectArgs
MapObjectArgs::MapObjectArgs() : u8_1(0) {}
CTRL_EVENTARGS_DEFAULTS(MapObjectArgs)

// ---------------------------------------------------------------- ActorProperytyArgs
ActorProperytyArgs::ActorProperytyArgs() : u8_1(1), u8_2(0) {}
// u8_1 begins at 1 and u8_2 at 0, so whoever needs a 0 in the first must set it.
CTRL_EVENTARGS_DEFAULTS(ActorProperytyArgs)

// ---------------------------------------------------------------- RequestTradeArgs
RequestTradeArgs::RequestTradeArgs() = default;
CTRL_EVENTARGS_DEFAULTS(RequestTradeArgs)

// ---------------------------------------------------------------- TradeFormArgs
TradeFormArgs::TradeFormArgs() : u8_1(0), u8_2(0), u32_1(0), u32_2(0) {}
CTRL_EVENTARGS_DEFAULTS(TradeFormArgs)

// ---------------------------------------------------------------- EventDataArgs
EventDataArgs::EventDataArgs() : u32_1(0), u32_2(0), u32_3(0) {}
CTRL_EVENTARGS_DEFAULTS(EventDataArgs)

// ---------------------------------------------------------------- EventTimerArgs
EventTimerArgs::EventTimerArgs() : u32_1(0) {}
CTRL_EVENTARGS_DEFAULTS(EventTimerArgs)

// ---------------------------------------------------------------- EventLoginUserArgs
EventLoginUserArgs::EventLoginUserArgs() : u8_1(0) {}
CTRL_EVENTARGS_DEFAULTS(EventLoginUserArgs)

// ---------------------------------------------------------------- EventMsgArgs
EventMsgArgs::EventMsgArgs() : u32_1(0) {}
// A further argument class needs the same two parts: a constructor that gives its plain fields a
// start value, and one macro line. Without that line, the copy operations and destructor it
// declares would have no definition at link time.
CTRL_EVENTARGS_DEFAULTS(EventMsgArgs)
