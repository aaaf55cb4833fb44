// The event argument classes as their builders and the host use them: texts
// owned per copy, the cut of the progress text, handled carried by copies,
// constructor defaults, and the actor getters over a parsed list.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Actor.h"
#include "EventArgs.h"
#include "support/HostFixture.h"

namespace {

// handled is set before the copy is made, so a copy that carried the text but not the base part
// would show the flag at its default. Changing the copy and then reading both sides proves that
// neither text writes through to the other.
TEST(EventArgsTest, CopyOfAnInfoEventArgsOwnsItsTextAndKeepsHandled) {
    InfoEventArgs source;
    source.setString("first");
    source.handled = true;
    InfoEventArgs copy(source);
    EXPECT_TRUE(copy.handled);
    copy.setString("second");
    EXPECT_EQ(source.getString(), "first");
    EXPECT_EQ(copy.getString(), "second");

    InfoEventArgs assigned;
    assigned = source;
    EXPECT_TRUE(assigned.handled);
    // The source is now changed in place through the field instead of through setString. The
    // assigned object must still say "first", so assignment has to duplicate the characters just
    // as the copy constructor does.
    source.text += "!";
    EXPECT_EQ(assigned.getString(), "first");
}

// The text lives in a fixed array inside the object, 384 characters according to the layout table
// below. One place is kept for the terminator, which leaves 383 for the text. The constructor and
// SetInfo must apply the same cut, so each length goes through both.
TEST(EventArgsTest, RefreshProgressTextIsCutTo383CharactersAndTerminated) {
    struct Case {
        std::size_t length;
        std::size_t kept;
    };
    // The lengths sit on both sides of the limit: 382 leaves a spare place, 383 fills the array
    // exactly, 384 is the first to lose a character, and 500 loses 117. Lengths 0 and 1 cover the
    // short end.
    const Case cases[] = {{0, 0}, {1, 1}, {382, 382}, {383, 383}, {384, 383}, {500, 383}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'a');
        // The letters run through the alphabet and start again at index 26. A copy that began at
        // the wrong place would therefore give a different string, which a run of equal letters
        // would hide.
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);

        // This constructor takes no progress value, so progress has to come out as 0 below.
        RefreshProgressInfoArgs built(text.c_str(), 7);
        EXPECT_EQ(std::string(built.text), text.substr(0, c.kept));
        EXPECT_EQ(built.kind, 7);
        EXPECT_EQ(built.progress, 0u);
        // The last place must hold the terminator for every length. For 384 and 500 this is what
        // stops a reader of the C string from running on into kind, the field that follows the
        // array.
        EXPECT_EQ(built.text[RefreshProgressInfoArgs::kTextCapacity - 1], '\0');

        // Starting from "old" makes SetInfo replace an existing text. In the case of length 0 the
        // result must be empty, not a leftover "old".
        RefreshProgressInfoArgs withProgress("old", 1, 55);
        withProgress.SetInfo(text.c_str(), 9);
        EXPECT_EQ(std::string(withProgress.text), text.substr(0, c.kept));
        EXPECT_EQ(withProgress.kind, 9);
        EXPECT_EQ(withProgress.progress, 55u) << "SetInfo keeps the progress";
    }
}

// A null text counts as an empty one in the constructor and in SetInfo alike, while the kind
// passed along with it is still stored.
TEST(EventArgsTest, RefreshProgressFromANullTextIsEmpty) {
    RefreshProgressInfoArgs args(nullptr, 2, 3);
    EXPECT_STREQ(args.text, "");
    // A real text goes in first, so the null that follows has something to erase. Without this
    // step the text would still be empty from the constructor and the check would prove nothing
    // about SetInfo.
    args.SetInfo("x", 4);
    args.SetInfo(nullptr, 5);
    EXPECT_STREQ(args.text, "");
    EXPECT_EQ(args.kind, 5);
}

// The values given here differ from the constructor defaults checked further down, for example 9
// and 4 where u8_3 and u8_6 start at 0. A field that a copy forgot would show its default instead
// of the expected value.
TEST(EventArgsTest, CopiesOfTheOtherClassesKeepHandledAndEveryField) {
    PackEventArgs pack;
    pack.setCustomString("custom");
    pack.u8_3 = 9;
    pack.string_3 = "z";
    pack.u8_6 = 4;
    pack.handled = true;
    PackEventArgs copy(pack);
    EXPECT_TRUE(copy.handled);
    EXPECT_EQ(copy.getCustomString(), "custom");
    EXPECT_EQ(copy.u8_3, 9);
    EXPECT_EQ(copy.string_3, "z");
    EXPECT_EQ(copy.u8_6, 4);

    RefreshProgressInfoArgs progress("text", 3, 8);
    progress.handled = true;
    // The target begins with another text, kind 0 and progress 0, so the assignment has to change
    // each of the fields compared below.
    RefreshProgressInfoArgs other("other", 0);
    other = progress;
    EXPECT_TRUE(other.handled);
    EXPECT_STREQ(other.text, "text");
    EXPECT_EQ(other.kind, 3);
    EXPECT_EQ(other.progress, 8u);

    VisitPersonHelperArgs visit;
    // Seven bytes are the six letters and the terminator, which lets the check read the block back
    // as a C string. The block holds 32 bytes, so the text fits.
    std::memcpy(visit.block_1, "Person", 7);
    // Each byte of the number is different, so a copy that took only one half, or swapped the
    // halves, would be noticed.
    visit.u64_1 = 0x1122334455667788ull;
    VisitPersonHelperArgs visitCopy(visit);
    EXPECT_STREQ(reinterpret_cast<const char*>(visitCopy.block_1), "Person");
    EXPECT_EQ(visitCopy.u64_1, 0x1122334455667788ull);
}

// Builds T over memory full of 0xAB bytes, so a field the constructor leaves
// unset shows as 0xAB instead of happening to be 0.
template <class T, class Check>
void onDirtyMemory(Check check) {
    // A plain byte array is only guaranteed byte alignment. Without alignas, building a T with
    // pointers or 64-bit fields in it would be undefined behaviour.
    alignas(T) unsigned char storage[sizeof(T)];
    std::memset(storage, 0xAB, sizeof storage);
    // There are deliberately no parentheses after T. Writing T() asks for value initialisation,
    // which may zero the storage first for a class without a constructor of its own, and an unset
    // field would then look like a proper default.
    T* object = new (storage) T;
    check(*object);
    // The storage belongs to this function's stack, so the object is ended by calling its
    // destructor and not by delete. The call is needed because many of these classes hold strings.
    object->~T();
}

// The lambdas run while the object is alive and take it by const reference, so they only read. A
// numeric field that its constructor skipped would come out built from 0xAB bytes, such as 171 for
// a uint8_t.
TEST(EventArgsTest, ConstructorDefaults) {
    // Three fields start at 1 here: u32_1, u8_2 and u8_5. The other numbers start at 0. Clearing
    // the whole object in the constructor would therefore not be enough.
    onDirtyMemory<PackEventArgs>([](const PackEventArgs& pack) {
        EXPECT_FALSE(pack.handled);
        EXPECT_EQ(pack.getCustomString(), "");
        EXPECT_EQ(pack.u32_1, 1u);
        EXPECT_EQ(pack.u8_1, 0);
        EXPECT_EQ(pack.u32_2, 0u);
        EXPECT_EQ(pack.u32_3, 0u);
        EXPECT_EQ(pack.u8_2, 1);
        EXPECT_EQ(pack.u8_4, 0);
        EXPECT_EQ(pack.u8_5, 1);
        EXPECT_EQ(pack.u8_6, 0);
        // Fields the defaults leave out start at 0 all the same.
        EXPECT_EQ(pack.u8_3, 0);
        EXPECT_EQ(pack.u32_4, 0u);
        EXPECT_EQ(pack.u32_5, 0u);
        EXPECT_EQ(pack.u32_6, 0u);
    });
    // u8_1 starts at 1 in this class, unlike the field of the same name in the other classes of
    // this test.
    onDirtyMemory<ActorProperytyArgs>([](const ActorProperytyArgs& a) {
        EXPECT_EQ(a.u8_1, 1);
        EXPECT_EQ(a.u8_2, 0);
    });
    onDirtyMemory<GameEntityArgs>([](const GameEntityArgs& a) {
        EXPECT_EQ(a.entity, 0u);
        EXPECT_EQ(a.flags, 0u);
        EXPECT_EQ(a.param, 0u);
        EXPECT_EQ(a.kind, 0u);
    });
    onDirtyMemory<SkillUpdateArgs>([](const SkillUpdateArgs& a) {
        EXPECT_EQ(a.u8_1, 0);
        EXPECT_EQ(a.u8_2, 0);
        EXPECT_EQ(a.u32_1, 0u);
    });
    onDirtyMemory<MinimapObjectArgs>([](const MinimapObjectArgs& a) {
        EXPECT_EQ(a.u8_1, 0);
        EXPECT_EQ(a.u32_1, 0u);
        // The comparison is exact on purpose. Four 0xAB bytes read as a float give about -1.2e-12,
        // which a comparison with a tolerance would accept as 0.
        EXPECT_EQ(a.f32_1, 0.0f);
        EXPECT_EQ(a.f32_2, 0.0f);
        EXPECT_EQ(a.u32_2, 0u);
        EXPECT_EQ(a.u32_3, 0u);
        EXPECT_EQ(a.f32_3, 0.0f);
    });
    onDirtyMemory<VisitPersonHelperArgs>([](const VisitPersonHelperArgs& a) {
        EXPECT_EQ(a.u64_1, 0u);
        // All 32 bytes are checked, not just the first. A writer that copies in a shorter text
        // without its terminator can then still count on a zero behind it.
        for (uint8_t b : a.block_1) EXPECT_EQ(b, 0);
    });
    onDirtyMemory<EventLoginUserArgs>([](const EventLoginUserArgs& a) { EXPECT_EQ(a.u8_1, 0); });
    onDirtyMemory<TradeFormArgs>([](const TradeFormArgs& a) {
        EXPECT_EQ(a.u8_1, 0);
        EXPECT_EQ(a.u8_2, 0);
        EXPECT_EQ(a.u32_1, 0u);
        EXPECT_EQ(a.u32_2, 0u);
    });
}

// onDirtyMemory builds with the default constructor, and this one needs arguments, so the dirty
// storage is set up by hand.
TEST(EventArgsTest, RefreshProgressTextAreaIsClearedBehindTheText) {
    alignas(RefreshProgressInfoArgs) unsigned char storage[sizeof(RefreshProgressInfoArgs)];
    std::memset(storage, 0xAB, sizeof storage);
    auto* args = new (storage) RefreshProgressInfoArgs("abc", 1);
    // The loop begins at index 3, where the terminator of "abc" stands, and runs to index 383.
    // ASSERT stops at the first wrong byte, since up to 381 equal failures would say no more than
    // one.
    for (uint32_t i = 3; i < RefreshProgressInfoArgs::kTextCapacity; ++i) ASSERT_EQ(args->text[i], '\0') << i;
    args->~RefreshProgressInfoArgs();
}

// Objects of the library come from the base library's allocator, also when a
// host deletes one through the base class.
TEST(EventArgsTest, HeapObjectsComeFromTheModuleAllocator) {
    // The counters are shared by the whole process, so the test keeps a snapshot and compares
    // differences instead of absolute numbers.
    const standin::AllocCounters before = standin::allocCounters();
    // The pointer has the base type although the object is an InfoEventArgs. The delete below
    // therefore depends on the virtual destructor to end the string member and to reach the
    // matching deallocation.
    EventArgs* args = new InfoEventArgs;
    EXPECT_EQ(standin::allocCounters().allocations, before.allocations + 1);
    delete args;
    EXPECT_EQ(standin::allocCounters().frees, before.frees + 1);
}

// An actor-list body: u16 count, then 105-byte records (name, level, sex,
// nation, profession, face id).
std::vector<uint8_t> actorBody(uint16_t count, const std::vector<std::string>& names) {
    // The body starts as zeros, so each name is padded with zeros up to the level byte at offset
    // 32. Three names give 2 + 3 * 105 = 317 bytes. The count is a separate argument and is not
    // checked against the names, so callers have to keep the two in step.
    std::vector<uint8_t> body(2 + Actor::kRecordSize * names.size(), 0);
    std::memcpy(body.data(), &count, 2);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Records follow the two count bytes without gaps: the first begins at 2, the second at
        // 107, the third at 212.
        uint8_t* r = body.data() + 2 + Actor::kRecordSize * i;
        // The terminator is not copied, because the zero fill supplies it. A name must stay
        // shorter than 32 bytes, or it would lose its padding and then run into the level.
        std::memcpy(r, names[i].data(), names[i].size());
        // Each field follows its own formula in i, so a getter that reads a neighbouring byte or
        // record gives a wrong number. Record 0 gets level 10, sex 0, nation 1 and profession 3;
        // record 2 gets 12, 0, 3 and 1.
        r[32] = static_cast<uint8_t>(10 + i);
        r[33] = static_cast<uint8_t>(i % 2);
        r[34] = static_cast<uint8_t>(1 + i);
        // The value falls to 0 at the fourth record and would wrap to 255 at the fifth, so this
        // formula suits lists of up to four names.
        r[35] = static_cast<uint8_t>(3 - i);
        const uint32_t face = 1000 + static_cast<uint32_t>(i);
        // The face id starts at byte 38 of the body for the first record and at 143 for the
        // second. Neither is a multiple of 4, so it is copied bytewise instead of being stored
        // through a uint32_t pointer.
        std::memcpy(r + 36, &face, 4);
    }
    return body;
}

class ActorInfoEventArgsTest : public HostFixture {};

// The argument object holds only a pointer to the list, so the list has to outlive it and its
// copies. The expected numbers repeat the formulas of actorBody.
TEST_F(ActorInfoEventArgsTest, GettersForwardToTheListAtTheTimeOfTheCall) {
    const auto body = actorBody(3, {"Alpha", "Beta", "Gamma"});
    Actor actors(body.data(), static_cast<uint32_t>(body.size()), 0);
    ActorInfoEventArgs args(&actors);
    ASSERT_EQ(args.getActorNum(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(args.getActorName(i), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}[i]));
        EXPECT_EQ(args.getLevel(i), 10 + i);
        EXPECT_EQ(args.getSex(i), i % 2);
        EXPECT_EQ(args.getNation(i), 1 + i);
        EXPECT_EQ(args.getProfession(i), 3 - i);
        EXPECT_EQ(args.getFaceID(i), 1000 + i);
    }
    // The selection changes after args was built. A version that took a snapshot of the list in
    // its constructor would still report the earlier selection.
    actors.select(2);
    EXPECT_FALSE(args.isSelected(0));
    EXPECT_FALSE(args.isSelected(1));
    EXPECT_TRUE(args.isSelected(2)) << "the getters read the list as it is now";

    // A copy reads the same list; it does not own it.
    ActorInfoEventArgs copy(args);
    // The list is a local variable, declared before args and copy and so destroyed after them. If
    // either of them deleted its pointer, that would hit an object on the stack.
    EXPECT_EQ(copy.actors, &actors);
    EXPECT_EQ(copy.getActorName(1), "Beta");
}

// With one record, index 1 equals the count and is the first that must be refused. 0xFFFFFFFF
// catches a bounds check that adds 1 and wraps to 0, or one that compares signed numbers and sees
// -1.
TEST_F(ActorInfoEventArgsTest, IndexAtOrPastTheCountAnswersNeutralValues) {
    const auto body = actorBody(1, {"Solo"});
    Actor actors(body.data(), static_cast<uint32_t>(body.size()), 0);
    ActorInfoEventArgs args(&actors);
    ActorInfoEventArgs noList(nullptr);
    // An object without a list must answer just as one whose index is out of range, so both run
    // through the same checks.
    for (const ActorInfoEventArgs* a : {&args, &noList}) {
        for (uint32_t index : {1u, 2u, 3u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(index);
            EXPECT_EQ(a->getActorName(index), "");
            EXPECT_EQ(a->getLevel(index), 0);
            EXPECT_EQ(a->getSex(index), 0);
            EXPECT_EQ(a->getNation(index), 0);
            EXPECT_EQ(a->getProfession(index), 0);
            EXPECT_EQ(a->getFaceID(index), 0u);
            EXPECT_FALSE(a->isSelected(index));
        }
    }
    EXPECT_EQ(noList.getActorNum(), 0u);
    EXPECT_FALSE(noList.isSelected(0));
    // The valid index is read last, to show that the neutral answers above come from the index and
    // not from a list that failed to parse.
    EXPECT_EQ(args.getActorName(0), "Solo");
    // No select() was called here, so record 0 is selected from the start.
    EXPECT_TRUE(args.isSelected(0));
}

}  // namespace

// The field layout of every argument class is a contract with the host and
// the scripts, who read the fields in place: each class's fields in their
// order, with their types, directly one after the other (only the padding
// their alignment needs), and nothing after the last. An entry may also pin
// the field's exact offset.
namespace layout {

// One field of a class as the compiler placed it. Size and alignment are kept next to the offset
// because the layout test works out from them where the following field has to begin.
struct FieldEntry {
    const char* name;
    std::size_t offset;
    std::size_t size;
    std::size_t align;
    std::optional<std::size_t> expectedOffset;  // pinned, when the entry gives one
};

// Declared is the type the class really gives the field and Contract is the type written in the
// table. Deducing both from the class would make the comparison empty.
template <class Declared, class Contract>
FieldEntry fieldEntry(const char* name, std::size_t offset, std::optional<std::size_t> expected = std::nullopt) {
    // This is checked while compiling, so a changed type stops the build instead of failing a
    // test. It also sees changes that size and offset cannot show, such as int32_t turning into
    // uint32_t.
    static_assert(std::is_same_v<Declared, Contract>, "a field's type is part of the contract");
    // For an array the whole extent counts: char[384] gives size 384 and alignment 1.
    return {name, offset, sizeof(Contract), alignof(Contract), expected};
}

// CTRL_FIELD(Class, field, Type[, expected offset])
#define CTRL_FIELD(Class, field, Type, ...) \
    fieldEntry<decltype(Class::field), Type>(#field, offsetof(Class, field) __VA_OPT__(, ) __VA_ARGS__)

// The fields listed are those the class adds itself. The inherited handled appears only in the
// entry of EventArgs, and the test accounts for it in the others through baseEnd.
struct ClassLayout {
    const char* name;
    std::size_t size;
    std::size_t align;
    std::vector<FieldEntry> fields;
};

// Rounds up to the next multiple of align by integer division, and leaves a multiple as it is.
// alignUp(9, 4) is 12 / 4 * 4 = 12, and alignUp(12, 4) is 15 / 4 * 4 = 12 as well. align must not
// be 0.
std::size_t alignUp(std::size_t value, std::size_t align) { return (value + align - 1) / align * align; }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// EventArgs must stay the first entry, because the test takes the end of the base's data from it.
// The warning is switched off around this function because offsetof on classes with virtual
// functions is only conditionally supported by the standard.
std::vector<ClassLayout> contract() {
    // Within an entry the fields must stand in declaration order, since the test walks them in
    // sequence. A new field needs a row at its own place, and a new class needs an entry here and
    // a higher count in the test.
    return {
        {"EventArgs",
         sizeof(EventArgs),
         alignof(EventArgs),
         {
             CTRL_FIELD(EventArgs, handled, bool),
         }},
        {"InfoEventArgs",
         sizeof(InfoEventArgs),
         alignof(InfoEventArgs),
         {
             CTRL_FIELD(InfoEventArgs, text, std::string),
         }},
        {"RefreshProgressInfoArgs",
         sizeof(RefreshProgressInfoArgs),
         alignof(RefreshProgressInfoArgs),
         {
             CTRL_FIELD(RefreshProgressInfoArgs, text, char[384]),
             CTRL_FIELD(RefreshProgressInfoArgs, kind, int32_t),
             CTRL_FIELD(RefreshProgressInfoArgs, progress, uint16_t),
         }},
        {"LoginProgressInfoEventArgs",
         sizeof(LoginProgressInfoEventArgs),
         alignof(LoginProgressInfoEventArgs),
         {
             CTRL_FIELD(LoginProgressInfoEventArgs, first, uint32_t),
             CTRL_FIELD(LoginProgressInfoEventArgs, second, uint32_t),
         }},
        {"ActorInfoEventArgs",
         sizeof(ActorInfoEventArgs),
         alignof(ActorInfoEventArgs),
         {
             CTRL_FIELD(ActorInfoEventArgs, actors, Actor*),
         }},
        {"SelectedActorEventArgs",
         sizeof(SelectedActorEventArgs),
         alignof(SelectedActorEventArgs),
         {
             CTRL_FIELD(SelectedActorEventArgs, level, uint8_t),
             CTRL_FIELD(SelectedActorEventArgs, profession, uint8_t),
             CTRL_FIELD(SelectedActorEventArgs, name, std::string),
             CTRL_FIELD(SelectedActorEventArgs, nation, uint8_t),
         }},
        {"GameEntityArgs",
         sizeof(GameEntityArgs),
         alignof(GameEntityArgs),
         {
             CTRL_FIELD(GameEntityArgs, entity, uint32_t),
             CTRL_FIELD(GameEntityArgs, flags, uint32_t),
             CTRL_FIELD(GameEntityArgs, param, uint32_t),
             CTRL_FIELD(GameEntityArgs, kind, uint32_t),
         }},
        {"StartTravelArgs",
         sizeof(StartTravelArgs),
         alignof(StartTravelArgs),
         {
             CTRL_FIELD(StartTravelArgs, mapId, uint32_t),
             CTRL_FIELD(StartTravelArgs, x, uint32_t),
             CTRL_FIELD(StartTravelArgs, y, uint32_t),
         }},
        {"TaskSessionArgs",
         sizeof(TaskSessionArgs),
         alignof(TaskSessionArgs),
         {
             CTRL_FIELD(TaskSessionArgs, u32_1, uint32_t),
             CTRL_FIELD(TaskSessionArgs, string_1, std::string),
             CTRL_FIELD(TaskSessionArgs, string_2, std::string),
             CTRL_FIELD(TaskSessionArgs, string_3, std::string),
             CTRL_FIELD(TaskSessionArgs, string_4, std::string),
         }},
        {"VisitPersonHelperArgs",
         sizeof(VisitPersonHelperArgs),
         alignof(VisitPersonHelperArgs),
         {
             CTRL_FIELD(VisitPersonHelperArgs, u32_1, uint32_t),
             CTRL_FIELD(VisitPersonHelperArgs, u32_2, uint32_t),
             CTRL_FIELD(VisitPersonHelperArgs, u32_3, uint32_t),
             CTRL_FIELD(VisitPersonHelperArgs, u64_1, uint64_t),
             CTRL_FIELD(VisitPersonHelperArgs, block_1, uint8_t[32]),
         }},
        {"EventTargetorArgs",
         sizeof(EventTargetorArgs),
         alignof(EventTargetorArgs),
         {
             CTRL_FIELD(EventTargetorArgs, idLow, uint32_t),
             CTRL_FIELD(EventTargetorArgs, idHigh, uint32_t),
             CTRL_FIELD(EventTargetorArgs, flag, uint8_t),
         }},
        {"PropertyUpdateArgs",
         sizeof(PropertyUpdateArgs),
         alignof(PropertyUpdateArgs),
         {
             CTRL_FIELD(PropertyUpdateArgs, text, std::string),
             CTRL_FIELD(PropertyUpdateArgs, u32_1, uint32_t),
             CTRL_FIELD(PropertyUpdateArgs, u32_2, uint32_t),
             CTRL_FIELD(PropertyUpdateArgs, u32_3, uint32_t),
             CTRL_FIELD(PropertyUpdateArgs, u32_4, uint32_t),
             CTRL_FIELD(PropertyUpdateArgs, u32_5, uint32_t),
         }},
        {"MinimapObjectArgs",
         sizeof(MinimapObjectArgs),
         alignof(MinimapObjectArgs),
         {
             CTRL_FIELD(MinimapObjectArgs, u8_1, uint8_t),
             CTRL_FIELD(MinimapObjectArgs, u32_1, uint32_t),
             CTRL_FIELD(MinimapObjectArgs, f32_1, float),
             CTRL_FIELD(MinimapObjectArgs, f32_2, float),
             CTRL_FIELD(MinimapObjectArgs, string_1, std::string),
             CTRL_FIELD(MinimapObjectArgs, string_2, std::string),
             CTRL_FIELD(MinimapObjectArgs, u32_2, uint32_t),
             CTRL_FIELD(MinimapObjectArgs, u32_3, uint32_t),
             CTRL_FIELD(MinimapObjectArgs, f32_3, float),
         }},
        {"UpdateSafeAreaArgs",
         sizeof(UpdateSafeAreaArgs),
         alignof(UpdateSafeAreaArgs),
         {
             CTRL_FIELD(UpdateSafeAreaArgs, areaName, std::string),
         }},
        {"EventDidaArgs",
         sizeof(EventDidaArgs),
         alignof(EventDidaArgs),
         {
             CTRL_FIELD(EventDidaArgs, u32_1, uint32_t),
             CTRL_FIELD(EventDidaArgs, u32_2, uint32_t),
             CTRL_FIELD(EventDidaArgs, u32_3, uint32_t),
             CTRL_FIELD(EventDidaArgs, u32_4, uint32_t),
             CTRL_FIELD(EventDidaArgs, string_1, std::string),
             CTRL_FIELD(EventDidaArgs, u8_1, uint8_t),
             CTRL_FIELD(EventDidaArgs, u8_2, uint8_t),
         }},
        {"WindowArgs",
         sizeof(WindowArgs),
         alignof(WindowArgs),
         {
             CTRL_FIELD(WindowArgs, windowName, std::string),
             CTRL_FIELD(WindowArgs, f32_1, float),
             CTRL_FIELD(WindowArgs, f32_2, float),
             CTRL_FIELD(WindowArgs, f32_3, float),
             CTRL_FIELD(WindowArgs, f32_4, float),
         }},
        {"UpdateProgressBarArgs",
         sizeof(UpdateProgressBarArgs),
         alignof(UpdateProgressBarArgs),
         {
             CTRL_FIELD(UpdateProgressBarArgs, string_1, std::string),
             CTRL_FIELD(UpdateProgressBarArgs, string_2, std::string),
         }},
        {"ShortcutItemSelectStateArgs",
         sizeof(ShortcutItemSelectStateArgs),
         alignof(ShortcutItemSelectStateArgs),
         {
             CTRL_FIELD(ShortcutItemSelectStateArgs, u8_1, uint8_t),
             CTRL_FIELD(ShortcutItemSelectStateArgs, u32_1, uint32_t),
             CTRL_FIELD(ShortcutItemSelectStateArgs, u32_2, uint32_t),
         }},
        {"SlotCountChangedArgs",
         sizeof(SlotCountChangedArgs),
         alignof(SlotCountChangedArgs),
         {
             CTRL_FIELD(SlotCountChangedArgs, u32_1, uint32_t),
         }},
        {"SkillUpdateArgs",
         sizeof(SkillUpdateArgs),
         alignof(SkillUpdateArgs),
         {
             CTRL_FIELD(SkillUpdateArgs, u8_1, uint8_t),
             CTRL_FIELD(SkillUpdateArgs, u8_2, uint8_t),
             CTRL_FIELD(SkillUpdateArgs, u32_1, uint32_t),
             CTRL_FIELD(SkillUpdateArgs, string_1, std::string),
             CTRL_FIELD(SkillUpdateArgs, string_2, std::string),
             CTRL_FIELD(SkillUpdateArgs, string_3, std::string),
             CTRL_FIELD(SkillUpdateArgs, string_4, std::string),
             CTRL_FIELD(SkillUpdateArgs, string_5, std::string),
             CTRL_FIELD(SkillUpdateArgs, string_6, std::string),
         }},
        {"SkillTrainArgs",
         sizeof(SkillTrainArgs),
         alignof(SkillTrainArgs),
         {
             CTRL_FIELD(SkillTrainArgs, string_1, std::string),
             CTRL_FIELD(SkillTrainArgs, string_2, std::string),
             CTRL_FIELD(SkillTrainArgs, u32_1, uint32_t),
             CTRL_FIELD(SkillTrainArgs, u32_2, uint32_t),
         }},
        {"TargetorEventArgs",
         sizeof(TargetorEventArgs),
         alignof(TargetorEventArgs),
         {
             CTRL_FIELD(TargetorEventArgs, string_1, std::string),
             CTRL_FIELD(TargetorEventArgs, u32_1, uint32_t),
         }},
        {"PackEventArgs",
         sizeof(PackEventArgs),
         alignof(PackEventArgs),
         {
             CTRL_FIELD(PackEventArgs, custom, std::string),
             CTRL_FIELD(PackEventArgs, u32_1, uint32_t),
             CTRL_FIELD(PackEventArgs, u8_1, uint8_t),
             CTRL_FIELD(PackEventArgs, u32_2, uint32_t),
             CTRL_FIELD(PackEventArgs, u32_3, uint32_t),
             CTRL_FIELD(PackEventArgs, u8_2, uint8_t),
             CTRL_FIELD(PackEventArgs, u8_3, uint8_t),
             CTRL_FIELD(PackEventArgs, string_1, std::string),
             CTRL_FIELD(PackEventArgs, string_2, std::string),
             CTRL_FIELD(PackEventArgs, string_3, std::string),
             CTRL_FIELD(PackEventArgs, u32_4, uint32_t),
             CTRL_FIELD(PackEventArgs, u8_4, uint8_t),
             CTRL_FIELD(PackEventArgs, u32_5, uint32_t),
             CTRL_FIELD(PackEventArgs, u32_6, uint32_t),
             CTRL_FIELD(PackEventArgs, u8_5, uint8_t),
             CTRL_FIELD(PackEventArgs, u8_6, uint8_t),
         }},
        {"LoginQueueEventArgs",
         sizeof(LoginQueueEventArgs),
         alignof(LoginQueueEventArgs),
         {
             CTRL_FIELD(LoginQueueEventArgs, u32_1, uint32_t),
         }},
        {"CoolingEventArgs",
         sizeof(CoolingEventArgs),
         alignof(CoolingEventArgs),
         {
             CTRL_FIELD(CoolingEventArgs, string_1, std::string),
             CTRL_FIELD(CoolingEventArgs, u32_1, uint32_t),
             CTRL_FIELD(CoolingEventArgs, u32_2, uint32_t),
             CTRL_FIELD(CoolingEventArgs, u32_3, uint32_t),
             CTRL_FIELD(CoolingEventArgs, f32_1, float),
         }},
        {"BuffStateArgs",
         sizeof(BuffStateArgs),
         alignof(BuffStateArgs),
         {
             CTRL_FIELD(BuffStateArgs, u32_1, uint32_t),
             CTRL_FIELD(BuffStateArgs, u32_2, uint32_t),
             CTRL_FIELD(BuffStateArgs, string_1, std::string),
             CTRL_FIELD(BuffStateArgs, u32_3, uint32_t),
             CTRL_FIELD(BuffStateArgs, u32_4, uint32_t),
             CTRL_FIELD(BuffStateArgs, string_2, std::string),
             CTRL_FIELD(BuffStateArgs, string_3, std::string),
         }},
        {"MapObjectArgs",
         sizeof(MapObjectArgs),
         alignof(MapObjectArgs),
         {
             CTRL_FIELD(MapObjectArgs, u8_1, uint8_t),
             CTRL_FIELD(MapObjectArgs, string_1, std::string),
             CTRL_FIELD(MapObjectArgs, string_2, std::string),
             CTRL_FIELD(MapObjectArgs, string_3, std::string),
             CTRL_FIELD(MapObjectArgs, string_4, std::string),
         }},
        {"ActorProperytyArgs",
         sizeof(ActorProperytyArgs),
         alignof(ActorProperytyArgs),
         {
             CTRL_FIELD(ActorProperytyArgs, u8_1, uint8_t),
             CTRL_FIELD(ActorProperytyArgs, u8_2, uint8_t),
             CTRL_FIELD(ActorProperytyArgs, string_1, std::string),
             CTRL_FIELD(ActorProperytyArgs, string_2, std::string),
             CTRL_FIELD(ActorProperytyArgs, string_3, std::string),
             CTRL_FIELD(ActorProperytyArgs, string_4, std::string),
             CTRL_FIELD(ActorProperytyArgs, string_5, std::string),
             CTRL_FIELD(ActorProperytyArgs, string_6, std::string),
             CTRL_FIELD(ActorProperytyArgs, string_7, std::string),
         }},
        {"RequestTradeArgs",
         sizeof(RequestTradeArgs),
         alignof(RequestTradeArgs),
         {
             CTRL_FIELD(RequestTradeArgs, string_1, std::string),
         }},
        {"TradeFormArgs",
         sizeof(TradeFormArgs),
         alignof(TradeFormArgs),
         {
             CTRL_FIELD(TradeFormArgs, string_1, std::string),
             CTRL_FIELD(TradeFormArgs, string_2, std::string),
             CTRL_FIELD(TradeFormArgs, u8_1, uint8_t),
             CTRL_FIELD(TradeFormArgs, u8_2, uint8_t),
             CTRL_FIELD(TradeFormArgs, u32_1, uint32_t),
             CTRL_FIELD(TradeFormArgs, u32_2, uint32_t),
         }},
        {"EventDataArgs",
         sizeof(EventDataArgs),
         alignof(EventDataArgs),
         {
             CTRL_FIELD(EventDataArgs, u32_1, uint32_t),
             CTRL_FIELD(EventDataArgs, u32_2, uint32_t),
             CTRL_FIELD(EventDataArgs, u32_3, uint32_t),
         }},
        {"EventTimerArgs",
         sizeof(EventTimerArgs),
         alignof(EventTimerArgs),
         {
             CTRL_FIELD(EventTimerArgs, u32_1, uint32_t),
         }},
        {"EventLoginUserArgs",
         sizeof(EventLoginUserArgs),
         alignof(EventLoginUserArgs),
         {
             CTRL_FIELD(EventLoginUserArgs, string_1, std::string),
             CTRL_FIELD(EventLoginUserArgs, u8_1, uint8_t),
             CTRL_FIELD(EventLoginUserArgs, string_2, std::string),
         }},
        {"EventMsgArgs",
         sizeof(EventMsgArgs),
         alignof(EventMsgArgs),
         {
             CTRL_FIELD(EventMsgArgs, u32_1, uint32_t),
             CTRL_FIELD(EventMsgArgs, string_1, std::string),
         }},
    };
}
#pragma GCC diagnostic pop
#undef CTRL_FIELD

// Each field must start at the first aligned place after the one before. With 8-byte pointers the
// base data ends at 9, so the four fields of GameEntityArgs lie at 12, 16, 20 and 24. They end at
// 28, and the class size rounds up to 32.
TEST(EventArgsLayoutTest, EveryClassHasItsFieldsInOrderWithTheirTypesAndNothingElse) {
    const std::vector<ClassLayout> classes = contract();
    // The loop below only looks at entries that exist, so an entry lost from the table would go
    // unnoticed without this count.
    EXPECT_EQ(classes.size(), 34u) << "EventArgs and its 33 subclasses";
    // The base: its virtual table, then handled; a subclass's fields follow
    // the base's data.
    const std::size_t baseEnd = classes.front().fields.front().offset + sizeof(bool);
    for (const ClassLayout& c : classes) {
        SCOPED_TRACE(c.name);
        // The size check at the end names the last field through fields.back(), which is undefined
        // on an empty list.
        ASSERT_FALSE(c.fields.empty());
        // The entry is recognised by its address, so c has to be a reference and not a copy.
        // Subclasses continue at baseEnd and not at sizeof(EventArgs), because their first fields
        // may use the padding behind handled: a uint8_t lands at 9, not at 16.
        std::size_t end = &c == &classes.front() ? sizeof(void*) : baseEnd;
        for (const FieldEntry& f : c.fields) {
            EXPECT_EQ(f.offset, alignUp(end, f.align)) << f.name << " is not where its place in the order puts it";
            if (f.expectedOffset) {
                EXPECT_EQ(f.offset, *f.expectedOffset) << f.name;
            }
            // The walk goes on from where the field really is, not from where it was expected. One
            // misplaced field is then reported once instead of shifting every field after it.
            end = f.offset + f.size;
        }
        // Only the padding that the class alignment calls for may follow the last field. A further
        // member that needs more room than this padding makes the size too large.
        EXPECT_EQ(c.size, alignUp(end, c.align)) << "something lies after " << c.fields.back().name;
    }
}

}  // namespace layout
