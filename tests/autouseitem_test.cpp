// The item auto-use settings: which file a load reads, what the rows hold
// afterwards, and that a bad file or reader never costs the earlier rows.
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/AllocRecord.h"
#include "support/HostFixture.h"

#include "AutoUseItem.h"
#include "host/sim/CsvParser.h"
#include "host/sim/EntityClient.h"
#include "host/sim/StandInEntities.h"
#include "morvek/Application.h"

namespace {

using standin::EntityKind;

constexpr uint64_t kHeroUid = 0x0000000700000001ull;
// The number ends up in the folder name of the character's own file, so a hero carrying it reads
// UserData\4242\AutoUseItem.csv.
constexpr int32_t kPdbId = 4242;
constexpr uint32_t kErrorLevel = 8;

// A plain copy of one record's six columns. The defaulted comparison lets a test check a whole
// table with one EXPECT_EQ, order and row count included.
struct Row {
    int32_t c0, c1, c2, c3, c4;
    bool c5;
    bool operator==(const Row&) const = default;
};

// Copies the table through the public getters. A null row below the count records a failure and
// ends the walk, so the test goes on with the rows gathered so far instead of reading through a
// null pointer.
std::vector<Row> rowsOf(const AutoUseItem& settings) {
    std::vector<Row> out;
    for (int32_t i = 0; i < settings.getRowCount(); ++i) {
        const AutoUseItemRecord* r = settings.getRow(i);
        if (!r) {
            ADD_FAILURE() << "row " << i << " below the count is null";
            break;
        }
        out.push_back({r->c0, r->c1, r->c2, r->c3, r->c4, r->c5});
    }
    return out;
}

// GoogleTest finds this by argument lookup, because it sits in the same namespace as Row, and
// prints readable rows when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << r.c0 << "," << r.c1 << "," << r.c2 << "," << r.c3 << "," << r.c4 << ","
              << (r.c5 ? "true" : "false") << "}";
}

// The bundled default table.
const std::vector<Row> kDefaultRows = {
    {1, 1001, 50, 3000, 0, true},
    {2, 1002, 30, 3000, 0, true},
    {3, 2001, 0, 60000, 1, false},
};

const char kHeader[] = "C0,C1,C2,C3,C4,C5\n";

// Row i holds i, ten times i, three zeros and a set flag, so tableOf(2) has the rows 1,10,0,0,0,1
// and 2,20,0,0,0,1. With 0 rows only the header is left.
std::string tableOf(int rows) {
    std::string text = kHeader;
    for (int i = 1; i <= rows; ++i) {
        text += std::to_string(i) + "," + std::to_string(i * 10) + ",0,0,0,1\n";
    }
    return text;
}

class AutoUseItemTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so without this
        // check the setup would carry on with a half-built host.
        if (HasFatalFailure()) return;
        // The singleton is borrowed, not owned. A test that releases the instance must not call
        // settings() afterwards, since this pointer would then dangle.
        settings_ = &AutoUseItem::getInstance();
    }

    // Makes a person with the given database number and names it the hero. load() takes the folder
    // from this hero, so a test calls this before load() unless it wants the case without one.
    standin::StandInEntity& giveHero(int32_t pdbId = kPdbId) {
        standin::StandInEntities& store = host().entityClient().entities();
        standin::StandInEntity& hero = store.add(EntityKind::kPerson, kHeroUid);
        hero.setNumProp(CREATURE_PROP_PDBID, pdbId);
        store.setHero(&hero);
        return hero;
    }

    // The path relative to the client folder, as writeFile() takes it. ownPath() puts the work
    // directory in front, which is the form the host records when load() asks for the file.
    static std::string ownFile(int32_t pdbId = kPdbId) {
        return std::string("UserData\\") + std::to_string(pdbId) + "\\AutoUseItem.csv";
    }
    static std::string ownPath(int32_t pdbId = kPdbId) {
        return std::string(qen::getWorkDirectory()) + "\\" + ownFile(pdbId);
    }

    AutoUseItem& settings() { return *settings_; }

private:
    AutoUseItem* settings_ = nullptr;
};

TEST_F(AutoUseItemTest, CharacterFileIsReadAndTheDefaultIsNotAsked) {
    giveHero();
    // The second row carries both ends of the 32-bit range, which must arrive exactly and not be
    // clamped or replaced by a default.
    writeFile(ownFile(), std::string(kHeader) + "7,8,9,10,11,1\n-1,2147483647,-2147483648,0,5,0\n");
    settings().load();
    EXPECT_EQ(host().schemeLoads(), (std::vector<std::string>{ownPath()}));
    EXPECT_EQ(rowsOf(settings()), (std::vector<Row>{{7, 8, 9, 10, 11, true}, {-1, INT32_MAX, INT32_MIN, 0, 5, false}}));
}

TEST_F(AutoUseItemTest, CharacterWithoutFileGetsTheDefaultTable) {
    giveHero();
    settings().load();
    // The order matters: the character's own path is tried first, and the shared table is asked
    // for only after that load has failed.
    EXPECT_EQ(host().schemeLoads(), (std::vector<std::string>{ownPath(), "Scp\\AutoUseItem.csv"}));
    EXPECT_EQ(rowsOf(settings()), kDefaultRows);
}

TEST_F(AutoUseItemTest, CorruptCharacterFileFallsBackToTheDefault) {
    giveHero();
    // An unterminated quoted field: the whole file is refused.
    writeFile(ownFile(), std::string(kHeader) + "1,2,\"3,4,5,1\n");
    settings().load();
    // Two loads show that the character's file was tried and refused. The default rows alone would
    // not tell this apart from a load that never looked at it.
    EXPECT_EQ(host().schemeLoads().size(), 2u);
    EXPECT_EQ(rowsOf(settings()), kDefaultRows);
}

// Missing or unreadable cells cost only themselves, not their row. In the third row x, the empty
// cell and 99999999999 become 0, the cells 4 and 5 are kept, and yes becomes false.
TEST_F(AutoUseItemTest, ShortAndOddCellsTakeTheirDefaults) {
    giveHero();
    writeFile(ownFile(), std::string(kHeader) +
                             "5\n"                       // one cell only
                             "1,2,3\n"                   // half a row
                             "x,,99999999999,4,5,yes\n"  // not numbers, out of range, unknown flag
                             "1,2,3,4,5,6,7,8\n");       // extra columns are ignored
    settings().load();
    EXPECT_EQ(rowsOf(settings()),
              (std::vector<Row>{
                  {5, 0, 0, 0, 0, false}, {1, 2, 3, 0, 0, false}, {0, 0, 0, 4, 5, false}, {1, 2, 3, 4, 5, true}}));
}

// The flag is true for a non-zero decimal number and for the word true, whatever its case or
// surrounding blanks. Other text gives false, as with 0x1, truex and the long text, and so does an
// empty cell.
TEST_F(AutoUseItemTest, FlagColumnReading) {
    struct Case {
        const char* cell;
        bool expected;
    };
    const Case cases[] = {
        {"1", true},      {"0", false},     {"2", true},
        {"-1", true},     {"true", true},   {"TRUE", true},
        {" True ", true}, {"false", false}, {"FALSE", false},
        {"", false},      {"yes", false},   {"truex", false},
        {"\"1\"", true},  {"0x1", false},   {"a very long text that does not fit a flag", false},
    };
    giveHero();
    std::string text = kHeader;
    // Each case fills the sixth column of its own row behind five zeros, so row i of the loaded
    // table answers for cases[i].
    for (const Case& c : cases) text += std::string("0,0,0,0,0,") + c.cell + "\n";
    writeFile(ownFile(), text);
    settings().load();
    // This has to be fatal: the loop below runs to the row count and indexes cases with it, so
    // surplus rows would read past the array.
    ASSERT_EQ(settings().getRowCount(), static_cast<int32_t>(std::size(cases)));
    for (int32_t i = 0; i < settings().getRowCount(); ++i) {
        EXPECT_EQ(settings().getRow(i)->c5, cases[i].expected) << "cell [" << cases[i].cell << "]";
    }
}

TEST_F(AutoUseItemTest, ReloadReplacesTheRowsWholesale) {
    giveHero();
    writeFile(ownFile(), tableOf(5));
    settings().load();
    ASSERT_EQ(settings().getRowCount(), 5);
    writeFile(ownFile(), tableOf(2));
    settings().load();
    EXPECT_EQ(rowsOf(settings()), (std::vector<Row>{{1, 10, 0, 0, 0, true}, {2, 20, 0, 0, 0, true}}));
    // Index 2 was a valid row of the five-row table. Null here shows that the shorter table left
    // no old rows reachable behind it.
    EXPECT_EQ(settings().getRow(2), nullptr);
    EXPECT_EQ(settings().getRow(-1), nullptr);

    // A file of headers only is a table of no rows.
    writeFile(ownFile(), kHeader);
    settings().load();
    EXPECT_EQ(settings().getRowCount(), 0);
    EXPECT_EQ(settings().getRow(0), nullptr);
}

TEST_F(AutoUseItemTest, WhenBothFilesFailTheEarlierRowsStay) {
    giveHero();
    // The first load succeeds through the default table and supplies the rows that the failing
    // load further down has to preserve.
    settings().load();
    ASSERT_EQ(rowsOf(settings()), kDefaultRows);
    host().failSchemeLoad("Scp\\AutoUseItem.csv");
    writeFile(ownFile(), std::string(kHeader) + "\"broken\n");
    // Drops the two requests of the first load, so that the count of 2 below belongs to the second
    // load alone.
    host().clearRecords();
    settings().load();
    EXPECT_EQ(host().schemeLoads().size(), 2u);
    EXPECT_EQ(rowsOf(settings()), kDefaultRows);
    EXPECT_FALSE(hasTrace(kErrorLevel, "AutoUseItem")) << "a missing file is not reported";
}

TEST_F(AutoUseItemTest, LoadWithoutHeroChangesNothing) {
    // Without a hero there is no number to build a path from, and load() asks for no file at all,
    // not even the default table.
    settings().load();
    EXPECT_TRUE(host().schemeLoads().empty());
    EXPECT_EQ(settings().getRowCount(), 0);

    giveHero();
    settings().load();
    ASSERT_EQ(rowsOf(settings()), kDefaultRows);
    // The same case again with rows already loaded: losing the hero must neither clear them nor
    // start a new request.
    host().entityClient().entities().setHero(nullptr);
    host().clearRecords();
    settings().load();
    EXPECT_TRUE(host().schemeLoads().empty());
    EXPECT_EQ(rowsOf(settings()), kDefaultRows);
}

// The number is written in plain decimal, sign included, so INT32_MIN gives the folder
// -2147483648. Zero and negative numbers get a folder of their own like the rest.
TEST_F(AutoUseItemTest, FolderIsTheDatabaseNumberAlone) {
    for (const int32_t id : {0, -7, INT32_MIN, INT32_MAX}) {
        const std::string path = AutoUseItem::userFilePath(id);
        EXPECT_EQ(path, ownPath(id));
        // The mapped file stays under the client root, in its own folder.
        EXPECT_EQ(standin::mapPath(path.c_str()), clientDir() + "/UserData/" + std::to_string(id) + "/AutoUseItem.csv");
    }
    // A negative id is read like any other.
    giveHero(-7);
    writeFile(ownFile(-7), std::string(kHeader) + "4,4,4,4,4,1\n");
    settings().load();
    EXPECT_EQ(host().schemeLoads(), (std::vector<std::string>{ownPath(-7)}));
    EXPECT_EQ(rowsOf(settings()), (std::vector<Row>{{4, 4, 4, 4, 4, true}}));
}

TEST_F(AutoUseItemTest, UpdateDoesNothingWhateverTheState) {
    standin::StandInEntity& hero = giveHero();
    settings().load();
    host().clearRecords();
    standin::clearRecords();
    // Taken after load(), so that property reads made by loading are not held against update().
    const size_t reads = hero.propReads().size();
    for (int frame = 0; frame < 3; ++frame) settings().update();
    host().entityClient().entities().setHero(nullptr);
    settings().update();
    EXPECT_EQ(rowsOf(settings()), kDefaultRows);
    EXPECT_EQ(hero.propReads().size(), reads);
    EXPECT_TRUE(host().schemeLoads().empty());
    EXPECT_TRUE(host().scriptCalls().empty());
    EXPECT_TRUE(host().sentMessages().empty());
    EXPECT_TRUE(host().firedEvents().empty());
    EXPECT_TRUE(host().timers().empty());
}

// A reader whose answers the test sets, to reach what a parsed file cannot.
class FakeReader final : public standin::CsvTableReader {
public:
    // The base class is built before the members of this one, so the table handed to it comes from
    // a static function and not from a member.
    explicit FakeReader(int32_t rows) : CsvTableReader(emptyTable()), rows_(rows) {}
    int32_t getRowCount() override { return rows_; }
    int32_t getColCount(int32_t) override { return 6; }
    // The value encodes its own position: row 2, column 4 gives 24. A swapped or shifted column
    // therefore shows up in the loaded rows. Calls outside the six columns or the row count are
    // tallied and get the default.
    int32_t getInt(int32_t row, int32_t column, int32_t defaultValue) override {
        ++reads;
        if (row < 0 || row >= rows_ || column < 0 || column > 5) {
            ++outOfRange;
            return defaultValue;
        }
        return row * 10 + column;
    }
    // Follows the in-and-out size convention: on entry the size is the room in the buffer, on
    // success the bytes written. The text 1 needs two bytes with its terminator, so a smaller
    // buffer is refused.
    bool getString(int32_t row, int32_t column, char* buffer, int32_t* size) override {
        if (row < 0 || row >= rows_ || column < 0 || column > 5) {
            ++outOfRange;
            return false;
        }
        if (*size < 2) return false;
        std::strcpy(buffer, "1");
        *size = 2;
        return true;
    }
    int reads = 0;
    int outOfRange = 0;

private:
    static const standin::CsvTable& emptyTable() {
        // A function-local static lives until the program ends and thus outlasts the readers built
        // on it.
        static const standin::CsvTable table;
        return table;
    }
    int32_t rows_;
};

TEST_F(AutoUseItemTest, SinkRefusesBadReadersAndReloadsThroughTheEngine) {
    // The calls go through the interface, as the host would make them, and not through the
    // concrete class.
    qen::ISchemeUpdateSink& sink = settings();
    FakeReader good(3);
    ASSERT_TRUE(sink.OnSchemeLoad(static_cast<qen::ICSVReader*>(&good), "x.csv"));
    EXPECT_EQ(good.outOfRange, 0) << "no cell past the table is asked for";
    const std::vector<Row> loaded = rowsOf(settings());
    ASSERT_EQ(loaded.size(), 3u);
    // Row 2 holds 20 to 24 from getInt(), and its flag is true because getString() answers 1.
    EXPECT_EQ(loaded[2], (Row{20, 21, 22, 23, 24, true}));

    // The cast is needed to choose an overload: a bare nullptr would fit the reader and the XML
    // document equally well.
    EXPECT_FALSE(sink.OnSchemeLoad(static_cast<qen::ICSVReader*>(nullptr), "x.csv"));
    // Negative counts and counts above the limit are refused before a number is read, which the
    // zero in reads confirms. kMaxRows + 1 is the smallest count that is too large.
    for (const int32_t count : {-1, INT32_MIN, AutoUseItem::kMaxRows + 1, INT32_MAX}) {
        FakeReader bad(count);
        EXPECT_FALSE(sink.OnSchemeLoad(static_cast<qen::ICSVReader*>(&bad), "x.csv")) << count;
        EXPECT_EQ(bad.reads, 0) << count;
    }
    // The limit itself is still accepted, so the check in OnSchemeLoad() must be "greater than"
    // and not "greater or equal".
    FakeReader most(AutoUseItem::kMaxRows);
    EXPECT_TRUE(sink.OnSchemeLoad(static_cast<qen::ICSVReader*>(&most), "x.csv"));
    EXPECT_EQ(settings().getRowCount(), AutoUseItem::kMaxRows);

    FakeReader other(1);
    // Update calls and XML documents are turned down without touching the reader, and the kMaxRows
    // rows of the last accepted load stay in place.
    EXPECT_FALSE(sink.OnSchemeUpdate(static_cast<qen::ICSVReader*>(&other), "x.csv"));
    EXPECT_FALSE(sink.OnSchemeLoad(static_cast<TiXmlDocument*>(nullptr), "x.xml"));
    EXPECT_FALSE(sink.OnSchemeUpdate(static_cast<TiXmlDocument*>(nullptr), "x.xml"));
    EXPECT_EQ(other.reads, 0);
    EXPECT_EQ(settings().getRowCount(), AutoUseItem::kMaxRows);
}

TEST_F(AutoUseItemTest, RefusedRowCountIsLoggedAndKeepsTheRows) {
    // A refused count leaves the earlier rows and is one error line.
    FakeReader huge(INT32_MAX);
    EXPECT_FALSE(settings().OnSchemeLoad(static_cast<qen::ICSVReader*>(&huge), "UserData\\1\\AutoUseItem.csv"));
    EXPECT_TRUE(hasTrace(kErrorLevel, "AutoUseItem: UserData\\1\\AutoUseItem.csv has 2147483647 rows, refused"));
    // Nothing was loaded before in this test, so the earlier rows are the empty table.
    EXPECT_EQ(settings().getRowCount(), 0);
}

TEST_F(AutoUseItemTest, CreatedOnFirstUseAndReleasedAtUnload) {
    // SetUp has already created the instance, so this pointer is not null. After the release it
    // serves as an address to look up and is not read through.
    const AutoUseItem* old = AutoUseItem::getInstancePtr();
    ASSERT_NE(old, nullptr);
    // Recording has to start before the release, otherwise neither the freeing of the old object
    // nor the making of the new one would be seen.
    startAllocRecord();
    qen::Singleton<AutoUseItem, 1>::releaseInstance();
    EXPECT_TRUE(allocrecord::wasFreed(old));
    EXPECT_EQ(AutoUseItem::getInstancePtr(), nullptr);
    AutoUseItem& fresh = AutoUseItem::getInstance();
    EXPECT_EQ(fresh.getRowCount(), 0);
    EXPECT_EQ(&AutoUseItem::getInstance(), &fresh);
    // One object made after the old one went, and it is the instance.
    allocrecord::Named named{{&fresh, "fresh"}};
    EXPECT_EQ(allocrecord::madeInOrder(named), (std::vector<std::string>{"fresh"}));
}

}  // namespace
