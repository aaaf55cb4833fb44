// The event argument classes as their builders and the host use them: texts
// owned per copy, the cut of the progress text, handled carried by copies,
// constructor defaults, and the actor getters over a parsed list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Actor.h"
#include "EventArgs.h"
#include "support/HostFixture.h"

namespace {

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
    source.text += "!";
    EXPECT_EQ(assigned.getString(), "first");
}

TEST(EventArgsTest, RefreshProgressTextIsCutTo383CharactersAndTerminated) {
    struct Case {
        std::size_t length;
        std::size_t kept;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {382, 382}, {383, 383}, {384, 383}, {500, 383}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'a');
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);

        RefreshProgressInfoArgs built(text.c_str(), 7);
        EXPECT_EQ(std::string(built.text), text.substr(0, c.kept));
        EXPECT_EQ(built.kind, 7);
        EXPECT_EQ(built.progress, 0u);
        EXPECT_EQ(built.text[RefreshProgressInfoArgs::kTextCapacity - 1], '\0');

        RefreshProgressInfoArgs withProgress("old", 1, 55);
        withProgress.SetInfo(text.c_str(), 9);
        EXPECT_EQ(std::string(withProgress.text), text.substr(0, c.kept));
        EXPECT_EQ(withProgress.kind, 9);
        EXPECT_EQ(withProgress.progress, 55u) << "SetInfo keeps the progress";
    }
}

TEST(EventArgsTest, RefreshProgressFromANullTextIsEmpty) {
    RefreshProgressInfoArgs args(nullptr, 2, 3);
    EXPECT_STREQ(args.text, "");
    args.SetInfo("x", 4);
    args.SetInfo(nullptr, 5);
    EXPECT_STREQ(args.text, "");
    EXPECT_EQ(args.kind, 5);
}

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
    RefreshProgressInfoArgs other("other", 0);
    other = progress;
    EXPECT_TRUE(other.handled);
    EXPECT_STREQ(other.text, "text");
    EXPECT_EQ(other.kind, 3);
    EXPECT_EQ(other.progress, 8u);

    VisitPersonHelperArgs visit;
    std::memcpy(visit.block_1, "Person", 7);
    visit.u64_1 = 0x1122334455667788ull;
    VisitPersonHelperArgs visitCopy(visit);
    EXPECT_STREQ(reinterpret_cast<const char*>(visitCopy.block_1), "Person");
    EXPECT_EQ(visitCopy.u64_1, 0x1122334455667788ull);
}

// Builds T over memory full of 0xAB bytes, so a field the constructor leaves
// unset shows as 0xAB instead of happening to be 0.
template <class T, class Check>
void onDirtyMemory(Check check) {
    alignas(T) unsigned char storage[sizeof(T)];
    std::memset(storage, 0xAB, sizeof storage);
    T* object = new (storage) T;
    check(*object);
    object->~T();
}

TEST(EventArgsTest, ConstructorDefaults) {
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
        EXPECT_EQ(a.f32_1, 0.0f);
        EXPECT_EQ(a.f32_2, 0.0f);
        EXPECT_EQ(a.u32_2, 0u);
        EXPECT_EQ(a.u32_3, 0u);
        EXPECT_EQ(a.f32_3, 0.0f);
    });
    onDirtyMemory<VisitPersonHelperArgs>([](const VisitPersonHelperArgs& a) {
        EXPECT_EQ(a.u64_1, 0u);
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

TEST(EventArgsTest, RefreshProgressTextAreaIsClearedBehindTheText) {
    alignas(RefreshProgressInfoArgs) unsigned char storage[sizeof(RefreshProgressInfoArgs)];
    std::memset(storage, 0xAB, sizeof storage);
    auto* args = new (storage) RefreshProgressInfoArgs("abc", 1);
    for (uint32_t i = 3; i < RefreshProgressInfoArgs::kTextCapacity; ++i) ASSERT_EQ(args->text[i], '\0') << i;
    args->~RefreshProgressInfoArgs();
}

// Objects of the library come from the base library's allocator, also when a
// host deletes one through the base class.
TEST(EventArgsTest, HeapObjectsComeFromTheModuleAllocator) {
    const standin::AllocCounters before = standin::allocCounters();
    EventArgs* args = new InfoEventArgs;
    EXPECT_EQ(standin::allocCounters().allocations, before.allocations + 1);
    delete args;
    EXPECT_EQ(standin::allocCounters().frees, before.frees + 1);
}

// An actor-list body: u16 count, then 105-byte records (name, level, sex,
// nation, profession, face id).
std::vector<uint8_t> actorBody(uint16_t count, const std::vector<std::string>& names) {
    std::vector<uint8_t> body(2 + Actor::kRecordSize * names.size(), 0);
    std::memcpy(body.data(), &count, 2);
    for (std::size_t i = 0; i < names.size(); ++i) {
        uint8_t* r = body.data() + 2 + Actor::kRecordSize * i;
        std::memcpy(r, names[i].data(), names[i].size());
        r[32] = static_cast<uint8_t>(10 + i);
        r[33] = static_cast<uint8_t>(i % 2);
        r[34] = static_cast<uint8_t>(1 + i);
        r[35] = static_cast<uint8_t>(3 - i);
        const uint32_t face = 1000 + static_cast<uint32_t>(i);
        std::memcpy(r + 36, &face, 4);
    }
    return body;
}

class ActorInfoEventArgsTest : public HostFixture {};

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
    actors.select(2);
    EXPECT_FALSE(args.isSelected(0));
    EXPECT_FALSE(args.isSelected(1));
    EXPECT_TRUE(args.isSelected(2)) << "the getters read the list as it is now";

    // A copy reads the same list; it does not own it.
    ActorInfoEventArgs copy(args);
    EXPECT_EQ(copy.actors, &actors);
    EXPECT_EQ(copy.getActorName(1), "Beta");
}

TEST_F(ActorInfoEventArgsTest, IndexAtOrPastTheCountAnswersNeutralValues) {
    const auto body = actorBody(1, {"Solo"});
    Actor actors(body.data(), static_cast<uint32_t>(body.size()), 0);
    ActorInfoEventArgs args(&actors);
    ActorInfoEventArgs noList(nullptr);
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
    EXPECT_EQ(args.getActorName(0), "Solo");
    EXPECT_TRUE(args.isSelected(0));
}

}  // namespace
