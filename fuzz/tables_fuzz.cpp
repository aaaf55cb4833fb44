// Arbitrary bytes as one of the configuration tables that the world and the HUD
// read through the host's table engine, loaded as the program loads them (the
// table's own construction or load asks the stand-in's CSV scheme engine for
// the file), then queried: every row's key answers, what is not listed gives
// the defaults, texts stay inside their fields, and a file that cannot be read
// keeps what the table says it keeps. Also the stand-in world's own map and
// goods tables, read the same way on a fresh world.
//
// Input: byte 0 picks the table (% 7), the rest is the file:
//   0 "Scp\SpecialVist.csv"    SpecialVistData (construction loads it)
//   1 "Scp\NPCExtern.csv"      NPCExtern (made anew: its first use loads it)
//   2 "Scp\AutoUseItem.csv"    AutoUseItem::load, the hero has no file of its own
//   3 the hero's own "UserData\<id>\AutoUseItem.csv" (the default table holds 3 rows)
//   4 "Scp\Tooltip.csc"        TooltipMgr (the first lookup loads it)
//   5 "Scp\MapScheme.csv"      the stand-in world's map records
//   6 "Scp\GoodsScheme.csv"    the stand-in world's goods records
// A table that starts loading from a file of its own gets a case here.
//
// Nothing is kept across inputs: each table object is made and ended per input,
// so leaks are checked per input. The client folder is the target's own
// (unique per process) and is removed when the run ends normally.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AutoUseItem.h"
#include "NPCExtern.h"
#include "ScratchFolder.h"
#include "SpecialVistData.h"
#include "TooltipMgr.h"
#include "host/morvek/StandIn.h"
#include "host/sim/CsvParser.h"
#include "host/sim/EntityClient.h"
#include "host/sim/StandInEntities.h"
#include "host/sim/StandInHost.h"
#include "host/sim/StandInWorld.h"

namespace {
constexpr int32_t kHeroDbId = 77;
constexpr uint64_t kHeroUid = 0x0000000700000001ull;
constexpr uint64_t kNpcUid = 0x0000000500000007ull;
// The default table of case 3: the fallback when the hero's own file is refused.
constexpr const char kDefaultAutoUse[] =
    "C0,C1,C2,C3,C4,C5\n1,1001,50,3000,0,1\n2,1002,30,3000,0,1\n3,2001,0,60000,1,0\n";
constexpr int32_t kDefaultAutoUseRows = 3;

std::filesystem::path gRoot;
standin::StandInHost* gHost = nullptr;
IEntity* gNpc = nullptr;

void writeFile(const std::string& libraryPath, std::string_view bytes) {
    std::ofstream out(standin::mapPath(libraryPath.c_str()), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

void removeFile(const std::string& libraryPath) {
    std::error_code ec;
    std::filesystem::remove(standin::mapPath(libraryPath.c_str()), ec);
}

// The same bytes through the stand-in's parser, to know which keys to ask for.
struct Parsed {
    bool ok = false;
    standin::CsvTable table;
    int32_t rows() const { return static_cast<int32_t>(table.rows.size()); }
    std::vector<int32_t> ints(int32_t column, int32_t defaultValue) {
        std::vector<int32_t> out;
        standin::CsvTableReader reader(table);
        for (int32_t r = 0; r < reader.getRowCount(); ++r) out.push_back(reader.getInt(r, column, defaultValue));
        return out;
    }
};

Parsed parse(std::string_view bytes) {
    Parsed p;
    p.ok = standin::parseCsvTable(bytes, p.table);
    return p;
}

// A type that no row names.
int32_t unlisted(const std::vector<int32_t>& keys) {
    const std::set<int32_t> taken(keys.begin(), keys.end());
    int32_t type = -123456;
    while (taken.count(type)) ++type;
    return type;
}

bool terminated(const char* field, size_t size) { return ::strnlen(field, size) < size; }

void specialVisit(std::string_view bytes) {
    writeFile("Scp\\SpecialVist.csv", bytes);
    Parsed parsed = parse(bytes);
    const std::vector<int32_t> keys = parsed.ok ? parsed.ints(0, 0) : std::vector<int32_t>{};
    std::unique_ptr<SpecialVistData> table(new SpecialVistData);
    for (int32_t key : keys) {
        const SpecialVistRecord* record = table->find(key);
        if (!record || !table->isSpecial(key) || record->type != key) std::abort();
        if (!terminated(record->request, sizeof record->request) || !terminated(record->text, sizeof record->text))
            std::abort();
        (void)table->updateCursor(gNpc, key);
        (void)table->visit(gNpc, key);
        (void)table->visit(nullptr, key);
    }
    const int32_t other = unlisted(keys);
    if (table->isSpecial(other) || table->visit(gNpc, other) || table->updateCursor(gNpc, other)) std::abort();
}

void npcExtern(std::string_view bytes) {
    writeFile("Scp\\NPCExtern.csv", bytes);
    Parsed parsed = parse(bytes);
    const std::vector<int32_t> keys = parsed.ok ? parsed.ints(1, 0) : std::vector<int32_t>{};
    qen::Singleton<NPCExtern, 1>::releaseInstance();
    NPCExtern& table = NPCExtern::getInstance();
    for (int32_t key : keys) {
        if (!table.find(key) || table.getTalkRange(key) <= 0) std::abort();
        (void)table.isTurnDisabled(key);
        (void)table.getCursor(key);
        (void)table.isForeignTalkAllowed(key);
        (void)table.isTalkBlockedForNatives(key);
        (void)table.hasTaskTip(key);
    }
    const int32_t other = unlisted(keys);
    if (table.find(other) || table.getTalkRange(other) != NPCExtern::kDefaultTalkRange || table.getCursor(other) != 0 ||
        table.isTurnDisabled(other) || table.isForeignTalkAllowed(other) || table.isSkillBlockedForNatives(other) ||
        table.hasTaskTip(other))
        std::abort();
    qen::Singleton<NPCExtern, 1>::releaseInstance();
}

void autoUse(std::string_view bytes, bool ownFile) {
    const std::string own = AutoUseItem::userFilePath(kHeroDbId);
    if (ownFile) {
        writeFile(own, bytes);
        writeFile(AutoUseItem::kDefaultFile, kDefaultAutoUse);
    } else {
        removeFile(own);
        writeFile(AutoUseItem::kDefaultFile, bytes);
    }
    Parsed parsed = parse(bytes);
    const bool accepted = parsed.ok && parsed.rows() <= AutoUseItem::kMaxRows;
    qen::Singleton<AutoUseItem, 1>::releaseInstance();
    AutoUseItem& settings = AutoUseItem::getInstance();
    settings.load();
    // A refused own file falls back to the default table; a refused default
    // table leaves the (fresh, empty) rows as they were.
    const int32_t expected = accepted ? parsed.rows() : (ownFile ? kDefaultAutoUseRows : 0);
    if (settings.getRowCount() != expected) std::abort();
    for (int32_t i = 0; i < settings.getRowCount(); ++i)
        if (!settings.getRow(i)) std::abort();
    if (settings.getRow(settings.getRowCount()) || settings.getRow(-1)) std::abort();
    settings.update();
    qen::Singleton<AutoUseItem, 1>::releaseInstance();
}

void tooltip(std::string_view bytes) {
    writeFile(TooltipMgr::kTableFile, bytes);
    Parsed parsed = parse(bytes);
    std::vector<int32_t> ids = parsed.ok ? parsed.ints(0, 0) : std::vector<int32_t>{};
    gHost->clearRecords();
    std::unique_ptr<TooltipMgr> table(new TooltipMgr);
    const uint32_t other = static_cast<uint32_t>(unlisted(ids));
    if (!table->findTooltip(other).empty()) std::abort();
    for (int32_t id : ids)
        if (table->findTooltip(static_cast<uint32_t>(id)).size() >= TooltipMgr::kTextBufferSize) std::abort();
    // Loaded once when the engine took the file; asked again at every lookup otherwise.
    const size_t lookups = 1 + ids.size();
    if (gHost->schemeLoads().size() != (parsed.ok ? 1u : lookups)) std::abort();
}

void mapScheme(std::string_view bytes) {
    writeFile("Scp\\MapScheme.csv", bytes);
    Parsed parsed = parse(bytes);
    standin::StandInWorld world;
    const std::vector<int32_t> ids = parsed.ok ? parsed.ints(0, 0) : std::vector<int32_t>{};
    for (int32_t id : ids) {
        const SMapScheme* record = world.mapRecord(static_cast<uint32_t>(id));
        if (!record) continue;  // rows too short or without an id are skipped
        if (!terminated(record->name, sizeof record->name) || !terminated(record->mapFile, sizeof record->mapFile) ||
            !terminated(record->secondFile, sizeof record->secondFile))
            std::abort();
    }
    if (world.mapRecord(0)) std::abort();
}

void goodsScheme(std::string_view bytes) {
    writeFile("Scp\\GoodsScheme.csv", bytes);
    Parsed parsed = parse(bytes);
    standin::StandInWorld world;
    const std::vector<int32_t> ids = parsed.ok ? parsed.ints(0, 0) : std::vector<int32_t>{};
    for (int32_t id : ids) {
        const SGoodsScheme* record = world.goods(static_cast<uint32_t>(id));
        if (record && (record->id != static_cast<uint32_t>(id) || !terminated(record->name, sizeof record->name)))
            std::abort();
    }
    if (world.goods(0)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gRoot = ScratchFolder::make("ctrl-tables-fuzz");
    std::error_code ec;
    std::filesystem::create_directories(gRoot / "Scp", ec);
    standin::setTraceLevel(0);
    gHost = new standin::StandInHost(gRoot.string());  // lives for the whole run
    std::filesystem::create_directories(
        std::filesystem::path(standin::mapPath(AutoUseItem::userFilePath(kHeroDbId).c_str())).parent_path(), ec);
    standin::StandInEntities& store = gHost->entityClient().entities();
    standin::StandInEntity& hero = store.add(standin::EntityKind::kPerson, kHeroUid);
    hero.setNumProp(CREATURE_PROP_PDBID, kHeroDbId);
    store.setHero(&hero);
    gNpc = &store.add(standin::EntityKind::kNpc, kNpcUid);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 7) {
        case 0:
            specialVisit(bytes);
            break;
        case 1:
            npcExtern(bytes);
            break;
        case 2:
            autoUse(bytes, false);
            break;
        case 3:
            autoUse(bytes, true);
            break;
        case 4:
            tooltip(bytes);
            break;
        case 5:
            mapScheme(bytes);
            break;
        default:
            goodsScheme(bytes);
            break;
    }
    // Records of the run (trace lines, loads, lifecycle entries) would look like leaks.
    standin::clearRecords();
    gHost->clearRecords();
    return 0;
}
