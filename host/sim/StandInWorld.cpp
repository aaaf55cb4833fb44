/*
 * Keeps one simulated game scene: the maps and lookup records by id, the entities of the current
 * map, the hero, and the events that announce changes. enterMap() switches scenes by announcing
 * the old entities' leaving, clearing them, loading the new map's creature records, spawning its
 * entities and placing the hero. The record tables are read from CSV files at the first lookup or
 * edit, so edits always land on top of the file's rows. enterGame() only marks the hero as due,
 * and the next frame() makes it and fires the event. Event handlers may change the scene while
 * they run, so code that goes on after an event looks entities up again.
 */
#include "host/sim/StandInWorld.h"

#include <charconv>
#include <cstring>
#include <vector>
#include "host/morvek/StandIn.h"
#include "host/sim/CsvParser.h"
#include "host/sim/EventEngine.h"
#include "host/sim/WorldMapReader.h"
#include "hostcommon/AtomicFileWriter.h"

namespace standin {
namespace {
template <size_t N>
void copyText(char (&field)[N], const std::string& text) {
    // Zeroing first fills the tail and guarantees a terminator, as at most N - 1 bytes are copied:
    // a 10-byte text in a field of 8 keeps 7 bytes and a zero.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N - 1 ? text.size() : N - 1);
}

SMapScheme toScheme(const MapRecord& record) {
    SMapScheme scheme{};
    copyText(scheme.name, record.name);
    scheme.flag = record.flag;
    scheme.nation = record.nation;
    copyText(scheme.mapFile, record.file);
    copyText(scheme.secondFile, record.second);
    scheme.zoneId = record.zoneId;
    scheme.region = record.region;
    scheme.originX = record.originX;
    scheme.originY = record.originY;
    return scheme;
}

// A whole decimal number of the type's range, else the fallback.
template <typename T>
T numberOr(const std::string& text, T fallback) {
    T value{};
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    // Both checks are needed: from_chars accepts the "12" of "12x" but stops before the end, so
    // the fallback is returned. Empty text, a leading space, and "-1" for an unsigned type also
    // give the fallback.
    return r.ec == std::errc() && r.ptr == end ? value : fallback;
}

bool readFile(const std::string& libraryPath, std::string& out) {
    return hostcommon::AtomicFileWriter::read(mapPath(libraryPath.c_str()), out) ==
           hostcommon::AtomicFileWriter::ReadResult::kRead;
}

// Floor division, so negative world points fall into the tile below them.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Saturates instead of wrapping, so a point far off the map stays on its own side of it.
int32_t clampI32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

// freeUid() indexes this by the numeric value of EntityKind, so the order here must follow that
// enum.
constexpr uint32_t kKindTag[] = {1, 2, 3, 4, 5, 6};  // person, NPC kind, box, mast, vehicle, other
}  // namespace

StandInWorld::StandInWorld(EventEngine* events) : events_(events), entities_(this) {}

WorldMap& StandInWorld::addMap(uint32_t mapId, int32_t width, int32_t height) {
    // Assigning over an existing id reuses the map's node, so a WorldMap reference held by a
    // caller now sees the new, empty map.
    maps_[mapId] = WorldMap(width, height);
    return maps_[mapId];
}

bool StandInWorld::addMapFromText(uint32_t mapId, std::string_view text, std::string* error) {
    WorldMap map;
    std::string problem;
    // Parsing goes into a local map, so a bad text leaves the map already stored under this id
    // untouched.
    if (!WorldMapReader::parse(text, map, problem)) {
        if (error) *error = problem;
        return false;
    }
    setMap(mapId, std::move(map));
    return true;
}

bool StandInWorld::loadMapFile(uint32_t mapId, const std::string& libraryPath, std::string* error) {
    WorldMap map;
    std::string problem;
    switch (WorldMapReader::load(libraryPath, map, problem)) {
        case WorldMapReader::LoadResult::kLoaded:
            setMap(mapId, std::move(map));
            return true;
        case WorldMapReader::LoadResult::kMissing:
            // Only a missing file gets its message here; for kFailed the reader's own text in
            // problem is passed on.
            problem = "cannot read " + libraryPath;
            break;
        case WorldMapReader::LoadResult::kFailed:
            break;
    }
    if (error) *error = problem;
    return false;
}

// Replacing the current map does not touch the scene: its spawns appear only when enterMap() runs
// again.
void StandInWorld::setMap(uint32_t mapId, WorldMap map) { maps_[mapId] = std::move(map); }

WorldMap* StandInWorld::map(uint32_t mapId) {
    auto it = maps_.find(mapId);
    return it == maps_.end() ? nullptr : &it->second;
}

// hasCurrent_ decides, not the id, because currentMapId_ is 0 both before the first entry and on a
// map numbered 0.
WorldMap* StandInWorld::currentMap() { return hasCurrent_ ? map(currentMapId_) : nullptr; }

const WorldMap* StandInWorld::currentMap() const {
    if (!hasCurrent_) return nullptr;
    auto it = maps_.find(currentMapId_);
    return it == maps_.end() ? nullptr : &it->second;
}

void StandInWorld::enterMap(uint32_t mapId, MapTile heroTile) {
    if (!map(mapId)) addMap(mapId, kPlainSide, kPlainSide);
    // origin() is const and reads mapRecords_ without loading it, so the table must be loaded here
    // or the tile geometry would use origin (0, 0).
    mapRecord(mapId);  // the origins come from the record
    const uint32_t previous = hasCurrent_ ? currentMapId_ : 0;
    // The first entry counts as a change even for map id 0, which equals the previous id reported
    // then.
    const bool changed = !hasCurrent_ || previous != mapId;
    // The old scene's entities leave as despawn() makes one leave, so that
    // their listeners let go of them while they still answer; a listener may
    // remove others meanwhile.
    std::vector<uint64_t> leaving;
    // Ids are collected rather than pointers, since a listener may destroy entities further down
    // the list; fireEntityEvent() skips ids it no longer finds.
    for (const auto& e : entities_.all())
        if (e.get() != entities_.hero()) leaving.push_back(e->getUID());
    for (uint64_t uid : leaving) fireEntityEvent(uid, kEventEntityLeft);
    // Switched only after the leave events, so their listeners still see the old map as current.
    currentMapId_ = mapId;
    hasCurrent_ = true;
    entities_.clearScene();
    const WorldMap& m = *map(mapId);
    // Records must be in place before the spawns, because spawn() copies an NPC's record and may
    // take its name from it.
    for (const auto& [id, record] : m.records()) entities_.setCreatureRecord(id, record);
    for (const EntitySpawn& s : m.spawns()) spawn(s);
    if (StandInEntity* h = entities_.hero()) {
        const MapTile t = heroTile == MapTile{} ? m.start() : heroTile;
        h->setTile(t.x, t.y);
    }
    // Entering the same map again rebuilds the scene but fires no map event. This comes last, so
    // handlers find the new entities and the hero in place.
    if (changed) {
        uint8_t data[8];
        // The payload is the new id, then the previous one, in native byte order: a first entry to
        // map 5 sends 5 and 0.
        std::memcpy(data, &mapId, 4);
        std::memcpy(data + 4, &previous, 4);
        fireEvent(kEventMapChanged, 1, 0, data, sizeof data);
    }
}

void StandInWorld::loadMapTable() {
    if (mapTableRead_) return;
    // Set before the read, so a missing or malformed file is tried once and not at every lookup.
    mapTableRead_ = true;
    std::string text;
    if (!readFile("Scp\\MapScheme.csv", text)) return;
    CsvTable table;
    if (!parseCsvTable(text, table)) return;
    // id,name,flag,nation,file,second[,zone,region,originX,originY]
    for (const CsvRecord& row : table.rows) {
        if (row.size() < 6) continue;
        const uint32_t id = numberOr<uint32_t>(row[0], 0);
        // Id 0 stands for "no usable id": a row whose first cell is not a number is dropped here
        // too.
        if (id == 0) continue;
        MapRecord record;
        record.name = row[1];
        record.flag = numberOr<uint32_t>(row[2], 0);
        record.nation = numberOr<uint32_t>(row[3], 0);
        record.file = row[4];
        record.second = row[5];
        // The last four columns are optional one by one; a shorter row keeps the zero defaults of
        // MapRecord.
        if (row.size() > 6) record.zoneId = numberOr<uint32_t>(row[6], 0);
        if (row.size() > 7) record.region = numberOr<uint32_t>(row[7], 0);
        if (row.size() > 8) record.originX = numberOr<int32_t>(row[8], 0);
        if (row.size() > 9) record.originY = numberOr<int32_t>(row[9], 0);
        // With duplicate ids the last row wins.
        mapRecords_[id] = toScheme(record);
    }
}

const SMapScheme* StandInWorld::mapRecord(uint32_t mapId) {
    loadMapTable();
    auto it = mapRecords_.find(mapId);
    // The pointer goes into a std::map node: it survives changes to other ids, and ends when this
    // record is removed.
    return it == mapRecords_.end() ? nullptr : &it->second;
}

void StandInWorld::setMapRecord(uint32_t mapId, const MapRecord& record) {
    // The file must be loaded first, or a later first lookup would overwrite this record with the
    // file's row.
    loadMapTable();
    mapRecords_[mapId] = toScheme(record);
}

void StandInWorld::removeMapRecord(uint32_t mapId) {
    // Loading first keeps the erased row from coming back with a later load.
    loadMapTable();
    mapRecords_.erase(mapId);
}

void StandInWorld::loadGoodsTable() {
    if (goodsTableRead_) return;
    // Must be set before the rows are stored: setGoods() calls this method again and would
    // otherwise recurse without end.
    goodsTableRead_ = true;
    std::string text;
    if (!readFile("Scp\\GoodsScheme.csv", text)) return;
    CsvTable table;
    if (!parseCsvTable(text, table)) return;
    for (const CsvRecord& row : table.rows) {
        if (row.size() < 2) continue;
        const uint32_t id = numberOr<uint32_t>(row[0], 0);
        if (id != 0) setGoods(id, row[1]);
    }
}

const SGoodsScheme* StandInWorld::goods(uint32_t goodsId) {
    loadGoodsTable();
    auto it = goods_.find(goodsId);
    return it == goods_.end() ? nullptr : &it->second;
}

void StandInWorld::setGoods(uint32_t goodsId, const std::string& name) {
    loadGoodsTable();
    SGoodsScheme g{};
    g.id = goodsId;
    copyText(g.name, name);
    goods_[goodsId] = g;
}

MapPoint StandInWorld::origin() const {
    if (!hasCurrent_) return {};
    auto it = mapRecords_.find(currentMapId_);
    if (it == mapRecords_.end()) return {};
    return MapPoint{it->second.originX, it->second.originY};
}

MapPoint StandInWorld::tileToWorld(const MapTile& tile) const {
    const MapPoint o = origin();
    // The sum is done in 64 bits, since a large tile index times the tile size can exceed 32 bits;
    // only the result is clamped.
    return MapPoint{clampI32(int64_t{o.x} + int64_t{tile.x} * kTileWorldSize + kTileWorldSize / 2),
                    clampI32(int64_t{o.y} + int64_t{tile.y} * kTileWorldSize + kTileWorldSize / 2)};
}

MapTile StandInWorld::worldToTile(const MapPoint& world) const {
    const MapPoint o = origin();
    // A point one unit before the origin gives floorDiv(-1, size) = -1, where plain division would
    // put it in tile 0. Unless clamped, tileToWorld() results map back to their tile.
    return MapTile{clampI32(floorDiv(int64_t{world.x} - o.x, kTileWorldSize)),
                   clampI32(floorDiv(int64_t{world.y} - o.y, kTileWorldSize))};
}

uint64_t StandInWorld::freeUid(EntityKind kind) {
    const uint64_t tag = kKindTag[static_cast<int>(kind)];
    for (;;) {
        // The kind's tag fills the high half and a counter shared by all kinds the low half: tag 2
        // with index 100 gives 0x200000064. The loop steps over ids that spawn lines have already
        // claimed.
        const uint64_t uid = tag << 32 | nextIndex_++;
        if (!entities_.find(uid)) return uid;
    }
}

uint32_t StandInWorld::freeSerial() {
    while (entities_.findBySerial(nextSerial_)) ++nextSerial_;
    return nextSerial_++;
}

StandInEntity& StandInWorld::spawn(const EntitySpawn& s) {
    // A requested id that is 0 or already taken is silently replaced, so callers should read the
    // id from the returned entity. The serial below follows the same rule.
    const uint64_t uid = s.uid != 0 && !entities_.find(s.uid) ? s.uid : freeUid(s.kind);
    StandInEntity& e = entities_.add(s.kind, uid);
    e.setTile(s.tile.x, s.tile.y).setFacing(s.facing).setName(s.name);
    e.setSerial(s.serial != 0 && !entities_.findBySerial(s.serial) ? s.serial : freeSerial());
    if (s.level != 0) e.setNumProp(CREATURE_PROP_LEVEL, s.level);
    switch (s.kind) {
        case EntityKind::kNpc: {
            e.setNumProp(CREATURE_PROP_NPC_ID, static_cast<int32_t>(s.record));
            const SCreatureRecord* known = entities_.peekRecord(s.record);
            // Each NPC gets its own copy, so setting the level here, even to 0, leaves the shared
            // record as it was.
            SCreatureRecord own = known ? *known : SCreatureRecord{};
            own.level = s.level;
            if (!known) copyText(own.name, s.name);
            e.setRecord(own);
            // A nameless spawn takes the record's name; strnlen bounds the read to the field in
            // case it has no terminator.
            if (s.name.empty()) e.setName(std::string(own.name, strnlen(own.name, kCreatureNameField)));
            break;
        }
        case EntityKind::kPerson:
            if (s.dbId != 0) e.setNumProp(CREATURE_PROP_PDBID, static_cast<int32_t>(s.dbId));
            break;
        case EntityKind::kBox:
            e.setNumProp(CREATURE_PROP_PROFESSION, s.boxKind);
            break;
        case EntityKind::kTank:
            e.setTankKind(s.tankKind);
            break;
        case EntityKind::kMast:
        case EntityKind::kOther:
            break;
    }
    return e;
}

StandInEntity& StandInWorld::addNpc(uint32_t record, MapTile tile, int32_t facing) {
    EntitySpawn s;
    s.kind = EntityKind::kNpc;
    s.record = record;
    s.tile = tile;
    s.facing = facing;
    return spawn(s);
}

// A monster is an NPC with a level; it differs from addNpc() only in setting that instead of a
// facing.
StandInEntity& StandInWorld::addMonster(uint32_t record, int32_t level, MapTile tile) {
    EntitySpawn s;
    s.kind = EntityKind::kNpc;
    s.record = record;
    s.level = level;
    s.tile = tile;
    return spawn(s);
}

StandInEntity& StandInWorld::addBox(MapTile tile, int32_t kind) {
    EntitySpawn s;
    s.kind = EntityKind::kBox;
    s.tile = tile;
    s.boxKind = kind;
    return spawn(s);
}

StandInEntity& StandInWorld::addMast(MapTile tile, uint32_t targetMap) {
    EntitySpawn s;
    s.kind = EntityKind::kMast;
    s.tile = tile;
    s.targetMap = targetMap;
    return spawn(s);
}

StandInEntity& StandInWorld::addPerson(MapTile tile, const std::string& name, uint32_t dbId) {
    EntitySpawn s;
    s.kind = EntityKind::kPerson;
    s.tile = tile;
    s.name = name;
    s.dbId = dbId;
    return spawn(s);
}

StandInEntity& StandInWorld::addTank(MapTile tile, uint8_t kind) {
    EntitySpawn s;
    s.kind = EntityKind::kTank;
    s.tile = tile;
    s.tankKind = kind;
    return spawn(s);
}

StandInEntity& StandInWorld::makeHero() {
    // An existing hero is returned as it is, so later template changes show only after it has been
    // removed and made again.
    if (StandInEntity* h = entities_.hero()) return *h;
    StandInEntity& h = entities_.add(EntityKind::kPerson, hero_.uid);
    MapTile t = hero_.tile;
    // Tile (0, 0) in the template means "not set": the current map's start is used, or (1, 1)
    // before any map is entered.
    if (t == MapTile{}) t = currentMap() ? currentMap()->start() : MapTile{1, 1};
    h.setTile(t.x, t.y).setName(hero_.name).setSerial(hero_.serial).setFacing(hero_.facing);
    h.setNumProp(CREATURE_PROP_PDBID, static_cast<int32_t>(hero_.dbId))
        .setNumProp(CREATURE_PROP_PROFESSION, hero_.profession)
        .setNumProp(CREATURE_PROP_LEVEL, hero_.level)
        .setNumProp(CREATURE_PROP_NATION, hero_.nation);
    h.clearRecords();
    entities_.setHero(&h);
    return h;
}

void StandInWorld::enterGame() {
    ++enterCalls_;
    inGame_ = true;
    heroPending_ = true;
}

void StandInWorld::leaveGame() {
    ++leaveCalls_;
    inGame_ = false;
    // Leaving before the next frame cancels the pending hero, so it is never made and its creation
    // event never fires.
    heroPending_ = false;
    if (StandInEntity* hero = entities_.hero()) {
        // Read before the first event, because a handler of that event may already destroy the
        // hero.
        const uint8_t heroSource = hero->getEventSourceType();
        fireEvent(kEventHeroDestroyed, 1, 0);
        // The hero's own events carry its source type and id 0: its end too.
        if (entities_.hero()) fireEvent(kEventHeroDestroyed, heroSource, 0);
        // A sink may have removed it meanwhile.
        if (StandInEntity* still = entities_.hero()) entities_.remove(still->getUID());
    }
}

void StandInWorld::frame() {
    if (!heroPending_) return;
    // Cleared before the event, so an enterGame() call from a handler is kept for the next frame.
    heroPending_ = false;
    makeHero();
    fireEvent(kEventHeroCreated, 1, 0);
}

void StandInWorld::fireEvent(uint16_t eventId, uint8_t sourceType, uint32_t sourceId, const void* data,
                             uint32_t length) {
    if (events_) events_->deliver(eventId, sourceType, sourceId, data, length);
}

void StandInWorld::fireEntityEvent(uint64_t uid, uint16_t eventId, const void* data, uint32_t length) {
    StandInEntity* e = entities_.find(uid);
    if (!e) return;
    fireEvent(eventId, e->getEventSourceType(), static_cast<uint32_t>(uid), data, length);
}

void StandInWorld::killEntity(uint64_t uid) {
    StandInEntity* e = entities_.find(uid);
    if (!e) return;
    e->stop();
    // The entity is stopped and marked gone before the event, so listeners already see it in its
    // final state.
    e->setMoveMode(kMoveModeGone);
    fireEntityEvent(uid, kEventEntityDied);
}

void StandInWorld::despawn(uint64_t uid) {
    if (!entities_.find(uid)) return;
    // Fired before the removal, since fireEntityEvent() has to find the entity to learn its source
    // type.
    fireEntityEvent(uid, kEventEntityLeft);
    entities_.remove(uid);
}

void StandInWorld::changeHeroRelations() {
    if (StandInEntity* h = entities_.hero()) fireEntityEvent(h->getUID(), kEventHeroRelations);
}

uint32_t StandInWorld::zoneId() {
    // mapRecord() may load the table here, which is why this method is not const; without a map or
    // a record the zone is 0.
    const SMapScheme* r = hasCurrent_ ? mapRecord(currentMapId_) : nullptr;
    return r ? r->zoneId : 0;
}

const WorldArea* StandInWorld::heroArea() {
    const WorldMap* m = currentMap();
    StandInEntity* h = entities_.hero();
    return m && h ? m->areaAt(h->tile()) : nullptr;
}

std::vector<std::string> StandInWorld::leftovers() const {
    if (inGame_) return {"world: the game was entered and not left"};
    return {};
}

}  // namespace standin
