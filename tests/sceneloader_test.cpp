// The shared map-scene loader of the map-entry message (module 1, action 1),
// as the host's map view, entity client, scripts and log see it.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/HostFixture.h"

#include "FormBase.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "MinimapMgr.h"
#include "SMsgHead.h"
#include "host/sim/EntityClient.h"
#include "host/sim/MapView.h"

namespace {

using Texts = std::vector<std::string>;

// A form that only carries the shared loader.
class LoaderForm : public FormBase {
public:
    // The overrides are empty, so whatever the tests see of a scene message comes from
    // FormBase::onSceneMessage alone.
    uint32_t getFormId() override { return 40; }
    void onEnter() override {}
    void update() override {}
    void render(qen::IRenderSystem*) override {}
    void onLeave() override {}
    void release() override {}
};

// Test-side values of one 20-byte map-entry body. It is never copied as a whole: entryBody places
// each field at its offset, so padding or member order here does not affect the message.
struct Entry {
    uint32_t mapId = 0;
    uint32_t word = 0;     // offset 4
    uint8_t data[8] = {};  // offset 8
    uint32_t value = 0;    // offset 16
};

// Builds the body field by field at fixed offsets 0, 4, 8 and 16. The vector starts as 20 zero
// bytes, and the four fields cover all of them.
std::vector<uint8_t> entryBody(const Entry& e) {
    std::vector<uint8_t> body(20, 0);
    // Writes a 32-bit value low byte first, whatever the byte order of the machine. The word 0x503
    // at offset 4, for example, becomes 03 05 00 00.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) body[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, e.mapId);
    put(4, e.word);
    std::memcpy(body.data() + 8, e.data, 8);
    put(16, e.value);
    return body;
}

// The two known maps differ in nation and in flag, so that a test can tell whose record was used.
// kUnknown has no record until a test sets one for it.
constexpr uint32_t kTown = 3;  // nation 0
constexpr uint32_t kCity = 7;  // nation 2
constexpr uint32_t kUnknown = 99;

class SceneLoaderTest : public HostFixture {
protected:
    // The base set-up comes first because the lines after it work on its host. clearAll comes
    // last, so that nothing recorded during set-up is counted by a test.
    void SetUp() override {
        HostFixture::SetUp();
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        // The values are name, flag, nation, map file and second file. The map file has no
        // extension because the loader adds it, while the second file brings its own; the name is
        // GBK, as the host hands it out.
        host().entityClient().setMap(kTown, {gbk("新手村"), 1, 0, "town01", "town01.ter"});
        host().entityClient().setMap(kCity, {gbk("天龙城"), 0, 2, "city02", "city02.ter"});
        // This size comes back as the right and bottom edges of the view that the map view is
        // given.
        host().setWindowSize(1024, 768);
        clearAll();
    }
    void TearDown() override {
        // manager_ keeps its old value when the process state is reset, so the global, not this
        // pointer, tells whether there is still a manager to release.
        if (gFormManager) manager_->release();
        HostFixture::TearDown();
    }

    static std::string gbk(const std::string& utf8) { return standin::utf8ToGbk(utf8); }

    // Two stores are emptied: the host's records, such as script calls and the refresh count, and
    // the shared trace lines. The loader's last map is not touched, which the reload checks after
    // a clearAll rely on.
    void clearAll() {
        host().clearRecords();
        standin::clearRecords();
    }

    // Sends one map entry and returns the loader's result: 1 for a changed map or an ignored
    // action, 2 for a reload, 0 for a failure. The word and value derive from the map id, so the
    // expected calls can be computed from the id alone. Only the stated length varies; the buffer
    // is 20 bytes in every call, so 19 or 0 exercises the length check.
    int32_t send(uint32_t mapId, uint32_t action = 1, uint32_t length = 20) {
        Entry e;
        e.mapId = mapId;
        e.word = 0x500 + mapId;
        e.value = 0x1600 + mapId;
        for (int i = 0; i < 8; ++i) e.data[i] = static_cast<uint8_t>(0xA0 + i);
        const std::vector<uint8_t> body = entryBody(e);
        // The action travels twice, in the head and as the first argument, and both are filled
        // from the same value.
        SMsgHead head{5, 1, 1, static_cast<uint16_t>(action)};
        return form_.onSceneMessage(action, &head, body.data(), length);
    }

    // Keeps only names and order, which is what a Step compares; the arguments are checked in the
    // progress test.
    Texts scriptNames() {
        Texts names;
        for (const standin::ScriptCall& c : host().scriptCalls()) names.push_back(c.name);
        return names;
    }

    // Matches a line's level by equality, whereas standin::setTraceLevel takes a mask of levels.
    // The text is converted to UTF-8 so that it compares with the literals in this file.
    Texts levelLines(uint32_t level) const {
        Texts out;
        for (const standin::TraceLine& line : standin::traceLines())
            if (line.level == level) out.push_back(standin::gbkToUtf8(line.text));
        return out;
    }

    IFormManager* manager_ = nullptr;
    LoaderForm form_;
};

// One message of a case and what it must give.
struct Step {
    uint32_t mapId;
    uint32_t action;
    uint32_t length;
    // A load that fails this way is still recorded by the map view, so loadWithCallback is 0 or 1
    // for such a step, not -1.
    bool failLoad;  // the map view fails this load
    // 1 for a changed map or an ignored action, 2 for a reload of the last map, 0 for a failure.
    int32_t result;
    Texts scripts;         // names of the script calls, in order
    Texts entryCalls;      // the entity client's map-entry calls, in order
    int loadWithCallback;  // -1 no load, 0 a load without callback, 1 with
};

// The steps of a case run in one process, so each starts with the last map its predecessors left;
// between cases that state is reset.
struct LoaderCase {
    const char* name;
    std::vector<Step> steps;
};

// Script calls of a changed map that loads: the bar is shown once, then set once per progress
// step, which is four times unless a test calls setProgressSteps.
const Texts kChangedMap = {"ProgressLoginBar_ExchangMapShow", "ProgressLoginBar_SetBar", "ProgressLoginBar_SetBar",
                           "ProgressLoginBar_SetBar", "ProgressLoginBar_SetBar"};
// A failing load stops halfway, so the bar is set only twice.
const Texts kFailedChange = {"ProgressLoginBar_ExchangMapShow", "ProgressLoginBar_SetBar", "ProgressLoginBar_SetBar"};
// The value is handed over before the load, the map id and the word only after it succeeded. For
// map 3 the texts are "entry value 5635" (0x1603), "map id 3" and "entry word 1283" (0x503).
Texts loadedEntry(uint32_t id) {
    return {"entry value " + std::to_string(0x1600 + id), "map id " + std::to_string(id),
            "entry word " + std::to_string(0x500 + id)};
}
// What remains when the load fails or the map has no record: the value has already been handed
// over by then. For map 99 it is 5632 + 99 = 5731.
Texts beforeOnly(uint32_t id) { return {"entry value " + std::to_string(0x1600 + id)}; }

// Copies kChangedMap and kFailedChange while it is being initialised, so both must stay defined
// above it: objects of one file are initialised in the order of their definitions.
const std::vector<LoaderCase> kCases = {
    {"first load of the process takes the changed-map path",
     {{kTown, 1, 20, false, 1, kChangedMap, loadedEntry(kTown), 1}}},
    {"the same map again is a reload without callback or map-change call",
     {{kTown, 1, 20, false, 1, kChangedMap, loadedEntry(kTown), 1},
      {kTown, 1, 20, false, 2, {}, loadedEntry(kTown), 0}}},
    {"another map after the first is a change again",
     {{kTown, 1, 20, false, 1, kChangedMap, loadedEntry(kTown), 1},
      {kCity, 1, 20, false, 1, kChangedMap, loadedEntry(kCity), 1}}},
    {"action 2 does nothing", {{kTown, 2, 20, false, 1, {}, {}, -1}}},
    {"an unknown map only hands the value before loading and is a failed load",
     {{kUnknown, 1, 20, false, 0, {}, beforeOnly(kUnknown), -1}}},
    {"an unknown map leaves the last map as it was",
     {{kTown, 1, 20, false, 1, kChangedMap, loadedEntry(kTown), 1},
      {kUnknown, 1, 20, false, 0, {}, beforeOnly(kUnknown), -1},
      {kTown, 1, 20, false, 2, {}, loadedEntry(kTown), 0}}},
    {"a failed first load, then the retry loads in full",
     {{kTown, 1, 20, true, 0, kFailedChange, beforeOnly(kTown), 1},
      {kTown, 1, 20, false, 1, kChangedMap, loadedEntry(kTown), 1}}},
    {"a failed reload forgets the map, so the next entry loads in full",
     {{kTown, 1, 20, false, 1, kChangedMap, loadedEntry(kTown), 1},
      {kTown, 1, 20, true, 0, {}, beforeOnly(kTown), 0},
      {kTown, 1, 20, false, 1, kChangedMap, loadedEntry(kTown), 1}}},
    {"a failed other map is not taken for the scene in place",
     {{kTown, 1, 20, false, 1, kChangedMap, loadedEntry(kTown), 1},
      {kCity, 1, 20, true, 0, kFailedChange, beforeOnly(kCity), 1},
      {kTown, 1, 20, false, 1, kChangedMap, loadedEntry(kTown), 1}}},
    {"a short body reads and changes nothing",
     {{kTown, 1, 19, false, 0, {}, {}, -1},
      {kTown, 1, 0, false, 0, {}, {}, -1},
      {kTown, 1, 20, false, 1, kChangedMap, loadedEntry(kTown), 1}}},
    {"a short body of another action is still ignored", {{kTown, 2, 3, false, 1, {}, {}, -1}}},
};

TEST_F(SceneLoaderTest, TableOfCases) {
    for (const LoaderCase& c : kCases) {
        SCOPED_TRACE(c.name);
        resetProcessState();  // a fresh process: no last map
        // The reset takes the form manager with it, so a new one is made for each case. The map
        // records set in SetUp are still in force, as the cases load kTown without setting it
        // again.
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            clearAll();
            // Together with clearAll this limits the checks to the current step, while the
            // loader's memory of the last map passes on to the next one.
            host().mapView().clearRecords();
            if (s.failLoad) host().mapView().failNextLoads(1);
            EXPECT_EQ(send(s.mapId, s.action, s.length), s.result);
            EXPECT_EQ(scriptNames(), s.scripts);
            EXPECT_EQ(host().entityClient().mapEntryCalls(), s.entryCalls);
            const auto& loads = host().mapView().loads();
            if (s.loadWithCallback < 0) {
                EXPECT_TRUE(loads.empty());
            } else {
                // loads[0] is read next, so a wrong count must stop here. An ASSERT ends the whole
                // test, leaving the remaining cases unrun.
                ASSERT_EQ(loads.size(), 1u);
                EXPECT_EQ(loads[0].withCallback, s.loadWithCallback == 1);
            }
            // Drops a failure that was armed but not used up by a load, so that it cannot hit a
            // later step.
            host().mapView().clearFailures();
        }
    }
}

TEST_F(SceneLoaderTest, LoadGetsTheFilesWindowFlagAndEntryBytes) {
    ASSERT_EQ(send(kTown), 1);
    ASSERT_EQ(host().mapView().loads().size(), 1u);
    // This reference points into the map view's list, which the second send may grow and move; the
    // checks after that send therefore index the list again.
    const standin::SceneLoad& load = host().mapView().loads()[0];
    EXPECT_EQ(load.mapFile, "Maps\\town01.mp");
    EXPECT_EQ(load.secondFile, "Maps\\town01.ter");
    EXPECT_EQ(load.view.left, 0);
    EXPECT_EQ(load.view.top, 0);
    EXPECT_EQ(load.view.right, 1024);
    EXPECT_EQ(load.view.bottom, 768);
    EXPECT_EQ(load.visualManager, host().getVisualManager());
    EXPECT_TRUE(load.flag);
    // These are the bytes from offset 8 of the body, in the order in which send filled them.
    EXPECT_EQ(load.entryData, (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));

    ASSERT_EQ(send(kCity), 1);
    // Nothing was cleared between the two sends, so the second load is at index 1.
    EXPECT_FALSE(host().mapView().loads()[1].flag) << "flag 0 of the record";
    EXPECT_EQ(host().mapView().loads()[1].mapFile, "Maps\\city02.mp");
}

TEST_F(SceneLoaderTest, ProgressDrivesTheLoadingBarAndRefreshesEachStep) {
    host().mapView().setProgressSteps(3);
    ASSERT_EQ(send(kTown), 1);
    const auto& calls = host().scriptCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].name, "ProgressLoginBar_ExchangMapShow");
    EXPECT_TRUE(calls[0].values.empty());
    // Position and total of each bar call: three steps of a hundred give 33, 66 and 100 as whole
    // numbers.
    const uint64_t expected[3][2] = {{33, 100}, {66, 100}, {100, 100}};
    for (size_t i = 0; i < 3; ++i) {
        const standin::ScriptCall& c = calls[i + 1];
        EXPECT_EQ(c.name, "ProgressLoginBar_SetBar");
        ASSERT_EQ(c.values.size(), 2u);
        EXPECT_EQ(c.values[0].type, 3);
        EXPECT_EQ(c.values[0].number, expected[i][0]);
        EXPECT_EQ(c.values[1].type, 3);
        EXPECT_EQ(c.values[1].number, expected[i][1]);
    }
    // The map-change call and three steps make 1 + 3 = 4 refreshes.
    EXPECT_EQ(host().refreshCount(), 4u) << "one after the map-change call, one per progress step";

    clearAll();
    ASSERT_EQ(send(kTown), 2);
    EXPECT_EQ(host().refreshCount(), 0u) << "a reload calls no script and no refresh";
}

TEST_F(SceneLoaderTest, SuccessGivesTheMinimapItsNameAndTheLogLines) {
    ASSERT_EQ(send(kTown), 1);
    // The minimap keeps the name in GBK as the record holds it, so the expected text is converted
    // too.
    EXPECT_EQ(MinimapMgr::getInstancePtr()->getMapName(), gbk("新手村"));
    // Compared as a whole, line end included. The line names the map with .xml, whereas the map
    // view is given the .mp name.
    EXPECT_EQ(levelLines(1), (Texts{"Map File :Maps\\town01.xml load sucess!\n"}));
    // The word before the dot follows the nation of the record: nation 0 here, nation 2 for kCity
    // below.
    EXPECT_EQ(levelLines(16), (Texts{"进入场景：中立·新手村\n"}));

    clearAll();
    ASSERT_EQ(send(kCity), 1);
    EXPECT_EQ(MinimapMgr::getInstancePtr()->getMapName(), gbk("天龙城"));
    EXPECT_EQ(levelLines(16), (Texts{"进入场景：雷州·天龙城\n"}));

    clearAll();
    ASSERT_EQ(send(kCity), 2);
    EXPECT_TRUE(levelLines(1).empty()) << "the load line belongs to a changed map";
    EXPECT_EQ(levelLines(16), (Texts{"进入场景：雷州·天龙城\n"}));

    // Without level 16 the scene line is not written.
    clearAll();
    // The mask is 15, which leaves out the bit of level 16; the load itself still succeeds as a
    // reload.
    standin::setTraceLevel(1 | 2 | 4 | 8);
    ASSERT_EQ(send(kCity), 2);
    EXPECT_TRUE(levelLines(16).empty());
}

TEST_F(SceneLoaderTest, FailedLoadLogsItsOwnLineEndAndLeavesTheMinimap) {
    // A successful entry comes first, so that the minimap has a name that the failure could
    // wrongly replace.
    ASSERT_EQ(send(kTown), 1);
    clearAll();
    host().mapView().failNextLoads(1);
    EXPECT_EQ(send(kCity), 0);
    const Texts errors = levelLines(8);
    EXPECT_EQ(errors, (Texts{"ERROR: load scene failed.\n"})) << "one line end only";
    EXPECT_EQ(MinimapMgr::getInstancePtr()->getMapName(), gbk("新手村"));
    EXPECT_TRUE(levelLines(16).empty());
    EXPECT_TRUE(levelLines(1).empty());
}

TEST_F(SceneLoaderTest, AnUnknownMapIsLoggedWithItsIdAndLeavesTheMinimap) {
    ASSERT_EQ(send(kTown), 1);
    clearAll();
    EXPECT_EQ(send(kUnknown), 0);
    // This is the only line at level 8: a missing record ends the entry before any load, so the
    // "load scene failed" line does not follow.
    EXPECT_EQ(levelLines(8), (Texts{"ERROR: FormBase::onSceneMessage, no map record for map id 99\n"}));
    EXPECT_TRUE(levelLines(1).empty());
    EXPECT_TRUE(levelLines(16).empty());
    EXPECT_EQ(MinimapMgr::getInstancePtr()->getMapName(), gbk("新手村"));
}

TEST_F(SceneLoaderTest, ShortBodyIsLoggedAtLevelEightAndReadsNothing) {
    EXPECT_EQ(send(kTown, 1, 19), 0);
    const Texts errors = levelLines(8);
    ASSERT_EQ(errors.size(), 1u);
    // Only the prefix and the received length are fixed; the rest of the wording may change
    // without breaking the test.
    EXPECT_NE(errors[0].find("ERROR: "), std::string::npos);
    EXPECT_NE(errors[0].find("19"), std::string::npos);
    // No lookup was made either, which shows that the length is checked before the map id is used.
    EXPECT_TRUE(host().entityClient().mapLookups().empty());
    EXPECT_TRUE(host().entityClient().mapEntryCalls().empty());
    EXPECT_TRUE(host().mapView().loads().empty());
    EXPECT_TRUE(host().scriptCalls().empty());
    EXPECT_EQ(MinimapMgr::getInstancePtr()->getMapName(), "");

    // The length is right here and only the pointer is null, so the pointer needs a check of its
    // own.
    SMsgHead head{5, 1, 1, 1};
    EXPECT_EQ(form_.onSceneMessage(1, &head, nullptr, 20), 0) << "no body at all";
}

TEST_F(SceneLoaderTest, WithoutAMapViewTheLoadFails) {
    // A host that answers no map view: the scene cannot load.
    host().setMapViewPresent(false);
    // The result is kept and checked only after the map view is back, since the rest of the test
    // needs it.
    const int32_t result = send(kTown);
    host().setMapViewPresent(true);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(levelLines(8), (Texts{"ERROR: load scene failed.\n"}));
    // The map was not recorded: with the map view back, it loads in full.
    clearAll();
    EXPECT_EQ(send(kTown), 1);
    // A load with callback is the changed-map path; had the failed entry been remembered, this
    // would be a reload without one.
    EXPECT_EQ(host().mapView().loads().at(0).withCallback, true);
}

TEST_F(SceneLoaderTest, RecordTextsAreReadOnlyWithinTheirFields) {
    // A host record whose texts fill their fields without a terminator.
    standin::MapRecord full;
    full.name = std::string(kMapNameField, 'N');
    full.file = std::string(kMapFileField, 'f');
    full.second = std::string(kMapFileField, 's');
    host().entityClient().setMap(kUnknown, full);
    const SMapScheme* record = host().entityClient().getMapScheme(kUnknown);
    ASSERT_NE(record, nullptr);
    // Make them unterminated, as a careless host might.
    SMapScheme* raw = const_cast<SMapScheme*>(record);
    std::memset(raw->name, 'N', kMapNameField);
    std::memset(raw->mapFile, 'f', kMapFileField);
    std::memset(raw->secondFile, 's', kMapFileField);
    clearAll();
    ASSERT_EQ(send(kUnknown), 1);
    ASSERT_EQ(host().mapView().loads().size(), 1u);
    // Exactly kMapFileField characters must arrive: fewer would mean a terminator was still
    // assumed inside the field, more that the read ran on past it.
    EXPECT_EQ(host().mapView().loads()[0].mapFile, "Maps\\" + std::string(kMapFileField, 'f') + ".mp");
    EXPECT_EQ(host().mapView().loads()[0].secondFile, "Maps\\" + std::string(kMapFileField, 's'));
    EXPECT_EQ(MinimapMgr::getInstancePtr()->getMapName(), std::string(kMapNameField, 'N'));
}

TEST_F(SceneLoaderTest, TheLastMapIsForgottenByAProcessReset) {
    ASSERT_EQ(send(kTown), 1);
    // The result 2 proves that the map was remembered, so the 1 after the reset is due to the
    // reset.
    ASSERT_EQ(send(kTown), 2);
    resetProcessState();
    manager_ = CreateFormManager();
    ASSERT_NE(manager_, nullptr);
    EXPECT_EQ(send(kTown), 1) << "a new process starts with no last map";
}

// The map table of the client folder, read by the host at its first lookup.
class SceneLoaderTableTest : public HostFixture {};

TEST_F(SceneLoaderTableTest, MapTableOfTheClientFolderNamesTheMaps) {
    // The file must be written before the first message, as the table is read at the first lookup.
    // Row 12 has all six columns, row 13 only two.
    writeFile("Scp\\MapScheme.csv",
              "id,name,flag,nation,file,second\n12," + standin::utf8ToGbk("幽州城") + ",1,1,yz01,yz01.ter\n13,short\n");
    LoaderForm form;
    std::vector<uint8_t> body(20, 0);
    // The map id is stored low byte first, so for ids below 256 this one byte is enough; the rest
    // of the body stays zero.
    body[0] = 12;
    SMsgHead head{5, 1, 1, 1};
    EXPECT_EQ(form.onSceneMessage(1, &head, body.data(), 20), 1);
    ASSERT_EQ(host().mapView().loads().size(), 1u);
    EXPECT_EQ(host().mapView().loads()[0].mapFile, "Maps\\yz01.mp");
    EXPECT_EQ(host().mapView().loads()[0].secondFile, "Maps\\yz01.ter");
    EXPECT_TRUE(host().mapView().loads()[0].flag);
    EXPECT_TRUE(hasTrace(16, "进入场景：幽州·幽州城"));
    body[0] = 13;
    EXPECT_EQ(form.onSceneMessage(1, &head, body.data(), 20), 0) << "a row without every column names no map";
    // The count is still the one from map 12, so the incomplete row never reached the map view.
    EXPECT_EQ(host().mapView().loads().size(), 1u);
}

}  // namespace
