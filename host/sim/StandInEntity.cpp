/*
 * Implements an entity whose walk is worked out on demand: no frame call moves it, each question
 * about its place first runs settle(), which turns the clock time since walkStart_ into a tile. An
 * entity that rides asks its carrier instead and leaves its own walk state alone. Actions from the
 * library arrive at sendAction, which records them and hands walks to walk(). The setters change
 * the same fields directly and answer the entity, so calls can be chained.
 */
#include "host/sim/StandInEntity.h"

#include <cstring>
#include "client/IItemVisitor.h"
#include "host/morvek/StandIn.h"
#include "host/sim/StandInWorld.h"

namespace standin {
namespace {
// Answers the kind tests from one stored kind. Persons, NPCs and tanks count as creatures; kOther
// answers false to every test.
class KindClass final : public IEntityClass {
public:
    explicit KindClass(EntityKind kind) : kind_(kind) {}
    bool isPerson() override { return kind_ == EntityKind::kPerson; }
    bool isNpc() override { return kind_ == EntityKind::kNpc; }
    bool isCreature() override {
        return kind_ == EntityKind::kPerson || kind_ == EntityKind::kNpc || kind_ == EntityKind::kTank;
    }
    bool isBox() override { return kind_ == EntityKind::kBox; }
    bool isMast() override { return kind_ == EntityKind::kMast; }
    bool isTank() override { return kind_ == EntityKind::kTank; }

private:
    EntityKind kind_;
};

// Shared by all entities of a kind. getClass() uses the kind's number as the index, so this order
// must match the values of EntityKind, and a new kind needs its entry here.
KindClass gClasses[] = {KindClass(EntityKind::kPerson), KindClass(EntityKind::kNpc),  KindClass(EntityKind::kBox),
                        KindClass(EntityKind::kMast),   KindClass(EntityKind::kTank), KindClass(EntityKind::kOther)};

// Per-entity host events of each kind come with this source type.
uint8_t sourceTypeOf(EntityKind kind) {
    switch (kind) {
        case EntityKind::kPerson:
            return 2;
        case EntityKind::kNpc:
            return 3;
        case EntityKind::kBox:
            return 4;
        case EntityKind::kMast:
            return 5;
        case EntityKind::kTank:
            return 7;
        case EntityKind::kOther:
            break;
    }
    return 9;
}

bool adjacent(const MapTile& a, const MapTile& b) { return getTileDistance(a, b) <= 1; }
}  // namespace

// view_ receives this while the members declared after it are not yet built, so the view may keep
// the pointer but must not call through it during construction.
StandInEntity::StandInEntity(EntityKind kind, uint64_t uid, StandInWorld* world)
    : kind_(kind), uid_(uid), world_(world), sourceType_(sourceTypeOf(kind)), view_(0, this) {}

IEntityClass* StandInEntity::getClass() { return &gClasses[static_cast<int>(kind_)]; }

int32_t StandInEntity::GetNumProp(uint32_t prop) {
    propReads_.push_back(prop);
    auto it = props_.find(prop);
    return it == props_.end() ? 0 : it->second;
}

// Reads props_ directly instead of through GetNumProp, so a search by database id leaves no entry
// in propReads_.
uint32_t StandInEntity::dbId() {
    auto it = props_.find(CREATURE_PROP_PDBID);
    return it == props_.end() ? 0 : static_cast<uint32_t>(it->second);
}

IEntityPart* StandInEntity::getPart(uint32_t part) {
    auto it = parts_.find(part);
    return it == parts_.end() ? nullptr : it->second.get();
}

StandInPart& StandInEntity::part(uint32_t index) {
    // A new index gets a null slot, filled at once below. carrier() relies on that: it
    // dereferences the slot without a test.
    std::unique_ptr<StandInPart>& p = parts_[index];
    if (!p) p = std::make_unique<StandInPart>(this);
    return *p;
}

void StandInEntity::removePart(uint32_t index) { parts_.erase(index); }

void StandInEntity::getTile(int32_t& x, int32_t& y) {
    const MapTile t = tile();
    x = t.x;
    y = t.y;
}

void StandInEntity::accept(IItemVisitor* visitor) {
    if (!visitor) return;
    // Comes before the switch because the hero also has a kind, and would otherwise be visited as
    // that.
    if (hero_) return visitor->visitHero(this);
    switch (kind_) {
        case EntityKind::kBox:
            return visitor->visitBox(this);
        case EntityKind::kMast:
            return visitor->visitMast(this);
        case EntityKind::kTank:
            return visitor->visitTank(this);
        case EntityKind::kNpc:
            return visitor->visitMonster(this);
        case EntityKind::kPerson:
            return visitor->visitPerson(this);
        case EntityKind::kOther:
            return;
    }
}

// A person in a vehicle (move mode 6) or on a mount stands where that stands.
StandInEntity* StandInEntity::carrier() {
    if (!world_) return nullptr;
    auto it = parts_.find(kEntityPartRiding);
    if (it == parts_.end()) return nullptr;
    const StandInPart& riding = *it->second;
    uint64_t uid = 0;
    if (moveMode_ == kMoveModeVehicle) uid = riding.vehicleUid();
    if (uid == 0 && moveMode_ == kMoveModeMounted) uid = riding.mountUid();
    // An entity that names itself is ruled out here, since it would ask itself for its place
    // forever.
    StandInEntity* c = uid != 0 && uid != uid_ ? world_->entities().find(uid) : nullptr;
    // Only one level of riding counts: a carrier that is itself carried is not used, and the rider
    // then answers with its own tile.
    return c && c->carrier() == nullptr ? c : nullptr;
}

// Brings tile_ up to the clock. With three steps of 200 ms, 199 ms still gives origin_, 450 ms
// gives done = 2 and so steps_[1], and 600 ms gives the last tile and empties steps_, which ends
// the walk.
void StandInEntity::settle() {
    if (steps_.empty()) return;
    // The difference is taken as signed, so it holds across a wrap of the tick counter, and a
    // clock behind walkStart_ shows as negative and changes nothing.
    const int32_t elapsed = static_cast<int32_t>(tickMs() - walkStart_);
    if (elapsed < 0) return;
    const uint64_t done = static_cast<uint64_t>(elapsed) / kStepMs;
    if (done >= steps_.size()) {
        tile_ = steps_.back();
        steps_.clear();
        return;
    }
    tile_ = done == 0 ? origin_ : steps_[done - 1];
}

MapTile StandInEntity::tile() {
    if (StandInEntity* c = carrier()) return c->tile();
    settle();
    return tile_;
}

bool StandInEntity::isMoving() {
    if (StandInEntity* c = carrier()) return c->isMoving();
    settle();
    return !steps_.empty();
}

MapTile StandInEntity::moveEnd() {
    if (StandInEntity* c = carrier()) return c->moveEnd();
    settle();
    return steps_.empty() ? tile_ : steps_.back();
}

MapPoint StandInEntity::worldPosition() {
    // Asked before the fixed point, so a rider's own point has no effect while it is carried.
    if (StandInEntity* c = carrier()) return c->worldPosition();
    if (fixedPosition_) return position_;
    const MapTile t = tile();
    if (world_) return world_->tileToWorld(t);
    return MapPoint{t.x * kTileWorldSize + kTileWorldSize / 2, t.y * kTileWorldSize + kTileWorldSize / 2};
}

// Checks the whole path before it changes the walk, so a refused path leaves an earlier walk
// running. An accepted one replaces it, starting from the tile reached by now.
bool StandInEntity::walk(const MapTile* path, int32_t count) {
    const WorldMap* map = world_ ? world_->currentMap() : nullptr;
    if (!map || !path || count < 1 || count > kMaxWalkTiles) return false;
    const MapTile from = tile();
    MapTile before = from;
    // From (5,5), the path (5,5), (6,5), (7,5) leaves two steps and takes 400 ms. A path of just
    // the own tile is accepted with no steps, so the entity does not start moving.
    int32_t first = path[0] == from ? 1 : 0;
    for (int32_t i = first; i < count; ++i) {
        const MapTile& t = path[i];
        if (map->blocked(t.x, t.y) || !adjacent(before, t)) return false;
        before = t;
    }
    fixedPosition_ = false;
    origin_ = from;
    tile_ = from;
    steps_.assign(path + first, path + count);
    walkStart_ = tickMs();
    return true;
}

void StandInEntity::stop() {
    // Fixes the tile reached so far; clearing the steps alone would leave the entity where it was
    // last asked about.
    settle();
    steps_.clear();
}

bool StandInEntity::sendAction(uint32_t action, uint32_t arg, const void* param, uint32_t length) {
    Action record;
    record.action = action;
    record.arg = arg;
    record.accepted = false;
    // Longer parameters are recorded as empty, but the action itself is still handled.
    if (param && length > 0 && length <= 4096) {
        const auto* bytes = static_cast<const uint8_t*>(param);
        record.param.assign(bytes, bytes + length);
    }
    bool accepted = !refuseActions_;
    if (action == kActionWalk) {
        accepted = accepted && param && length == sizeof(MovePathParam);
        if (accepted) {
            MovePathParam p;
            // Copied out because a void pointer promises no alignment for the struct. The exact
            // length was checked above.
            std::memcpy(&p, param, sizeof p);
            record.goalX = p.goalX;
            record.goalY = p.goalY;
            // The raw bytes in record.param hold only the path's pointer, so the tiles are copied
            // while it is valid. This happens before walk() decides, so refused walks show their
            // tiles too.
            if (p.path && p.count > 0 && p.count <= kMaxWalkTiles) record.tiles.assign(p.path, p.path + p.count);
            accepted = walk(p.path, p.count);
        }
    } else if (action == kActionStop && accepted) {
        stop();
    }
    record.accepted = accepted;
    actions_.push_back(std::move(record));
    return accepted;
}

StandInEntity& StandInEntity::setTile(int32_t x, int32_t y) {
    // Left in place, the steps would let the next settle() overwrite the tile set here.
    steps_.clear();
    tile_ = {x, y};
    fixedPosition_ = false;
    return *this;
}

// Does not end a walk under way: tile() still follows the steps while worldPosition() answers this
// point.
StandInEntity& StandInEntity::setWorldPosition(int32_t x, int32_t y) {
    fixedPosition_ = true;
    position_ = {x, y};
    return *this;
}

StandInEntity& StandInEntity::setNumProp(uint32_t prop, int32_t value) {
    props_[prop] = value;
    return *this;
}

StandInEntity& StandInEntity::setOwnerUid(uint64_t uid) {
    ownerUid_ = uid;
    return *this;
}

StandInEntity& StandInEntity::setEventSourceType(uint8_t type) {
    sourceType_ = type;
    return *this;
}

StandInEntity& StandInEntity::setName(const std::string& name) {
    name_ = name;
    return *this;
}

StandInEntity& StandInEntity::setSerial(uint32_t serial) {
    serial_ = serial;
    return *this;
}

StandInEntity& StandInEntity::setMoveMode(int32_t mode) {
    moveMode_ = mode;
    return *this;
}

StandInEntity& StandInEntity::setFacing(int32_t degrees) {
    view_.turnTo(degrees);
    return *this;
}

StandInEntity& StandInEntity::setRecord(const SCreatureRecord& record) {
    record_ = record;
    hasRecord_ = true;
    return *this;
}

// Gives the entity a record even when none was set; the other fields keep what setRecord gave, or
// zero.
StandInEntity& StandInEntity::setCreatureType(int32_t type) {
    record_.creatureType = type;
    hasRecord_ = true;
    return *this;
}

StandInEntity& StandInEntity::setCanOpen(bool can) {
    canOpen_ = can;
    return *this;
}

StandInEntity& StandInEntity::setRightClickService(bool has) {
    rightClick_ = has;
    return *this;
}

StandInEntity& StandInEntity::setTankKind(uint8_t kind) {
    tank_.kind = kind;
    return *this;
}

// Affects getView() only; view() still reaches the view.
StandInEntity& StandInEntity::setHasView(bool has) {
    hasView_ = has;
    return *this;
}

StandInEntity& StandInEntity::setRefuseActions(bool refuse) {
    refuseActions_ = refuse;
    return *this;
}

}  // namespace standin
