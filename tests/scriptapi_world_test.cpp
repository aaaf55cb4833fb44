// The script functions of entities and maps on the stand-in world: lookups,
// map records, places on the map and on the screen, the free-tile spiral,
// and neutral answers when the host has nothing to answer with.
#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Log.h"
#include "ScriptApi.h"
#include "TileSpiral.h"
#include "host/morvek/StandIn.h"
#include "host/sim/EntityClient.h"
#include "host/sim/MapView.h"
#include "host/sim/StandInWorld.h"
#include "support/HostFixture.h"
#include "support/LuaTexts.h"

namespace {

using standin::StandInEntity;

// The Lua chunk in the last test and its expected "12 Town" spell this number out, so they must
// change with it.
constexpr uint32_t kMap = 12;

// Sets only the fields that the script functions here depend on; the others keep the defaults of
// MapRecord.
standin::MapRecord record(const std::string& name, uint32_t zone, uint32_t region, int32_t ox = 0, int32_t oy = 0) {
    standin::MapRecord r;
    r.name = name;
    r.zoneId = zone;
    r.region = region;
    r.originX = ox;
    r.originY = oy;
    return r;
}

class ScriptApiWorldTest : public HostFixture {
protected:
    // The order matters: the map is added before it is entered, and the template's tile is set
    // before makeHero builds the hero from it. The screen positions expected below rest on the
    // hero standing at (50, 50).
    void SetUp() override {
        HostFixture::SetUp();
        world().setMapRecord(kMap, record("Town", 3, 1));
        world().addMap(kMap, 100, 100);
        world().enterMap(kMap);
        world().heroTemplate().tile = {50, 50};
        hero_ = &world().makeHero();
    }
    void TearDown() override {
        // A view installed by a test lives on that test's stack and is already destroyed here, so
        // the host must let go of it before the base tears down.
        host().setMapView(nullptr);
        HostFixture::TearDown();
    }
    // Dereferences the current map without a check, so it may be used only after enterMap, which
    // SetUp has called.
    standin::WorldMap& map() { return *world().currentMap(); }

    StandInEntity* hero_ = nullptr;
};

// ---------------------------------------------------------------- the spiral

TEST_F(ScriptApiWorldTest, SpiralRunsFromTheCentreOutToTheCornerOfTheSquare) {
    const auto& cells = TileSpiral::offsets();
    // The path goes left, then up in y, right, and down in y, with runs of 1, 1, 2, 2, 3, 3 and so
    // on. The order is part of the contract, since FindEmptyTile returns the first free cell along
    // it.
    const std::vector<std::pair<int32_t, int32_t>> first = {{0, 0},  {-1, 0}, {-1, 1},  {0, 1},   {1, 1}, {1, 0},
                                                            {1, -1}, {0, -1}, {-1, -1}, {-2, -1}, {-2, 0}};
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(cells[i].dx, first[i].first) << i;
        EXPECT_EQ(cells[i].dy, first[i].second) << i;
    }
    ASSERT_EQ(cells.size(), 625u);
    // The square is 25 by 25 cells, and a spiral with these turns ends in its (-12, -12) corner.
    EXPECT_EQ(cells.back().dx, -12);
    EXPECT_EQ(cells.back().dy, -12);
    std::set<std::pair<int32_t, int32_t>> seen;
    for (const auto& c : cells) {
        EXPECT_LE(std::abs(c.dx), 12);
        EXPECT_LE(std::abs(c.dy), 12);
        seen.insert({c.dx, c.dy});
    }
    // With 625 entries, all within 12 of the centre, 625 distinct ones can only be the complete
    // square without repeats.
    EXPECT_EQ(seen.size(), 625u) << "every cell of the square once";
}

TEST_F(ScriptApiWorldTest, FindEmptyTileTakesTheFirstFreeCellOfTheSpiral) {
    int32_t x = 7, y = 7;
    EXPECT_TRUE(FindEmptyTile(30, 30, x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(30, 30)) << "a free tile is its own answer";

    // Free only at offsets (1, 0) (entry 5) and (-1, 1) (entry 2): the spiral meets (-1, 1) first.
    map().fill(18, 18, 42, 42, standin::kTileBlocked);
    map().clearFlags(31, 30, standin::kTileBlocked).clearFlags(29, 31, standin::kTileBlocked);
    EXPECT_TRUE(FindEmptyTile(30, 30, x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(29, 31));

    // Only the spiral's last cell is free.
    map().fill(18, 18, 42, 42, standin::kTileBlocked);
    map().clearFlags(18, 18, standin::kTileBlocked);
    EXPECT_TRUE(FindEmptyTile(30, 30, x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(18, 18));

    // All 625 blocked (a free tile just outside the square does not count).
    map().block(18, 18);
    // Tile (17, 30) lies at dx = -13, one column outside the search.
    EXPECT_FALSE(map().blocked(17, 30));
    // The earlier hits changed x and y, so they are set back to a known value to show that a miss
    // leaves them alone.
    x = y = 7;
    EXPECT_FALSE(FindEmptyTile(30, 30, x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(7, 7)) << "the outputs stay as they were";

    host().setMapViewPresent(false);
    // Tile (60, 60) lies outside the blocked square, so only the absent map view can make this
    // fail.
    EXPECT_FALSE(FindEmptyTile(60, 60, x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(7, 7));
}

// A map view that answers every tile blocked but those of negative x (where
// a wrapped cell would land), and records what it was asked.
class WrapWatchingMapView : public standin::MapView {
public:
    using MapView::MapView;
    bool isTileBlocked(int32_t x, int32_t y) override {
        // The question is recorded before the throw, so a failing view still shows what it was
        // asked.
        asked.push_back({x, y});
        if (throwing) throw std::bad_alloc();
        // If a sum wrapped to a negative x, this view would call that tile free and the search
        // would succeed, so the mistake could not go unnoticed.
        return x >= 0;
    }
    std::vector<std::pair<int32_t, int32_t>> asked;
    bool throwing = false;
};

TEST_F(ScriptApiWorldTest, CellsBeyondTheI32RangeAreSkippedNotWrapped) {
    WrapWatchingMapView view(&world());
    host().setMapView(&view);
    int32_t x = 1, y = 2;
    // From INT32_MAX - 1, dx = 1 reaches the last valid x and dx = 2 would overflow. In y nothing
    // is near a limit: 5 - 12 is just -7, so every row is asked for.
    EXPECT_FALSE(FindEmptyTile(INT32_MAX - 1, 5, x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(1, 2));
    // The tile itself, then the spiral's cells with dx of at most 1: 14 columns of 25.
    EXPECT_EQ(view.asked.size(), 1u + 14u * 25u);
    // The lowest x is INT32_MAX - 1 - 12, so no valid question lies below INT32_MAX - 13.
    for (const auto& [ax, ay] : view.asked) EXPECT_GE(ax, INT32_MAX - 13) << "no cell wrapped round";
}

TEST_F(ScriptApiWorldTest, AFailingHostServiceGivesTheNeutralResultAndALogLine) {
    WrapWatchingMapView view(&world());
    view.throwing = true;
    host().setMapView(&view);
    int32_t x = 1, y = 2;
    // The exception thrown by the view must not reach the caller: the function answers as if
    // nothing were free and logs its own name.
    EXPECT_FALSE(FindEmptyTile(3, 4, x, y));
    EXPECT_TRUE(hasTrace(kLogError, "FindEmptyTile"));
}

// ---------------------------------------------------------------- map records

TEST_F(ScriptApiWorldTest, IsSameMapByIdsZonesAndRegions) {
    // The arguments after the name are zone and region. 1015 and 2015 share their remainder but
    // not their region, 1015 and 3015 share remainder and region but not zone, and 1015 and 2016
    // share zone and region but not remainder.
    world().setMapRecord(1015, record("a", 1, 5));
    world().setMapRecord(2015, record("b", 1, 6));
    world().setMapRecord(3015, record("c", 2, 5));
    world().setMapRecord(2016, record("d", 1, 5));
    struct Case {
        int32_t a, b;
        // Without the zone flag, equal remainders or equal regions are enough. With it, zone and
        // region must both agree, and equal remainders no longer help. Equal ids are the same map
        // in either mode.
        bool zone, same;
    } cases[] = {
        {1015, 2015, false, true},                         // equal remainders, whatever the regions
        {1015, 2015, true, false},                         // equal zones, other regions
        {1015, 3015, true, false},                         // other zones
        {1015, 2016, true, true},                          // equal zones and regions
        {1015, 2016, false, true},                         // other remainders, equal regions
        {2015, 2016, false, false},                        // other remainders, other regions
        {7, 7, false, true},                               // no record needed
        {7, 7, true, true},         {7, 8, false, false},  // no records
        {1015, 8, false, false},                           // one record missing
        {8, 1015, true, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSameMap(c.a, c.b, c.zone), c.same) << c.a << " " << c.b << " " << c.zone;
    // Empties the list of lookups, so that the check below sees only those made by the last call.
    host().entityClient().clearRecords();
    EXPECT_TRUE(IsSameMap(7, 7, false));
    EXPECT_TRUE(host().entityClient().mapLookups().empty()) << "equal ids are not looked up";
}

TEST_F(ScriptApiWorldTest, MapTileToWorldUsesTheRecordsOriginsAndOneSharedPoint) {
    world().setMapRecord(40, record("far", 1, 1, 1000, 2000));
    POINT& first = MapTileToWorld(40, 3, 4);
    // The result is the middle of the tile: tiles are 64 units wide, so x is 1000 + 192 + 32 =
    // 1224 and y is 2000 + 256 + 32 = 2288.
    EXPECT_EQ(first.x, 1000 + 3 * 64 + 32);
    EXPECT_EQ(first.y, 2000 + 4 * 64 + 32);
    POINT& second = MapTileToWorld(40, 0, 0);
    // Each call overwrites the same object, so a caller that needs two points must copy the first
    // before asking for the second.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.x, 1032) << "an earlier result shows the later call's value";
    MapTileToWorld(41, 3, 4);
    // The shared point is set to zero for an unknown map; otherwise the caller would read the
    // coordinates of the previous call.
    EXPECT_EQ(first.x, 0) << "an unknown map";
    EXPECT_EQ(first.y, 0);
    host().setMapViewPresent(false);
    // Map 40 does have a record, so the zero comes from the absent map view.
    EXPECT_EQ(MapTileToWorld(40, 3, 4).x, 0);
}

TEST_F(ScriptApiWorldTest, MapAndItemNamesFromTheRecords) {
    world().setGoods(700, "Sword");
    EXPECT_STREQ(GetMapName(kMap), "Town");
    EXPECT_EQ(standin::gbkToUtf8(GetMapName(99)), "未知地图");
    EXPECT_STREQ(GetItemName(700), "Sword");
    EXPECT_EQ(standin::gbkToUtf8(GetItemName(701)), "未知物品");
    // A name that fills its whole field is still handed out terminated.
    world().setMapRecord(41, record(std::string(40, 'n'), 1, 1));
    // Of the 40 characters 31 remain, because the last byte of the field is needed for the
    // terminator.
    EXPECT_EQ(std::string(GetMapName(41)), std::string(31, 'n'));
}

// ---------------------------------------------------------------- entities

TEST_F(ScriptApiWorldTest, EntityLookupsAnswerFromTheWorld) {
    StandInEntity& npc = world().addNpc(500, {52, 50});
    StandInEntity& box = world().addBox({53, 50});
    StandInEntity& person = world().addPerson({54, 50}, "Ann", 77);
    EXPECT_EQ(GetHero(), hero_);
    EXPECT_EQ(GetMapID(), kMap);
    EXPECT_EQ(GetZoneID(), 3u);
    EXPECT_EQ(GetEntity(static_cast<int64_t>(npc.getUID())), &npc);
    EXPECT_EQ(GetEntity(123456), nullptr);
    // The cast selects the ICreature base of the entity, so the addresses compare correctly even
    // if that base does not lie at the start of the object.
    EXPECT_EQ(GetCreatureByUID(static_cast<int64_t>(npc.getUID())), static_cast<ICreature*>(&npc));
    EXPECT_EQ(GetCreatureByUID(static_cast<int64_t>(person.getUID())), static_cast<ICreature*>(&person));
    EXPECT_EQ(GetCreatureByUID(static_cast<int64_t>(box.getUID())), nullptr) << "a box is no creature";
    EXPECT_EQ(GetBySNO(npc.serial()), &npc);
    EXPECT_EQ(GetBySNO(0), nullptr);
    EXPECT_EQ(GetByDbId(77), &person);
    EXPECT_EQ(GetEquipSkepID(), 0u);
    SetEquipSkepID(9);
    EXPECT_EQ(GetEquipSkepID(), 9u);
    // The setter passes the id on to the host's world, so the getter is not just reading back a
    // local copy.
    EXPECT_EQ(world().equipSkepId(), 9u);
}

TEST_F(ScriptApiWorldTest, FindSpecialIDEntityFindsTheSceneNpcOfThatRecordOrMinusOne) {
    EXPECT_EQ(FindSpecialIDEntity(500), -1) << "no NPC at all";
    // The person carries the same NPC id as a property, so the search has to check the kind of
    // entity as well as the number.
    world().addPerson({40, 40}, "Bob").setNumProp(CREATURE_PROP_NPC_ID, 500);
    EXPECT_EQ(FindSpecialIDEntity(500), -1) << "a person is no NPC";
    StandInEntity& first = world().addNpc(500, {41, 40});
    // A second NPC with the same record id makes the answer depend on the order of the scene.
    world().addNpc(500, {42, 40});
    world().addNpc(501, {43, 40});
    EXPECT_EQ(FindSpecialIDEntity(500), static_cast<int64_t>(first.getUID())) << "the first in scene order";
    EXPECT_EQ(FindSpecialIDEntity(0), -1);
    host().setMapViewPresent(false);
    // The NPC is still in the world; the search needs the map view to get at the scene.
    EXPECT_EQ(FindSpecialIDEntity(500), -1);
}

TEST_F(ScriptApiWorldTest, ScreenPositionIsTheTopOfTheFigureAndAMountsForARider) {
    // The camera is on the hero: its anchor at the window's centre (512, 384),
    // the figure 96 pixels high.
    POINT p = GetEntityScreenPosition(hero_);
    EXPECT_EQ(p.x, 512);
    EXPECT_EQ(p.y, 384 - 96);
    p = GetEntityScreenPosition(nullptr);
    EXPECT_EQ(std::make_pair(p.x, p.y), std::make_pair(-1, -1));

    StandInEntity& mount = world().addNpc(600, {52, 50});
    // The top edge at -150 differs from the usual 96 pixels, so the result shows whose figure was
    // measured.
    mount.view().setRect({-50, -150, 50, 0});
    StandInEntity& rider = world().addPerson({45, 50}, "Rider");
    standin::StandInPart& riding = rider.part(kEntityPartRiding);
    // Knowing the mount is not enough; the rider's own figure counts until setCanUseVehicle is set
    // as well.
    riding.setMountUid(mount.getUID());
    p = GetEntityScreenPosition(&rider);
    // The rider stands five tiles left of the hero at 64 pixels a tile, so x is 512 - 320 = 192.
    EXPECT_EQ(std::make_pair(p.x, p.y), std::make_pair(512 - 5 * 64, 384 - 96)) << "not riding: its own figure";
    riding.setCanUseVehicle(true);
    p = GetEntityScreenPosition(&rider);
    // The mount's tile 52 is two to the right of the hero, which gives x = 640, and its own height
    // gives y = 234.
    EXPECT_EQ(std::make_pair(p.x, p.y), std::make_pair(512 + 2 * 64, 384 - 150)) << "the mount's figure";
    riding.setMountUid(987654);
    p = GetEntityScreenPosition(&rider);
    EXPECT_EQ(p.x, 512 - 5 * 64) << "an unknown mount: its own";

    mount.setHasView(false);
    p = GetEntityScreenPosition(&mount);
    EXPECT_EQ(std::make_pair(p.x, p.y), std::make_pair(-1, -1)) << "no view";
    host().setMapViewPresent(false);
    p = GetEntityScreenPosition(hero_);
    EXPECT_EQ(std::make_pair(p.x, p.y), std::make_pair(-1, -1)) << "no map view";
}

TEST_F(ScriptApiWorldTest, WithoutTheHostsServicesEveryFunctionIsNeutral) {
    StandInEntity& npc = world().addNpc(500, {52, 50});
    // The NPC and the hero exist already, so the empty answers below come from the absent client
    // global and not from an empty world.
    standin::setClientGlobal(nullptr);
    EXPECT_EQ(GetMapID(), 0u);
    EXPECT_EQ(GetZoneID(), 0u);
    EXPECT_EQ(GetHero(), nullptr);
    EXPECT_EQ(GetEntity(static_cast<int64_t>(npc.getUID())), nullptr);
    EXPECT_EQ(GetCreatureByUID(static_cast<int64_t>(npc.getUID())), nullptr);
    EXPECT_EQ(GetBySNO(npc.serial()), nullptr);
    EXPECT_EQ(GetByDbId(1), nullptr);
    EXPECT_EQ(GetEquipSkepID(), 0u);
    SetEquipSkepID(5);
    EXPECT_EQ(FindSpecialIDEntity(500), -1);
    int32_t x = 1, y = 1;
    EXPECT_FALSE(FindEmptyTile(30, 30, x, y));
    EXPECT_EQ(MapTileToWorld(kMap, 1, 1).x, 0);
    EXPECT_EQ(GetEntityScreenPosition(hero_).x, -1);
    EXPECT_EQ(standin::gbkToUtf8(GetMapName(kMap)), "未知地图");
    // The ids differ on purpose, since equal ids are the same map even without any record.
    EXPECT_FALSE(IsSameMap(kMap, kMap + 1, false));
    standin::setClientGlobal(&host());
    // Checked once the host is back: the 5 that was set without it never reached the world.
    EXPECT_EQ(world().equipSkepId(), 0u);
}

TEST_F(ScriptApiWorldTest, ScriptsCallTheFunctionsThroughTheHostsBindings) {
    StandInEntity& npc = world().addNpc(500, {52, 50});
    // With its centre blocked, the search moves to the spiral's second entry (-1, 0), which gives
    // the "29,30" expected below.
    map().block(30, 30);
    lua_State* L = host().luaState();
    // The table out is global so that textList can read it afterwards; locals end with the chunk.
    // FindEmptyTile hands x and y back as extra results, because Lua passes numbers by value and
    // cannot have them changed in place.
    luatest::runChunk(L, R"(
        out = {}
        local hero = GetHero()
        out[#out + 1] = tostring(GetMapID()) .. " " .. GetMapName(GetMapID())
        out[#out + 1] = tostring(FindSpecialIDEntity(500)) .. " " .. tostring(FindSpecialIDEntity(9))
        local found, x, y = FindEmptyTile(30, 30, 0, 0)
        out[#out + 1] = tostring(found) .. " " .. x .. "," .. y
        local p = GetEntityScreenPosition(hero)
        out[#out + 1] = p.x .. "," .. p.y
        out[#out + 1] = tostring(IsSameMap(12, 12, true))
        out[#out + 1] = tostring(GetEntity(FindSpecialIDEntity(500)) ~= nil)
    )");
    // "512,288" is the hero's anchor at (512, 384) less the figure's 96 pixels, and the -1 in the
    // second text answers the id 9, which no NPC has.
    EXPECT_EQ(luatest::textList(L, "out"), (std::vector<std::string>{"12 Town", std::to_string(npc.getUID()) + " -1",
                                                                     "true 29,30", "512,288", "true", "true"}));
}

}  // namespace
