// Answers script questions about the hero, entities, maps and tiles by passing them to the host's
// interfaces. Lookups by uid share findEntityByUid and lookups of map records share mapRecord, so
// a missing service looks the same to a script as an unknown id. Two results live in storage that
// a later call overwrites: the point of MapTileToWorld and, for a name that fills its whole field,
// the copy made by recordText.
#define CTRL_SOURCE "..\\Src\\EntityMapApi"
// The script functions of entities, maps and places on the map. Each fetches
// the host's services at its call and answers its neutral result when one is
// missing; none lets a failure out.
#include "FailurePolicy.h"
#include "Log.h"
#include "ScriptApi.h"
#include "ScriptApiFrame.h"
#include "TileSpiral.h"
#include "client/IVisualManager.h"
#include "morvek/Text.h"
#include "win32/ScriptPointDefinition.h"

namespace {
constexpr POINT kNoPoint{-1, -1};

// Saturates instead of wrapping: 2147483657 becomes 2147483647. The caller must do its sum in 64
// bits, or the overflow has already happened before this test.
int32_t clampI32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

// Null stands both for no record centre and for no record, and the callers do not tell the two
// apart.
const SMapScheme* mapRecord(int32_t map) {
    ISchemeCenter* records = host::schemeCenter();
    return records ? records->getMapScheme(static_cast<uint32_t>(map)) : nullptr;
}

// The one point that every MapTileToWorld call answers.
POINT gTileWorldPoint{0, 0};
}  // namespace

uint32_t GetZoneID() {
    return CTRL_GUARDED("GetZoneID", 0u, [] {
        IEntityClient* entities = host::entityClient();
        return entities ? entities->getZoneId() : 0u;
    });
}

uint32_t GetMapID() {
    return CTRL_GUARDED("GetMapID", 0u, [] {
        IEntityClient* entities = host::entityClient();
        return entities ? entities->getMapId() : 0u;
    });
}

IPerson* GetHero() {
    return CTRL_GUARDED("GetHero", static_cast<IPerson*>(nullptr), [] { return host::hero(); });
}

IEntity* GetEntity(int64_t uid) {
    return CTRL_GUARDED("GetEntity", static_cast<IEntity*>(nullptr),
                        [uid] { return findEntityByUid(host::entityClient(), static_cast<uint64_t>(uid)); });
}

ICreature* GetCreatureByUID(int64_t uid) {
    return CTRL_GUARDED("GetCreatureByUID", static_cast<ICreature*>(nullptr), [uid]() -> ICreature* {
        IEntity* entity = findEntityByUid(host::entityClient(), static_cast<uint64_t>(uid));
        // static_cast checks nothing at run time, so the class test has to come first. An entity
        // that exists but is no creature is answered as null.
        IEntityClass* kind = entity ? entity->getClass() : nullptr;
        // The host's class test stands for the cast.
        return kind && kind->isCreature() ? static_cast<ICreature*>(entity) : nullptr;
    });
}

IEntity* GetBySNO(uint32_t serial) {
    return CTRL_GUARDED("GetBySNO", static_cast<IEntity*>(nullptr), [serial]() -> IEntity* {
        IEntityClient* entities = host::entityClient();
        return entities ? entities->getBySNO(serial) : nullptr;
    });
}

IEntity* GetByDbId(uint32_t dbId) {
    return CTRL_GUARDED("GetByDbId", static_cast<IEntity*>(nullptr), [dbId]() -> IEntity* {
        IEntityClient* entities = host::entityClient();
        return entities ? entities->getByDbId(dbId) : nullptr;
    });
}

uint32_t GetEquipSkepID() {
    return CTRL_GUARDED("GetEquipSkepID", 0u, [] {
        IEntityClient* entities = host::entityClient();
        return entities ? entities->getEquipSkepId() : 0u;
    });
}

void SetEquipSkepID(uint32_t skep) {
    CTRL_GUARDED("SetEquipSkepID", [skep] {
        if (IEntityClient* entities = host::entityClient()) entities->setEquipSkepId(skep);
    });
}

POINT GetEntityScreenPosition(IEntity* entity) {
    return CTRL_GUARDED("GetEntityScreenPosition", kNoPoint, [entity]() mutable -> POINT {
        if (!entity) return kNoPoint;
        // A person in a vehicle or on a mount is drawn where its mount is.
        IEntityClass* kind = entity->getClass();
        // Only persons are asked for the riding part. The lambda is mutable because it swaps its
        // own copy of the pointer for the mount; the caller's pointer stays as it was.
        if (kind && kind->isPerson()) {
            IEntityPart* riding = entity->getPart(kEntityPartRiding);
            if (riding && riding->canUseVehicle()) {
                // When the mount cannot be found, the rider stays the entity and its own view
                // gives the position.
                if (IEntity* mount = findEntityByUid(host::entityClient(), riding->getMountUid())) entity = mount;
            }
        }
        // Fetched after the swap above, so that both the rectangle and the position belong to the
        // mount when there is one.
        EntityView* view = entity->getView();
        IMapView* map = host::mapView();
        if (!view || !map) return kNoPoint;
        ViewRect rect;
        view->getRect(rect);
        MapPoint world;
        view->getPosition(world);
        // The conversion is trusted: a point it did not write shows through.
        MapPoint screen{kNoPoint.x, kNoPoint.y};
        map->worldToScreen(world, screen);
        // Moves the point vertically by the top of the view's rectangle: a screen y of 300 with a
        // top of -80 gives 220. The sum is made in 64 bits and then clamped; x is passed on
        // unchanged.
        return POINT{screen.x, clampI32(int64_t{screen.y} + rect.top)};
    });
}

const char* GetMapName(int32_t map) {
    return CTRL_GUARDED("GetMapName", "", [map]() -> const char* {
        if (const SMapScheme* record = mapRecord(map)) return scriptapi::recordText(record->name);
        // An unknown map gets this readable text, while the empty string is kept for a call that
        // failed.
        return CTRL_W("未知地图");
    });
}

const char* GetItemName(int32_t goods) {
    return CTRL_GUARDED("GetItemName", "", [goods]() -> const char* {
        ISchemeCenter* records = host::schemeCenter();
        if (const SGoodsScheme* record = records ? records->getGoodsScheme(static_cast<uint32_t>(goods)) : nullptr)
            return scriptapi::recordText(record->name);
        return CTRL_W("未知物品");
    });
}

POINT& MapTileToWorld(int32_t map, int32_t x, int32_t y) {
    // Reset before the guarded part, so a missing record or map view answers (0, 0) and not the
    // point of the call before.
    gTileWorldPoint = POINT{0, 0};
    CTRL_GUARDED("MapTileToWorld", [map, x, y] {
        const SMapScheme* record = mapRecord(map);
        IMapView* view = host::mapView();
        if (!record || !view) return;
        MapPoint world;
        view->tileToWorld(record->originX, record->originY, x, y, world);
        gTileWorldPoint = POINT{world.x, world.y};
    });
    // A reference to the shared point: a caller that needs two results must copy the first before
    // asking for the second.
    return gTileWorldPoint;
}

bool FindEmptyTile(int32_t x, int32_t y, int32_t& ox, int32_t& oy) {
    return CTRL_GUARDED("FindEmptyTile", false,
                        [&] { return TileSpiral::findEmptyTile(host::mapView(), x, y, ox, oy); });
}

bool IsSameMap(int32_t a, int32_t b, bool zone) {
    return CTRL_GUARDED("IsSameMap", false, [a, b, zone] {
        // Equal ids match before any record is fetched, so even an id without a record is the same
        // map as itself.
        if (a == b) return true;
        const SMapScheme* first = mapRecord(a);
        const SMapScheme* second = mapRecord(b);
        if (!first || !second) return false;
        // With zone set, both the zone and the region must agree. Without it, ids with the same
        // last three digits are enough: 1005 and 3005 both leave 5 and match whatever their
        // regions are. Other ids, such as 1005 and 3006, are decided by region alone.
        if (zone) {
            if (first->zoneId != second->zoneId) return false;
        } else if (a % 1000 == b % 1000) {
            return true;
        }
        return first->region == second->region;
    });
}

int64_t FindSpecialIDEntity(uint32_t npcId) {
    return CTRL_GUARDED("FindSpecialIDEntity", int64_t{-1}, [npcId]() -> int64_t {
        IMapView* map = host::mapView();
        if (!map) return -1;
        // nextEntity() takes no position, so the map view itself keeps the place in the walk; the
        // loop body must not start another walk. The first match in the map's order wins.
        for (EntityView* view = map->firstEntity(); view; view = map->nextEntity()) {
            IEntity* entity = view->getEntity();
            IEntityClass* kind = entity ? entity->getClass() : nullptr;
            // A view without an entity or class is skipped and does not end the walk. The NPC id
            // is read only from NPCs.
            if (!kind || !kind->isNpc()) continue;
            if (static_cast<uint32_t>(entity->GetNumProp(CREATURE_PROP_NPC_ID)) == npcId)
                return static_cast<int64_t>(entity->getUID());
        }
        return -1;
    });
}
