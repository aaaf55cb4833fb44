// The minimap as the game form drives it: icon events for the entities that
// come into range, their canvas items removed when they leave, the map name
// with the hero's coordinates, and the hero's named area.
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "support/HostFixture.h"

#include "host/sim/MapView.h"
#include "host/sim/StandInWorld.h"

#include "EventArgs.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "Log.h"
#include "MinimapMgr.h"
#include "ScriptApi.h"
#include "morvek/Lua.h"

namespace {

constexpr const char* kWindow = "Root/MiniFrame/MapArea/sMiniMap";
constexpr const char* kCanvas = "Root/MiniFrame/MapArea/sMiniMap/Map";
constexpr uint32_t kMap = 9;
constexpr uint64_t kHeroUid = 0x7777;

struct Icon {
    std::string name;
    float x, y, alpha;
    uint64_t uid;
};

class MinimapTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        standin::gui::setWindow(kWindow, true);
        standin::gui::setWindowRect(kWindow, qengui::Rect{800, 0, 1000, 200});
        standin::gui::setWindow(kCanvas, true);
        standin::gui::makeCanvas(kCanvas);
        // A camera that stays on (10000, 10000) over a 2000 x 2000 window: the
        // scene view 9000..11000 on both axes.
        host().world().addMap(kMap, 64, 64);
        host().world().enterMap(kMap);
        host().setWindowSize(2000, 2000);
        mapView().setCamera({10000, 10000});
        mapView().miniMap().setWorldRect(0, 0, 20000, 40000);
        minimap().init();
        minimap().setMapName("Town");
        gFormManager->subscribeEvent("OnUpdateMinimapObject", SubscriberSlot::fromFunctor([this](const EventArgs& a) {
                                         const auto& args = static_cast<const MinimapObjectArgs&>(a);
                                         EXPECT_EQ(args.u8_1, 1u);
                                         EXPECT_EQ(args.u32_1, 0u);
                                         EXPECT_EQ(args.string_1, "");
                                         icons_.push_back({args.string_2, args.f32_1, args.f32_2, args.f32_3,
                                                           static_cast<uint64_t>(args.u32_3) << 32 | args.u32_2});
                                         return true;
                                     }));
        gFormManager->subscribeEvent(
            "OnMapNameUpdate", SubscriberSlot::fromFunctor([this](const EventArgs& a) {
                const auto& args = static_cast<const PropertyUpdateArgs&>(a);
                names_.push_back(args.text + "|" + std::to_string(args.u32_4) + "," + std::to_string(args.u32_5));
                EXPECT_EQ(args.u32_1 | args.u32_2 | args.u32_3, 0u);
                return true;
            }));
        gFormManager->subscribeEvent("OnUpdateSafeAreaName", SubscriberSlot::fromFunctor([this](const EventArgs& a) {
                                         areas_.push_back(static_cast<const UpdateSafeAreaArgs&>(a).areaName);
                                         return true;
                                     }));
    }
    void TearDown() override {
        if (gFormManager) manager_->release();
        HostFixture::TearDown();
    }

    standin::MapView& mapView() { return host().mapView(); }
    standin::StandInEntities& entities() { return host().world().entities(); }
    MinimapMgr& minimap() { return *MinimapMgr::getInstancePtr(); }
    // The hero on a tile, without a view of its own unless addView gives it one.
    standin::StandInEntity& setHero(MapTile tile = {}) {
        standin::StandInEntity& hero = entities().add(standin::EntityKind::kPerson, kHeroUid);
        hero.setTile(tile.x, tile.y).setHasView(false);
        entities().setHero(&hero);
        return hero;
    }
    // An entity whose view stands at a world point (hero: the hero's view, with this id).
    standin::StandInEntity& addView(uint64_t uid, int32_t x, int32_t y, bool hero = false, float alpha = 1.0f) {
        standin::StandInEntity* e = entities().hero();
        if (hero && e) {
            MapTile t = e->tile();
            entities().remove(e->getUID());
            e = &entities().add(standin::EntityKind::kPerson, uid);
            e->setTile(t.x, t.y);
            entities().setHero(e);
        } else {
            e = &entities().add(standin::EntityKind::kNpc, uid);
        }
        e->setWorldPosition(x, y);
        e->view().setAlpha(alpha);
        return *e;
    }
    // The hero's area (id 0: none; a name may be empty).
    void setArea(uint32_t id, const std::string& name) {
        standin::WorldMap& map = *host().world().currentMap();
        map.clearAreas();
        if (id != 0) map.addArea(standin::WorldArea{id, name, 0, 0, 63, 63});
    }
    // One frame of the game form, ms after the last.
    void frame(uint32_t ms) {
        now_ += ms;
        standin::setTickMs(now_);
        minimap().update();
    }
    // The scripts' answer to each new icon: a canvas item of its name.
    void addItemsForIcons() {
        for (const Icon& icon : icons_) standin::gui::addCanvasItem(kCanvas, icon.name);
    }
    std::vector<std::string> canvasNames() {
        std::vector<std::string> out;
        for (const auto& item : standin::gui::canvasItems(kCanvas)) out.push_back(item.name);
        return out;
    }

    IFormManager* manager_ = nullptr;
    uint32_t now_ = 0;
    std::vector<Icon> icons_;
    std::vector<std::string> names_;
    std::vector<std::string> areas_;
};

using Names = std::vector<std::string>;

TEST_F(MinimapTest, EntitiesInsideTheOpenDiscGetOneIconEach) {
    setHero({40, 50});
    addView(0x100000002ull, 10000 - 949, 10000);  // inside
    addView(3, 10000 - 950, 10000);               // on the circle: outside
    addView(4, 10000 + 949, 10000);               // inside (right edge exclusive at 950)
    addView(5, 10000 + 700, 10000 + 700);         // inside the square, outside the disc
    entities().addLooseView(10000, 10000);
    minimap().setOpenState(true);

    frame(5);
    ASSERT_EQ(icons_.size(), 2u);
    EXPECT_EQ(icons_[0].name, "0_mn_obj");
    EXPECT_EQ(icons_[0].uid, 0x100000002ull);
    EXPECT_FLOAT_EQ(icons_[0].x, (10000.0f - 949.0f) / 20000.0f);
    EXPECT_FLOAT_EQ(icons_[0].y, 10000.0f / 40000.0f);
    EXPECT_EQ(icons_[1].name, "1_mn_obj");
    EXPECT_EQ(icons_[1].uid, 4u);
    // The first refresh announces the map name from the hero's tile.
    EXPECT_EQ(names_, Names{"Town(10,12)|40,50"});

    // Standing still: no new icon in later refreshes.
    addItemsForIcons();
    icons_.clear();
    frame(5);
    EXPECT_TRUE(icons_.empty());
    EXPECT_EQ(canvasNames(), (Names{"0_mn_obj", "1_mn_obj"}));
}

TEST_F(MinimapTest, AnEntityLeavingLosesItsItemAndItsNameIsReused) {
    setHero();
    standin::StandInEntity& seven = addView(7, 10000, 10000);
    addView(8, 10100, 10000);
    minimap().setOpenState(true);
    frame(5);
    ASSERT_EQ(icons_.size(), 2u);
    addItemsForIcons();

    seven.setWorldPosition(20000, 10000);  // entity 7 leaves
    frame(5);
    EXPECT_EQ(canvasNames(), Names{"1_mn_obj"});

    icons_.clear();
    addView(9, 10200, 10000);
    frame(5);
    ASSERT_EQ(icons_.size(), 1u);
    EXPECT_EQ(icons_[0].name, "0_mn_obj") << "the freed name is taken first";
    EXPECT_EQ(icons_[0].uid, 9u);
}

TEST_F(MinimapTest, NamePoolTakesTheFirstFreeNameInByteOrder) {
    std::vector<const std::string*> names;
    for (int i = 0; i < 11; ++i) names.push_back(minimap().acquireItemName());
    EXPECT_EQ(*names[10], "10_mn_obj");
    minimap().releaseItem(names[2]);
    minimap().releaseItem(names[10]);
    minimap().releaseItem(names[10]);  // a name not in use is left alone
    EXPECT_EQ(*minimap().acquireItemName(), "10_mn_obj");
    EXPECT_EQ(*minimap().acquireItemName(), "2_mn_obj");
    EXPECT_EQ(*minimap().acquireItemName(), "11_mn_obj");
}

TEST_F(MinimapTest, MovedAndFadedIconsAreUpdatedOnTheCanvas) {
    setHero({1, 2});
    standin::StandInEntity& hero = addView(1, 10000, 10000, true);
    standin::StandInEntity& two = addView(2, 10100, 10000);
    minimap().setOpenState(true);
    frame(5);
    addItemsForIcons();
    names_.clear();
    ASSERT_EQ(canvasNames(), (Names{"0_mn_obj", "1_mn_obj"}));

    two.setWorldPosition(10200, 10000);
    two.view().setAlpha(0.5f);
    hero.setWorldPosition(10512, 10000);  // the hero walks (its tile as its view holds it stays)
    frame(5);
    const auto items = standin::gui::canvasItems(kCanvas);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.back().name, "0_mn_obj") << "the hero's icon is drawn on top";
    EXPECT_FLOAT_EQ(items[0].position.x.scale, 10200.0f / 20000.0f);
    EXPECT_FLOAT_EQ(items[0].colour.a, 0.5f);
    EXPECT_EQ(names_, Names{"Town(41,39)|1,2"});
}

TEST_F(MinimapTest, ClosedMinimapMakesNoIconsButStillReleasesAndChecksAreas) {
    setHero();
    setArea(3, "Safe");
    addView(1, 10000, 10000);
    frame(2001);
    EXPECT_TRUE(icons_.empty());
    EXPECT_EQ(areas_, Names{"Safe"});
    EXPECT_TRUE(hasTrace(1, "你已经进入"));
    EXPECT_EQ(mapView().miniMap().releases(), (std::vector<bool>{true, false}));

    // Same area, then an unnamed one, then the same again: nothing new.
    frame(2001);
    setArea(4, "");
    frame(2001);
    setArea(3, "Safe");
    frame(2001);
    EXPECT_EQ(areas_, Names{"Safe"});
    setArea(5, "Field");
    frame(2001);
    EXPECT_EQ(areas_, (Names{"Safe", "Field"}));
}

TEST_F(MinimapTest, FullReleaseEveryTwoSecondsReannouncesIcons) {
    setHero();
    addView(1, 10000, 10000);
    minimap().setOpenState(true);
    frame(5);
    addItemsForIcons();
    ASSERT_EQ(icons_.size(), 1u);
    frame(1000);
    EXPECT_EQ(icons_.size(), 1u);
    frame(1000);  // past 2000 ms since the last release
    ASSERT_EQ(icons_.size(), 2u);
    EXPECT_EQ(icons_[1].name, "0_mn_obj");
}

// The full release every 2000 ms re-announces every icon; once the scene is
// known it takes no memory of the library's allocator.
TEST_F(MinimapTest, AFullReleaseOfAKnownSceneAllocatesNothing) {
    setHero();
    for (uint64_t uid = 1; uid <= 20; ++uid) addView(uid, 10000 + static_cast<int32_t>(uid) * 10, 10000);
    minimap().setOpenState(true);
    frame(5);
    addItemsForIcons();
    ASSERT_EQ(icons_.size(), 20u);
    frame(2100);  // the first release: its records are kept for the next icons
    ASSERT_EQ(icons_.size(), 40u);
    const uint64_t before = standin::allocCounters().allocations;
    frame(2100);
    EXPECT_EQ(icons_.size(), 60u) << "every icon announced again";
    EXPECT_EQ(standin::allocCounters().allocations - before, 0u);
}

// Lua: FindSpecialIDEntity(id), the library's script function as the GUI's
// bindings expose it; it walks the scene with the host's one cursor.
int luaFindSpecialIDEntity(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(FindSpecialIDEntity(static_cast<uint32_t>(luaL_checknumber(L, 1)))));
    return 1;
}

TEST_F(MinimapTest, AHandlerThatWalksTheSceneDoesNotCutTheRefreshsWalk) {
    lua_State* L = host().luaState();
    ASSERT_NE(L, nullptr);
    lua_register(L, "FindSpecialIDEntity", luaFindSpecialIDEntity);
    ASSERT_EQ(luaL_dostring(L,
                            "looked = 0\n"
                            "function OnIcon(e) FindSpecialIDEntity(777) looked = looked + 1 end"),
              0);
    gFormManager->subscribeScriptedEvent("OnUpdateMinimapObject", "OnIcon");
    setHero();
    for (uint64_t uid = 1; uid <= 3; ++uid) addView(uid, 10000 + static_cast<int32_t>(uid) * 10, 10000);
    minimap().setOpenState(true);

    frame(5);
    ASSERT_EQ(icons_.size(), 3u) << "every entity in range is announced in the one refresh";
    EXPECT_EQ(icons_[0].uid, 1u);
    EXPECT_EQ(icons_[1].uid, 2u);
    EXPECT_EQ(icons_[2].uid, 3u);
    lua_getglobal(L, "looked");
    EXPECT_EQ(lua_tonumber(L, -1), 3);
    lua_pop(L, 1);

    // The next refresh sees them all again: nothing released, nothing new.
    addItemsForIcons();
    icons_.clear();
    frame(5);
    EXPECT_TRUE(icons_.empty());
    EXPECT_EQ(canvasNames(), (Names{"0_mn_obj", "1_mn_obj", "2_mn_obj"}));
}

TEST_F(MinimapTest, NothingHappensWithoutAMinimapOrWhileInactive) {
    setHero();
    addView(1, 10000, 10000);
    minimap().setOpenState(true);
    mapView().setMiniMapPresent(false);
    frame(5);
    EXPECT_TRUE(icons_.empty());
    mapView().setMiniMapPresent(true);
    mapView().miniMap().setActive(false);
    frame(2001);
    EXPECT_TRUE(icons_.empty());
    EXPECT_EQ(mapView().miniMap().releases(), std::vector<bool>{true}) << "no release(false) on an inactive frame";
    // Before any view update the range is empty, even for a direct refresh.
    minimap().refresh(true);
    EXPECT_TRUE(icons_.empty());
}

// A view of the scene that fails whenever it is asked where it is.
class FailingView final : public EntityView {
public:
    uint32_t getFlag() override { return 0; }
    void setFlag(uint32_t) override {}
    bool hasFlags(uint32_t) override { return false; }
    void setState(uint32_t) override {}
    int32_t command(int32_t, intptr_t, intptr_t) override { return 0; }
    bool attach(void*) override { return true; }
    void detach() override {}
    void release() override {}
    void setPosition(const qen::Vector3&) override {}
    void update(float, float) override {}
    void render(qen::IRenderSystem*) override {}
    IEntity* getEntity() override { return nullptr; }
    void getRect(ViewRect& rect) override { rect = ViewRect{}; }
    void getPosition(MapPoint&) override { throw std::bad_alloc(); }
    int32_t getDirection() override { return 0; }
    void setDirection(int32_t) override {}
};

// The stand-in's scene with a failing view in front of the others.
class OneFailingViewMapView final : public standin::MapView {
public:
    using MapView::MapView;
    EntityView* firstEntity() override {
        failingNext_ = true;
        return &failing_;
    }
    EntityView* nextEntity() override {
        if (!failingNext_) return MapView::nextEntity();
        failingNext_ = false;
        return MapView::firstEntity();
    }

private:
    FailingView failing_;
    bool failingNext_ = false;
};

TEST_F(MinimapTest, AViewThatFailsIsLoggedAndTheOthersStillGetTheirIcons) {
    setHero();
    addView(1, 10000, 10000);
    minimap().setOpenState(true);
    OneFailingViewMapView view(&host().world());
    view.setCamera({10000, 10000});
    host().setMapView(&view);
    frame(5);
    host().setMapView(nullptr);
    ASSERT_EQ(icons_.size(), 1u);
    EXPECT_EQ(icons_[0].uid, 1u);
    EXPECT_TRUE(hasTrace(kLogError, "MinimapMgr::refresh catch error"));
}

TEST_F(MinimapTest, HostMapChangeEventAnnouncesTheMapName) {
    setHero({3, 4});
    const uint8_t data[8] = {};
    host().getEventEngine()->fireEvent(11, 1, 0, data, 8);
    EXPECT_EQ(names_, Names{"Town(0,1)|3,4"});
    host().getEventEngine()->fireEvent(11, 1, 0, data, 4);  // too short
    host().getEventEngine()->fireEvent(11, 2, 0, data, 8);  // other source type
    EXPECT_EQ(names_.size(), 1u);
}

}  // namespace
