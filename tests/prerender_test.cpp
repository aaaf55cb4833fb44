// The scene's filter, asked through the sink that the host holds once the
// form manager is created.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/HostFixture.h"

#include "FormManager.h"
#include "IFormManager.h"
#include "PreRenderSink.h"
#include "host/sim/EntityClient.h"
#include "host/sim/StandInEntities.h"

namespace {

using standin::EntityKind;
using standin::StandInEntity;

// Both 32-bit halves are non-zero, so an owner id can differ from it in just one half. The two
// cases that do so would catch a comparison of only part of the id.
constexpr uint64_t kHeroUid = 0x0000000700000001ull;
// Given to every entity the table test creates, whereas the hero carries 1.
constexpr uint32_t kPdbId = 4242;
constexpr uint32_t kNpcId = 3105;
// The one flag that makes the filter draw a view in any mode. 0xFFF7FFFF in the cases is every bit
// except this one.
constexpr uint32_t kAlways = 0x80000;

enum class Target { kBareView, kHero, kPerson, kNpc, kOther };
// kNoTeam has a team client but is in no team; kStranger is in a team whose members do not include
// the person.
enum class Team { kNoClient, kNoTeam, kMember, kStranger };

// One question to the filter with the whole state it may look at. Fields that do not matter to a
// target are still filled in, so that a filter looking at the wrong one would give itself away.
struct Case {
    const char* name;
    uintptr_t mode;
    uint32_t flags;
    Target target;
    bool hero;  // the host has a hero
    Team team;
    int32_t recordType;  // the NPC's record type; -1: no record
    uint64_t owner;      // the id the NPC carries
    bool drawn;
};

// The filter decides in this order: mode 0, the flag and a view without an entity are drawn at
// once. A person is drawn if it is the hero or a member of the team. An NPC whose record has type
// 5 is drawn only if it carries the hero's id, so without a hero it is hidden; NPCs without a
// record or of type 3 or 6 are drawn.
const Case kCases[] = {
    // mode 0 and the always-drawn flag come first, whatever the view shows
    {"mode 0 stranger", 0, 0, Target::kPerson, true, Team::kNoClient, -1, 0, true},
    {"mode 0 foreign NPC", 0, 0, Target::kNpc, false, Team::kNoClient, 5, 99, true},
    {"mode 0 bare view", 0, 0, Target::kBareView, false, Team::kNoClient, -1, 0, true},
    {"flag stranger", 1, kAlways, Target::kPerson, true, Team::kStranger, -1, 0, true},
    {"flag foreign NPC", 1, kAlways | 0x3, Target::kNpc, false, Team::kNoClient, 5, 99, true},
    {"other flags do not count", 1, 0xFFF7FFFFu, Target::kPerson, true, Team::kNoTeam, -1, 0, false},
    {"no entity", 1, 0, Target::kBareView, true, Team::kNoClient, -1, 0, true},
    // persons
    {"hero, no team client", 1, 0, Target::kHero, true, Team::kNoClient, -1, 0, true},
    {"hero, no team", 2, 0, Target::kHero, true, Team::kNoTeam, -1, 0, true},
    {"player, no team client", 1, 0, Target::kPerson, true, Team::kNoClient, -1, 0, false},
    {"player, no team", 1, 0, Target::kPerson, true, Team::kNoTeam, -1, 0, false},
    {"player in the team", 1, 0, Target::kPerson, true, Team::kMember, -1, 0, true},
    {"player not in the team", 1, 0, Target::kPerson, true, Team::kStranger, -1, 0, false},
    {"player in the team, no hero", 1, 0, Target::kPerson, false, Team::kMember, -1, 0, true},
    {"player, no hero, no team", 1, 0, Target::kPerson, false, Team::kNoTeam, -1, 0, false},
    // NPCs
    {"NPC without record", 1, 0, Target::kNpc, true, Team::kNoClient, -1, 99, true},
    {"NPC without record, no hero", 1, 0, Target::kNpc, false, Team::kNoClient, -1, 99, true},
    {"NPC of type 3", 1, 0, Target::kNpc, true, Team::kNoClient, 3, 99, true},
    {"NPC of type 6, no hero", 1, 0, Target::kNpc, false, Team::kNoClient, 6, 0, true},
    {"hero's own NPC", 1, 0, Target::kNpc, true, Team::kNoClient, 5, kHeroUid, true},
    {"NPC, high half differs", 1, 0, Target::kNpc, true, Team::kNoClient, 5, 0x0000000800000001ull, false},
    {"NPC, low half differs", 1, 0, Target::kNpc, true, Team::kNoClient, 5, 0x0000000700000002ull, false},
    {"NPC carrying no id", 1, 0, Target::kNpc, true, Team::kNoClient, 5, 0, false},
    {"type 5 NPC, no hero", 1, 0, Target::kNpc, false, Team::kNoClient, 5, kHeroUid, false},
    // neither
    {"other entity", 1, 0, Target::kOther, true, Team::kNoTeam, 5, 99, true},
};

class PreRenderTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        // Only added to the store here. It becomes the host's hero when a test calls setHero,
        // which lets a case run without one.
        hero_ = &store().add(EntityKind::kPerson, kHeroUid);
        hero_->setNumProp(CREATURE_PROP_PDBID, 1);
    }

    standin::StandInEntities& store() { return host().entityClient().entities(); }

    IFormManager* manager_ = nullptr;
    StandInEntity* hero_ = nullptr;
};

TEST_F(PreRenderTest, TableOfCases) {
    IPreRenderSink* sink = host().preRenderSink();
    ASSERT_NE(sink, nullptr);
    uint64_t nextUid = 100;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The store outlives the single case, so hero, team and record are all set anew and
        // nothing carries over from the case before.
        store().setHero(c.hero ? hero_ : nullptr);
        store().setTeamClient(c.team != Team::kNoClient);
        store().team().setInTeam(c.team == Team::kMember || c.team == Team::kStranger);
        // Both teams have two members and differ only in whether the person's id or its neighbour
        // is in them, so the answer must come from the id and not from the size.
        store().team().team().setMembers(c.team == Team::kMember ? std::set<uint32_t>{7, kPdbId}
                                                                 : std::set<uint32_t>{7, kPdbId + 1});
        if (c.recordType < 0)
            store().removeCreatureRecord(kNpcId);
        else {
            SCreatureRecord record{};
            record.creatureType = c.recordType;
            store().setCreatureRecord(kNpcId, record);
        }

        // Has no entity behind it. It is declared outside the branches because view may point to
        // it until the end of the case.
        standin::SceneView bare(c.flags, nullptr);
        EntityView* view = &bare;
        if (c.target == Target::kHero) {
            view = &hero_->view();
        } else if (c.target != Target::kBareView) {
            const EntityKind kind = c.target == Target::kPerson ? EntityKind::kPerson
                                    : c.target == Target::kNpc  ? EntityKind::kNpc
                                                                : EntityKind::kOther;
            // Entities of earlier cases stay in the store, so each new one needs a uid of its own.
            StandInEntity& entity = store().add(kind, nextUid++);
            // Persons, NPCs and others get both ids. A filter that took the wrong property or
            // mistook the kind would then show up in the recorded queries.
            entity.setNumProp(CREATURE_PROP_PDBID, static_cast<int32_t>(kPdbId));
            entity.setNumProp(CREATURE_PROP_NPC_ID, static_cast<int32_t>(kNpcId));
            entity.setOwnerUid(c.owner);
            view = &entity.view();
        }
        view->setFlag(c.flags);

        // The records pile up over the cases, so only the growth during this one call is compared.
        const size_t lookupsBefore = store().recordLookups().size();
        const size_t queriesBefore = store().team().team().memberQueries().size();
        int scene = 0;
        // The mode travels as the value of the pointer argument and not as an address to read
        // from.
        EXPECT_EQ(sink->onPreRender(&scene, view, reinterpret_cast<void*>(c.mode)), c.drawn);

        // The team is asked about the person's database id, the records about
        // the NPC's record id, each only where the filter gets that far.
        const bool filtered = c.mode != 0 && !(c.flags & kAlways);
        const std::vector<uint32_t>& lookups = store().recordLookups();
        if (filtered && c.target == Target::kNpc) {
            ASSERT_EQ(lookups.size(), lookupsBefore + 1);
            EXPECT_EQ(lookups.back(), kNpcId);
        } else {
            EXPECT_EQ(lookups.size(), lookupsBefore);
        }
        const std::vector<uint32_t>& queries = store().team().team().memberQueries();
        // The hero is left out because it is accepted before the team is asked, and kNoTeam
        // because there is no team to ask.
        const bool asksTeam =
            filtered && c.target == Target::kPerson && (c.team == Team::kMember || c.team == Team::kStranger);
        if (asksTeam) {
            ASSERT_EQ(queries.size(), queriesBefore + 1);
            EXPECT_EQ(queries.back(), kPdbId);
        } else {
            EXPECT_EQ(queries.size(), queriesBefore);
        }
    }
}

TEST_F(PreRenderTest, HeroIsDrawnEvenWhenItsIdWouldNotBeInTheTeam) {
    IPreRenderSink* sink = host().preRenderSink();
    ASSERT_NE(sink, nullptr);
    store().setHero(hero_);
    store().setTeamClient(true);
    store().team().setInTeam(true);
    // The hero's id is 1 and the team holds only 4242, so membership cannot be why it is drawn.
    // The empty query list confirms that it was not even looked up.
    store().team().team().setMembers({kPdbId});
    EXPECT_TRUE(sink->onPreRender(nullptr, &hero_->view(), reinterpret_cast<void*>(1)));
    EXPECT_TRUE(store().team().team().memberQueries().empty());
}

TEST_F(PreRenderTest, AnswerFollowsTheTeamAsItChanges) {
    IPreRenderSink* sink = host().preRenderSink();
    ASSERT_NE(sink, nullptr);
    store().setHero(hero_);
    store().setTeamClient(true);
    StandInEntity& other = store().add(EntityKind::kPerson, 500);
    other.setNumProp(CREATURE_PROP_PDBID, 77);
    void* mode = reinterpret_cast<void*>(1);

    // The same sink and view are asked four times: without a team, in a team without 77, with 77
    // in it, and after leaving. Only the third is drawn, so no earlier answer may be kept.
    EXPECT_FALSE(sink->onPreRender(nullptr, &other.view(), mode));
    store().team().setInTeam(true);
    EXPECT_FALSE(sink->onPreRender(nullptr, &other.view(), mode));
    store().team().team().setMembers({77});
    EXPECT_TRUE(sink->onPreRender(nullptr, &other.view(), mode));
    // The member list still holds 77 here; being out of the team has to outweigh it.
    store().team().setInTeam(false);
    EXPECT_FALSE(sink->onPreRender(nullptr, &other.view(), mode));
}

TEST_F(PreRenderTest, SinkIsTakenOffTheHostAtRelease) {
    EXPECT_EQ(host().preRenderSink(), static_cast<IPreRenderSink*>(PreRenderSink::getInstancePtr()));
    // Taking the sink off the host and ending its instance belong together, since otherwise the
    // host would keep a pointer to a deleted object.
    manager_->release();
    EXPECT_EQ(host().preRenderSink(), nullptr);
    EXPECT_EQ(PreRenderSink::getInstancePtr(), nullptr);
}

}  // namespace
