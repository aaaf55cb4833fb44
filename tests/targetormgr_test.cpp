// The hero's current target driven as the visitors, the automation and the
// host drive it: select, switch and cancel with the select messages on the
// connection, the events and their fields reaching C++ and Lua subscribers,
// the effects and the target flag on the view, the target dying or going, the
// hero's events, and every host subscription undone at release.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/HostFixture.h"
#include "support/LuaTexts.h"

#include "EventArgs.h"
#include "EventSet.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "TargetorMgr.h"
#include "host/sim/EntityClient.h"
#include "host/sim/StandInEntities.h"
#include "host/sim/VisualManager.h"
#include "morvek/Lua.h"

namespace {

using Texts = std::vector<std::string>;
using standin::EntityKind;
using standin::StandInEntity;

// The two halves of each id differ, so swapped or truncated halves show up: kMonsterId has 5 above
// and 0x11 below. The messages carry all 64 bits, while host events and subscriptions name an
// entity by its low half alone.
constexpr uint64_t kMonsterId = 0x0000000500000011ull;
constexpr uint64_t kOtherMonsterId = 0x0000000600000022ull;
constexpr uint64_t kPlayerId = 0x0000000700000033ull;
constexpr uint64_t kHeroId = 0x0000000100000099ull;
// The source types given to the entities in SetUp. They come back as the second number of a
// subscription text, so "12 3 11" is event 12 on source type 3.
constexpr uint8_t kMonsterSource = 3;
constexpr uint8_t kPersonSource = 2;

// Lowercase digits with no prefix and no leading zeros, so kMonsterId reads "500000011" and a
// cleared target reads "0".
std::string hex(uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
    return text;
}

// The 15 bytes expected on the connection: a six-byte header with module 3 and action 45, the id
// with its lowest byte first, then the state. For kMonsterId the id bytes are 11 00 00 00 05 00 00
// 00 in hex, and the state is byte 14.
std::vector<uint8_t> selectMessage(uint64_t id, uint8_t state) {
    std::vector<uint8_t> bytes = {5, 1, 3, 0, 45, 0};
    for (int k = 0; k < 8; ++k) bytes.push_back(static_cast<uint8_t>(id >> (8 * k)));
    bytes.push_back(state);
    return bytes;
}

// Journals the manager's events, in order with the messages sent before each.
struct Journal {
    // Pointers into the fixture, so the three subscribers write to one log and advance one shared
    // position. The fixture must outlive the subscriptions.
    std::vector<std::string>* log;
    std::string name;
    standin::StandInHost* host;
    size_t* sentSeen;

    // Messages not yet journaled are written before the event's own line; this is what lets a test
    // compare the order of sends and events in one list.
    bool operator()(const EventArgs& args) {
        flushSent(*host, *log, *sentSeen);
        std::string line = name;
        // Other argument types fail the cast and leave only the event's name. The high half is
        // widened before the shift so that its bits survive: 5 and 0x11 give "500000011".
        if (const auto* t = dynamic_cast<const EventTargetorArgs*>(&args))
            line += " " + hex(static_cast<uint64_t>(t->idHigh) << 32 | t->idLow) + " flag=" + std::to_string(t->flag);
        log->push_back(line);
        return true;
    }

    // Because seen is a reference that moves with the loop, each message is journaled once,
    // whether an event or journal() triggers the flush.
    static void flushSent(standin::StandInHost& host, std::vector<std::string>& log, size_t& seen) {
        const auto& sent = host.sentMessages();
        for (; seen < sent.size(); ++seen) {
            const std::vector<uint8_t>& b = sent[seen].bytes;
            // The size test comes first, as it makes the reads up to b[14] valid. A message of
            // another size, module or action is still logged, so an unexpected send breaks the
            // comparison.
            if (b.size() == 15 && b[2] == 3 && b[4] == 45) {
                uint64_t id = 0;
                // Runs from b[13] down to b[6], undoing the low-byte-first order that
                // selectMessage writes.
                for (int k = 7; k >= 0; --k) id = id << 8 | b[6 + k];
                log.push_back("send " + hex(id) + " state=" + std::to_string(b[14]));
            } else {
                log.push_back("send other");
            }
        }
    }
};

// Runs the target manager inside a real form manager, with one journal for sends and events. Tests
// drain journal() and effects() after their preparation, so that the expectations cover only the
// step under test.
class TargetorTest : public HostFixture {
protected:
    // The base comes first because the form manager needs the host. The hero is set directly in
    // the store without firing kEventCreateHero, so at the start of a test the manager does not
    // yet watch the hero's relations.
    void SetUp() override {
        HostFixture::SetUp();
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        targets().create();
        for (const char* event : {"OnTargetEnter", "OnTargetLeave", "OnTargetSwitch"})
            gFormManager->subscribeEvent(event,
                                         SubscriberSlot::fromFunctor(Journal{&log_, event, &host(), &sentSeen_}));

        auto& store = entities();
        monster_ = &store.add(EntityKind::kNpc, kMonsterId).setEventSourceType(kMonsterSource).setCreatureType(1);
        other_ = &store.add(EntityKind::kNpc, kOtherMonsterId).setEventSourceType(kMonsterSource).setCreatureType(2);
        player_ = &store.add(EntityKind::kPerson, kPlayerId).setEventSourceType(kPersonSource);
        hero_ = &store.add(EntityKind::kPerson, kHeroId).setEventSourceType(kPersonSource);
        store.setHero(hero_);
        // Whatever the preparation recorded is dropped while sentSeen_ is still 0, so the journal
        // starts at the first message of the test itself.
        host().clearRecords();
        visuals().clearEffectRecords();
    }

    // The release must precede the base's TearDown, which fails the test on registrations still
    // held by the host. gFormManager is checked because some tests have already released the
    // manager themselves.
    void TearDown() override {
        if (gFormManager) manager_->release();
        HostFixture::TearDown();
    }

    TargetorMgr& targets() { return TargetorMgr::getInstance(); }
    standin::StandInEntities& entities() { return host().entityClient().entities(); }
    standin::VisualManager& visuals() { return *static_cast<standin::VisualManager*>(host().getVisualManager()); }

    // Flushes once more to catch messages sent after the last event, then empties the log. A bare
    // call therefore discards what has happened so far.
    Texts journal() {
        Journal::flushSent(host(), log_, sentSeen_);
        Texts out = log_;
        log_.clear();
        return out;
    }

    // Subscriptions of the manager's sink, as "event type id desc".
    Texts mySubscriptions() {
        Texts out;
        // The cast yields the address of the manager's sink base, which is the one to compare with
        // the host's records; the object's own address may differ. In the texts the event and
        // source type are decimal and the source id is hex.
        auto* sink = static_cast<qen::IEventExecuteSink*>(TargetorMgr::getInstancePtr());
        for (const standin::EventSubscription& s : host().eventSubscriptions())
            if (s.sink == sink)
                out.push_back(std::to_string(s.eventId) + " " + std::to_string(s.sourceType) + " " + hex(s.sourceId) +
                              " " + s.description);
        return out;
    }

    // Returns the effect calls since the last drain, such as "+1028@500000011" for one added and
    // "-" for one removed. The owner is looked up now and not when the call was recorded, so drain
    // before removing an entity from the store.
    Texts effects() {
        Texts out;
        for (const auto& e : visuals().effectCalls()) {
            IEntity* owner = e.view ? e.view->getEntity() : nullptr;
            out.push_back(std::string(e.added ? "+" : "-") + std::to_string(e.effectId) + "@" +
                          (owner ? hex(owner->getUID()) : "none"));
        }
        visuals().clearEffectRecords();
        return out;
    }

    IFormManager* manager_ = nullptr;
    std::vector<std::string> log_;
    size_t sentSeen_ = 0;
    StandInEntity* monster_ = nullptr;
    StandInEntity* other_ = nullptr;
    StandInEntity* player_ = nullptr;
    StandInEntity* hero_ = nullptr;
};

TEST_F(TargetorTest, CreateAddsTheEventsAndHearsTheHerosCreation) {
    for (const char* event : {"OnTargetEnter", "OnTargetLeave", "OnTargetSwitch"})
        EXPECT_TRUE(gFormManager->isEventPresent(event)) << event;
    // The two lasting subscriptions, both on source type 1 with id 0. They reappear in the later
    // expected lists until close() or release() ends them.
    EXPECT_EQ(mySubscriptions(), (Texts{"33 1 0 ..\\Src\\Targetor", "34 1 0 ..\\Src\\Targetor"}));
    EXPECT_EQ(targets().getTarget(), 0u);
}

TEST_F(TargetorTest, SelectingAMonsterSendsTheMessageMarksItAndAnnouncesIt) {
    targets().setTarget(monster_, 1);

    EXPECT_EQ(targets().getTarget(), kMonsterId);
    // State and flag are independent: the message's state says selected or not, while the flag is
    // the second argument of setTarget passed on to the switch event.
    EXPECT_EQ(journal(), (Texts{"send 500000011 state=1", "OnTargetEnter", "OnTargetSwitch 500000011 flag=1"}));
    ASSERT_EQ(host().sentMessages().size(), 1u);
    EXPECT_EQ(host().sentMessages()[0].bytes, selectMessage(kMonsterId, 1));
    EXPECT_EQ(host().sentMessages()[0].flags, 0u);
    EXPECT_EQ(mySubscriptions(), (Texts{"33 1 0 ..\\Src\\Targetor", "34 1 0 ..\\Src\\Targetor",
                                        "12 3 11 Targetor:Capture", "3 3 11 Targetor:Capture"}));
    // Checked before effects(), since that call clears the visual manager's records.
    EXPECT_EQ(visuals().selectedObjects(), (std::vector<EntityView*>{&monster_->view(), &monster_->view()}))
        << "once when entered, once more by setTarget";
    EXPECT_EQ(effects(), (Texts{"+1002@500000011"})) << "no PK part on the hero: nothing is hostile";
    EXPECT_TRUE(monster_->view().getFlag() & kViewFlagTarget);
}

TEST_F(TargetorTest, SwitchingLeavesTheOldTargetFirst) {
    // Hostility is set before the selection because it decides the effect: creature type 1 gives
    // 1028 and type 2 gives 1029, so the two targets can be told apart.
    hero_->pkPart().setHostile(kMonsterId, true);
    hero_->pkPart().setHostile(kOtherMonsterId, true);
    targets().setTarget(monster_, 0);
    journal();
    effects();

    targets().selectTarget(kOtherMonsterId);

    // The old target is fully deselected, with a switch to 0, before the new one is sent.
    // OnTargetLeave does not fire, as the hero goes straight to another target.
    EXPECT_EQ(journal(), (Texts{"send 500000011 state=0", "OnTargetSwitch 0 flag=0", "send 600000022 state=1",
                                "OnTargetEnter", "OnTargetSwitch 600000022 flag=0"}));
    EXPECT_EQ(effects(), (Texts{"-1028@500000011", "+1029@600000022"}));
    EXPECT_FALSE(monster_->view().getFlag() & kViewFlagTarget);
    EXPECT_TRUE(other_->view().getFlag() & kViewFlagTarget);
    EXPECT_EQ(mySubscriptions(), (Texts{"33 1 0 ..\\Src\\Targetor", "34 1 0 ..\\Src\\Targetor",
                                        "12 3 22 Targetor:Capture", "3 3 22 Targetor:Capture"}));
}

TEST_F(TargetorTest, SelectingTheCurrentTargetAgainOnlyTellsTheTeam) {
    entities().setTeamClient(true);
    targets().selectTarget(kMonsterId);
    journal();
    effects();
    host().clearRecords();

    targets().selectTarget(kMonsterId);

    EXPECT_TRUE(journal().empty());
    EXPECT_TRUE(effects().empty());
    // Asked of the host directly, because the journal's position is not moved back when the host's
    // records are cleared.
    EXPECT_TRUE(host().sentMessages().empty());
    // Two notices: one from the first selection, which clearing the host's records does not
    // remove, and one from the repeat.
    EXPECT_EQ(entities().team().targetNotices(), (std::vector<uint64_t>{kMonsterId, kMonsterId}));
}

TEST_F(TargetorTest, AnUnknownIdIsIgnoredAndTheTargetStays) {
    targets().selectTarget(kMonsterId);
    journal();
    targets().selectTarget(0x0000000900000001ull);
    EXPECT_EQ(targets().getTarget(), kMonsterId);
    EXPECT_TRUE(journal().empty());
}

TEST_F(TargetorTest, APlayerTargetGetsNoSelectMessageButItsLeavingDoes) {
    targets().setTarget(player_, 0);
    EXPECT_EQ(journal(), (Texts{"OnTargetEnter", "OnTargetSwitch 700000033 flag=0"}));
    EXPECT_EQ(effects(), (Texts{"+1002@700000033"}));

    EventArgs args;
    targets().cancelTarget(args);
    // cancelTarget ends with OnTargetLeave, unlike leaveTarget and close, which stop after the
    // switch to 0.
    EXPECT_EQ(journal(), (Texts{"send 700000033 state=0", "OnTargetSwitch 0 flag=0", "OnTargetLeave"}));
    EXPECT_EQ(visuals().selectedObjects(), (std::vector<EntityView*>{nullptr}));
    EXPECT_EQ(effects(), (Texts{"-1002@700000033"}));
    EXPECT_EQ(targets().getTarget(), 0u);
    EXPECT_FALSE(player_->view().getFlag() & kViewFlagTarget);
}

TEST_F(TargetorTest, SetTargetWithoutAnEntityOnlyClearsTheSelectedObject) {
    targets().setTarget(monster_, 0);
    journal();
    visuals().clearEffectRecords();
    host().clearRecords();

    targets().setTarget(nullptr, 0);

    EXPECT_EQ(targets().getTarget(), kMonsterId);
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(visuals().selectedObjects(), (std::vector<EntityView*>{nullptr}));
}

TEST_F(TargetorTest, TheEffectFollowsHostilityAndCreatureType) {
    // Type 3 gives 1027 whether hostile or not. Otherwise a target that is not hostile gives 1002,
    // and a hostile one gives 1028 for type 1, 1029 for type 2 and 1023 for the rest, including
    // those without a record.
    struct Case {
        EntityKind kind;
        int32_t creatureType;  // -1: no record
        bool hostile;
        uint32_t effect;
    } cases[] = {
        {EntityKind::kNpc, 1, true, 1028},      {EntityKind::kNpc, 2, true, 1029},
        {EntityKind::kNpc, 0, true, 1023},      {EntityKind::kNpc, 7, true, 1023},
        {EntityKind::kNpc, 3, true, 1027},      {EntityKind::kNpc, 3, false, 1027},
        {EntityKind::kNpc, 1, false, 1002},     {EntityKind::kNpc, -1, true, 1023},
        {EntityKind::kNpc, -1, false, 1002},    {EntityKind::kPerson, -1, true, 1023},
        {EntityKind::kPerson, -1, false, 1002},
    };
    uint64_t id = 0x0000000A00000100ull;
    for (const Case& c : cases) {
        // Each case gets a new id, since selecting the current target again would place no effect.
        StandInEntity& e = entities().add(c.kind, ++id);
        if (c.creatureType >= 0) e.setCreatureType(c.creatureType);
        hero_->pkPart().setHostile(id, c.hostile);
        effects();
        targets().selectTarget(id);
        const Texts placed = effects();
        ASSERT_FALSE(placed.empty()) << "case " << id;
        // From the second case on, the list starts with the removal of the previous target's
        // effect, so only the last entry is compared.
        EXPECT_EQ(placed.back(), "+" + std::to_string(c.effect) + "@" + hex(id))
            << "type " << c.creatureType << " hostile " << c.hostile;
    }
    EventArgs args;
    targets().cancelTarget(args);
}

TEST_F(TargetorTest, WithoutAHeroNothingIsHostile) {
    hero_->pkPart().setHostile(kMonsterId, true);
    entities().setHero(nullptr);
    targets().selectTarget(kMonsterId);
    EXPECT_EQ(effects(), (Texts{"+1002@500000011"}));
}

TEST_F(TargetorTest, TheTargetsDeathEndsTheTargetingOnce) {
    for (uint16_t event : {kHostEventTargetDied, kHostEventTargetGone}) {
        // The second pass selects the same monster again, which produces messages and events only
        // if the first pass really cleared the target.
        targets().selectTarget(kMonsterId);
        journal();
        effects();

        host().fireHostEvent(event, kMonsterSource, 0x11, nullptr, 0);

        EXPECT_EQ(targets().getTarget(), 0u) << event;
        EXPECT_EQ(journal(), (Texts{"send 500000011 state=0", "OnTargetSwitch 0 flag=0", "OnTargetLeave"})) << event;
        EXPECT_EQ(effects(), (Texts{"-1002@500000011"}));
        EXPECT_EQ(mySubscriptions(), (Texts{"33 1 0 ..\\Src\\Targetor", "34 1 0 ..\\Src\\Targetor"})) << event;
    }
}

TEST_F(TargetorTest, ATargetThatVanishedIsStillDeselectedAndItsSubscriptionsGo) {
    targets().selectTarget(kMonsterId);
    journal();
    effects();
    entities().remove(kMonsterId);

    targets().leaveTarget();

    EXPECT_EQ(targets().getTarget(), 0u);
    // The deselection works from the stored id, so it needs no entity. The effect and flag sit on
    // the view, which went with the entity, hence no removal is recorded.
    EXPECT_EQ(journal(), (Texts{"send 500000011 state=0", "OnTargetSwitch 0 flag=0"}));
    EXPECT_TRUE(effects().empty());
    EXPECT_EQ(mySubscriptions(), (Texts{"33 1 0 ..\\Src\\Targetor", "34 1 0 ..\\Src\\Targetor"}))
        << "no subscription outlives the targeting";
}

TEST_F(TargetorTest, HeroEventsMoveTheRelationWatchAndReplaceTheEffect) {
    host().fireHostEvent(kHostEventHeroRelation, kPersonSource, 0x99, nullptr, 0);  // not yet heard
    host().fireHostEvent(kEventCreateHero, kSourceGlobal, 0, nullptr, 0);
    EXPECT_EQ(mySubscriptions(),
              (Texts{"33 1 0 ..\\Src\\Targetor", "34 1 0 ..\\Src\\Targetor", "16 2 99 Targetor:Capture"}));

    host().fireHostEvent(kHostEventHeroRelation, kPersonSource, 0x99, nullptr, 0);
    EXPECT_TRUE(effects().empty()) << "no target: nothing to re-mark";

    targets().selectTarget(kMonsterId);
    EXPECT_EQ(effects(), (Texts{"+1002@500000011"}));
    hero_->pkPart().setHostile(kMonsterId, true);
    host().fireHostEvent(kHostEventHeroRelation, kPersonSource, 0x99, nullptr, 0);
    EXPECT_EQ(effects(), (Texts{"-1002@500000011", "+1028@500000011"}));
    hero_->pkPart().setHostile(kMonsterId, false);
    monster_->setCreatureType(0);
    host().fireHostEvent(kHostEventHeroRelation, kPersonSource, 0x99, nullptr, 0);
    // The monster is now type 0 and no longer hostile, yet 1028 is what gets removed: the manager
    // must take off the effect it placed, not one worked out from the present state.
    EXPECT_EQ(effects(), (Texts{"-1028@500000011", "+1002@500000011"}));

    host().fireHostEvent(kEventDestroyHero, kSourceGlobal, 0, nullptr, 0);
    // Only the relation watch on the hero ends; the target and its two subscriptions stay.
    EXPECT_EQ(mySubscriptions(), (Texts{"33 1 0 ..\\Src\\Targetor", "34 1 0 ..\\Src\\Targetor",
                                        "12 3 11 Targetor:Capture", "3 3 11 Targetor:Capture"}));
}

TEST_F(TargetorTest, CloseStopsHearingTheHeroAndLeavesWithoutLeaveEvent) {
    targets().selectTarget(kMonsterId);
    journal();
    targets().close();
    EXPECT_EQ(journal(), (Texts{"send 500000011 state=0", "OnTargetSwitch 0 flag=0"}));
    EXPECT_TRUE(mySubscriptions().empty());
    host().fireHostEvent(kEventCreateHero, kSourceGlobal, 0, nullptr, 0);
    EXPECT_TRUE(mySubscriptions().empty());
}

TEST_F(TargetorTest, ReleaseUndoesEverySubscription) {
    host().fireHostEvent(kEventCreateHero, kSourceGlobal, 0, nullptr, 0);
    targets().selectTarget(kMonsterId);
    // Two for the hero's coming and going, one for the hero's relations and two for the target.
    ASSERT_EQ(mySubscriptions().size(), 5u);
    // Taken before the release, after which getInstancePtr() returns null. It is only compared
    // afterwards and must not be dereferenced.
    auto* sink = static_cast<qen::IEventExecuteSink*>(TargetorMgr::getInstancePtr());

    manager_->release();

    EXPECT_EQ(TargetorMgr::getInstancePtr(), nullptr);
    for (const standin::EventSubscription& s : host().eventSubscriptions())
        EXPECT_NE(s.sink, sink) << "event " << s.eventId << " still subscribed";
}

TEST_F(TargetorTest, EventFieldsReachLuaSubscribers) {
    lua_State* L = host().luaState();
    ASSERT_NE(L, nullptr);
    luatest::runChunk(L,
                      "seen = {}\n"
                      "function OnSwitch(args)\n"
                      "  local a = tolua.cast(args, 'EventTargetorArgs')\n"
                      "  seen[#seen + 1] = 'switch ' .. a.idLow .. ',' .. a.idHigh .. ',' .. a.flag\n"
                      "end\n"
                      "function OnEnter(args) seen[#seen + 1] = 'enter' end\n"
                      "function OnLeave(args) seen[#seen + 1] = 'leave' end\n"
                      "SubscriberScriptEvent('OnTargetSwitch', 'OnSwitch')\n"
                      "SubscriberScriptEvent('OnTargetEnter', 'OnEnter')\n"
                      "SubscriberScriptEvent('OnTargetLeave', 'OnLeave')\n");

    targets().setTarget(other_, 1);
    EventArgs args;
    targets().cancelTarget(args);

    // kOtherMonsterId splits into low 0x22, which is 34, and high 6. The switch to 0 still carries
    // flag 1, the value given to setTarget.
    EXPECT_EQ(luatest::textList(L, "seen"), (Texts{"enter", "switch 34,6,1", "switch 0,0,1", "leave"}));
}

TEST_F(TargetorTest, CreateWithoutTheFormManagerLogsAndSubscribesNothing) {
    // Releasing first leaves gFormManager null, the condition under test, so the manager has to be
    // a local object instead of the shared instance.
    manager_->release();
    TargetorMgr standalone;
    host().clearRecords();
    standalone.create();
    bool logged = false;
    for (const std::string& line : traceTexts())
        if (line.find("ERROR: TargetorMgr::create fail,gFormManager is null") != std::string::npos) logged = true;
    EXPECT_TRUE(logged);
    EXPECT_TRUE(host().eventSubscriptions().empty());
}

}  // namespace
