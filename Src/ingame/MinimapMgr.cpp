// Keeps the minimap's icon records in step with the entities around the view centre, and tells the
// scripts of new icons, the map name, coordinates and area through form manager events. A frame
// update recomputes the centre, empties the records when the release period is over, then runs a
// refresh that marks the records it meets, announces new ones after the walk and sweeps out the
// unmarked. Records point to names in a pool, and the same name finds the icon on the canvas, so
// record, name and canvas item must be given up together.
#define CTRL_SOURCE "..\\Src\\MinimapMgr"
#include "MinimapMgr.h"

#include <cstdio>
#include "EventArgs.h"
#include "FailurePolicy.h"
#include "FormManager.h"
#include "HostServices.h"
#include "Log.h"
#include "client/IVisualManager.h"
#include "lumetra/Color.h"
#include "morvek/Timer.h"
#include "morvek/WinTime.h"
#include "qengui/Canvas.h"
#include "qengui/WindowManager.h"

namespace {
const char* const kMinimapWindow = "Root/MiniFrame/MapArea/sMiniMap";
const char* const kIconCanvas = "Root/MiniFrame/MapArea/sMiniMap/Map";
constexpr uint16_t kEventMapChanged = 11;
constexpr int32_t kRange = 950;
constexpr uint32_t kReleasePeriodMs = 2000;
// Flags are cleared before a pass, so zero afterwards means the entity was not met and its icon
// goes. A new record has all four low bits set, which carries it through the sweep of the pass
// that made it.
constexpr uint32_t kFlagSeen = 1, kFlagMoved = 2, kFlagAlpha = 4, kFlagNew = 0xF;

IMiniMap* miniMap() {
    IMapView* map = host::mapView();
    return map ? map->getMiniMap() : nullptr;
}

qengui::Canvas* iconCanvas() { return qengui::WindowManager::getSingleton().getCanvas(kIconCanvas); }

// World units are divided by 256 and cut towards zero: world (2560, 515) on a map named "Town"
// gives "Town(10,2)".
std::string coordinateText(const std::string& mapName, int32_t x, int32_t y) {
    char coords[48];
    std::snprintf(coords, sizeof(coords), "(%d,%d)", x / 256, y / 256);
    return mapName + coords;
}

// Position on the minimap picture, 0..1 across its world rectangle.
void normalise(const int32_t* rect, int32_t x, int32_t y, float* nx, float* ny) {
    // The rectangle is read as left, top, right, bottom. With {0, 0, 1000, 500} the point (250,
    // 250) gives 0.25 and 0.5. An empty side gives 0 instead of a division by zero, and a point
    // outside the rectangle is not clamped.
    const int32_t width = rect[2] - rect[0];
    const int32_t height = rect[3] - rect[1];
    *nx = width != 0 ? static_cast<float>(x - rect[0]) / static_cast<float>(width) : 0.0f;
    *ny = height != 0 ? static_cast<float>(y - rect[1]) / static_cast<float>(height) : 0.0f;
}
}  // namespace

MinimapMgr::MinimapMgr() {
    if (IEventEngine* events = host::eventEngine())
        events->subscribe(this, kEventMapChanged, kSourceGlobal, 0, CTRL_SOURCE);
}

MinimapMgr::~MinimapMgr() {
    // The event, source type and id must match those of the constructor's subscription, so that
    // the host holds no pointer to a destroyed sink.
    if (IEventEngine* events = host::eventEngine()) events->unsubscribe(this, kEventMapChanged, kSourceGlobal, 0);
}

void MinimapMgr::OnExecute(uint16_t eventId, uint8_t sourceType, uint32_t, const void*, uint32_t length) {
    CTRL_GUARDED("MinimapMgr::OnExecute", [this, eventId, sourceType, length] {
        if (sourceType == kSourceGlobal && eventId == kEventMapChanged && length >= 8) onUpdateMapName();
    });
}

void MinimapMgr::init() {
    if (!gFormManager) {
        CTRL_LOG(kLogError, "MinimapMgr::init fail!");
        return;
    }
    for (const char* name :
         {"OnUpdateMinimapObject", "OnUpdateMinimapRect", "OnUpdateSafeAreaName", "OnMapNameUpdate"}) {
        // An event not added here is made by its first subscriber.
        if (!gFormManager->addEvent(name)) CTRL_LOG(kLogError, "MinimapMgr::init: out of memory for " << name);
    }
}

void MinimapMgr::onUpdateMapName() {
    IEntity* hero = host::hero();
    if (!hero) return;
    MapTile tile;
    hero->getTile(tile.x, tile.y);
    // A conversion that has nothing to convert against leaves (0, 0).
    MapPoint world;
    // The tile is taken to world units and back: the text is built from the world point, the
    // numeric arguments from the tile that comes back.
    MapTile tile2;
    if (IMapView* map = host::mapView()) {
        map->mapTileToWorld(tile.x, tile.y, world);
        map->worldToTile(world, tile2);
    }
    if (!gFormManager) {
        CTRL_LOG(kLogError, "MinimapMgr::onUpdateMapName gFormManager ==NULL");
        return;
    }
    PropertyUpdateArgs args;
    args.text = coordinateText(mapName_, world.x, world.y);
    args.u32_1 = args.u32_2 = args.u32_3 = 0;
    args.u32_4 = static_cast<uint32_t>(tile2.x);
    args.u32_5 = static_cast<uint32_t>(tile2.y);
    gFormManager->fireEvent("OnMapNameUpdate", args);
}

void MinimapMgr::update() {
    CTRL_GUARDED("MinimapMgr::update", [this] { updateFrame(); });
}

void MinimapMgr::updateFrame() {
    IMiniMap* mm = miniMap();
    if (!mm) return;
    qen::ProfileScope scope("MinimapMgr:update");
    const uint32_t now = host::clientTime();
    // Unsigned subtraction keeps the elapsed time right when the clock wraps: now 5 and last
    // 0xFFFFFFFB give 10.
    const uint32_t sinceRelease = now - lastReleaseTime_;
    const uint32_t sinceRefresh = now - lastRefreshTime_;
    if (sinceRelease > kReleasePeriodMs) mm->setFullRelease(true);
    if (!mm->isActive()) return;
    // The full-release switch is put back whatever the frame's work meets.
    CTRL_BEST_EFFORT("MinimapMgr::update", [&] {
        // The old centre is saved before updateView overwrites it; the comparison further down
        // tells handleView whether the view has moved since.
        const int32_t oldX = centreX_, oldY = centreY_;
        if (sinceRefresh > 1) updateView();
        if (sinceRelease > kReleasePeriodMs) {
            lastReleaseTime_ = now;
            checkArea();
            // Emptying the records before the refresh makes that pass meet the entities in range
            // as new, so their icons are announced and built afresh.
            releaseAll();
        }
        if (sinceRefresh > 1 && open_) {
            recentred_ = oldX != centreX_ || oldY != centreY_;
            lastRefreshTime_ = now;
            qen::ProfileScope refreshScope("MinimapMgr:refresh");
            refresh(false);
        }
    });
    mm->setFullRelease(false);
}

void MinimapMgr::updateView() {
    IMapView* map = host::mapView();
    if (!map || !map->getMiniMap()) return;
    qengui::Window* window = qengui::WindowManager::getSingleton().getWindow(kMinimapWindow);
    if (!window) return;
    const qengui::Rect rect = window->getUnclippedPixelRect();
    if (rect.getWidth() == 0.0f || rect.getHeight() == 0.0f) return;
    // The bounds are offsets from the centre, not world positions. Until this has run once they
    // are all zero, and handleView then rejects every view.
    viewLeft_ = viewTop_ = -kRange;
    viewRight_ = viewBottom_ = kRange;
    viewRadiusSq_ = kRange * kRange;
    const int32_t* view = map->getViewRect();
    if (!view) return;
    // The sum is made in 64 bits so that two large coordinates cannot overflow; edges 1000 and
    // 3000 give 2000. Without a view rectangle the previous centre stays.
    centreX_ = static_cast<int32_t>((static_cast<int64_t>(view[0]) + view[2]) / 2);
    centreY_ = static_cast<int32_t>((static_cast<int64_t>(view[1]) + view[3]) / 2);
}

void MinimapMgr::checkArea() {
    if (!host::hero()) return;
    IAreaClient* areas = host::areaClient();
    if (!areas) return;
    uint32_t areaId = 0;
    const char* name = areas->getCurrentArea(&areaId);
    // An area without a name is not recorded as the last one, so the same id is tried again at the
    // next check and announced once its name is there.
    if (areaId == lastAreaId_ || !name || !*name) return;
    lastAreaId_ = areaId;
    if (gFormManager) {
        UpdateSafeAreaArgs args;
        args.areaName = name;
        gFormManager->fireEvent("OnUpdateSafeAreaName", args);
    }
    CTRL_LOG(kLogInfo, CTRL_W("你已经进入") << name << CTRL_W("区域"));
}

void MinimapMgr::releaseAll() {
    while (!objects_.empty()) {
        // The name is released first because dropObject takes the record away. The loop starts
        // from begin each time, as the iterator to an extracted entry cannot be used again.
        releaseItem(objects_.begin()->second.name);
        dropObject(objects_.begin()->first);
    }
}

void MinimapMgr::refresh(bool) {
    IMapView* map = host::mapView();
    if (!open_ || !map) return;
    IMiniMap* mm = map->getMiniMap();
    if (!mm) return;
    if (!mapNameSent_) {
        // Set before the call, so that a handler that refreshes the minimap again does not send
        // the name a second time.
        mapNameSent_ = true;
        onUpdateMapName();
    }
    IEntity* hero = host::hero();
    if (!hero) return;
    qengui::Canvas* canvas = iconCanvas();
    if (!canvas) return;
    for (auto& [uid, obj] : objects_) obj.flags = 0;
    EntityView* heroView = hero->getView();
    const uint64_t heroUid = hero->getUID();
    const int32_t* worldRect = mm->getWorldRect();
    if (!worldRect) return;
    bool heroSeen = false;
    MapPoint heroPos;
    newIcons_.clear();
    {
        qen::ProfileScope foreach ("MinimapMgr:foreach");
        for (EntityView* view = map->firstEntity(); view; view = map->nextEntity()) {
            try {
                handleView(view, heroView, worldRect, *canvas, heroSeen, heroPos);
            } catch (...) {
                // One view's failure loses its icon for this pass; the walk goes on.
                CTRL_LOG(kLogError, "MinimapMgr::refresh catch error");
            }
        }
    }
    announceNewIcons();
    if (heroSeen) {
        qen::ProfileScope evHero("MinimapMgr:evHero");
        // Looked up only now, by id: the handlers run by announceNewIcons may have changed the
        // records, and an iterator kept from before could be stale.
        auto found = objects_.find(heroUid);
        if (found != objects_.end()) {
            const std::string& name = *found->second.name;
            if (qengui::CanvasItem* item = canvas->findItem(name.c_str())) {
                // Taken out and put back so that the hero's icon is drawn on top.
                if (canvas->removeItem(item)) canvas->addItem(item, name.c_str());
            }
            if (gFormManager && (heroPos.x != found->second.x || heroPos.y != found->second.y)) {
                qen::ProfileScope coords("onMapCoordinateChanged");
                MapTile heroTile;
                hero->getTile(heroTile.x, heroTile.y);
                PropertyUpdateArgs args;
                args.text = coordinateText(mapName_, heroPos.x, heroPos.y);
                args.u32_1 = args.u32_2 = args.u32_3 = 0;
                args.u32_4 = static_cast<uint32_t>(heroTile.x);
                args.u32_5 = static_cast<uint32_t>(heroTile.y);
                gFormManager->fireEvent("OnMapNameUpdate", args);
            }
        }
    }
    qen::ProfileScope release("MinimapMgr:releaseItem");
    for (auto it = objects_.begin(); it != objects_.end();) {
        if (it->second.flags == 0) {
            releaseItem(it->second.name);
            const uint64_t uid = it->first;
            // Extraction invalidates only the iterator to the extracted entry, so stepping past it
            // first keeps the loop valid.
            ++it;
            dropObject(uid);
        } else {
            ++it;
        }
    }
}

void MinimapMgr::announceNewIcons() {
    // By index and by copy: a handler that refreshes the minimap again
    // announces (and clears) the list itself.
    for (std::size_t i = 0; i < newIcons_.size(); ++i) {
        const NewIcon icon = newIcons_[i];
        // A handler may have closed or released the minimap meanwhile: an icon
        // no longer held is not announced.
        auto found = objects_.find(icon.uid);
        // Names are compared by address, which is enough because a pool entry stays where it is.
        // An entity dropped and taken in again under another name fails this test.
        if (found == objects_.end() || found->second.name != icon.name) continue;
        try {
            MinimapObjectArgs args;
            args.u8_1 = 1;
            args.u32_1 = 0;
            args.f32_1 = icon.x;
            args.f32_2 = icon.y;
            args.string_2 = *icon.name;
            // The 64-bit id travels as two halves, low first: 0x0000000500000007 is sent as 7 and
            // 5.
            args.u32_2 = static_cast<uint32_t>(icon.uid);
            args.u32_3 = static_cast<uint32_t>(icon.uid >> 32);
            args.f32_3 = icon.alpha;
            if (gFormManager) {
                qen::ProfileScope fire("EventOnUpdateMinimapObject");
                gFormManager->fireEvent("OnUpdateMinimapObject", args);
            }
        } catch (...) {
            // The scripts were not told: the entry and its name go, and a
            // later refresh meets the view as new.
            CTRL_LOG(kLogError, "MinimapMgr::refresh catch error");
            const std::string* name = found->second.name;
            dropObject(icon.uid);
            releaseItem(name);
        }
    }
    newIcons_.clear();
}

void MinimapMgr::handleView(EntityView* view, EntityView* heroView, const int32_t* worldRect, qengui::Canvas& canvas,
                            bool& heroSeen, MapPoint& heroPos) {
    MapPoint p;
    view->getPosition(p);
    // The differences are made in 64 bits, so distant points cannot overflow. The box test comes
    // first and the circle then cuts its corners: offset (600, 700) gives 850000, below 902500,
    // and passes, while (700, 700) gives 980000 and is left out. A known entity left out here
    // keeps flags 0, so the sweep removes its icon.
    const int64_t dx = static_cast<int64_t>(p.x) - centreX_;
    const int64_t dy = static_cast<int64_t>(p.y) - centreY_;
    if (dx < viewLeft_ || dx >= viewRight_ || dy < viewTop_ || dy >= viewBottom_ || dx * dx + dy * dy >= viewRadiusSq_)
        return;
    qen::ProfileScope handle("MinimapMgr:handleEntityView");
    IEntity* owner = view->getEntity();
    if (!owner) return;
    if (view == heroView) {
        heroSeen = true;
        heroPos = p;
    }
    // Starts as opaque white, so a view that writes no colour through the pointer counts as alpha
    // 1.
    qen::Color4 colour{1.0f, 1.0f, 1.0f, 1.0f};
    view->command(kViewCommandColour, reinterpret_cast<intptr_t>(&colour), 0);
    const float alpha = colour.a;
    const uint64_t uid = owner->getUID();
    float nx = 0.0f, ny = 0.0f;
    normalise(worldRect, p.x, p.y, &nx, &ny);
    auto found = objects_.find(uid);
    if (found == objects_.end()) {
        // The canvas is not touched for a new entity: the scripts draw the icon when it is
        // announced, and later passes find it there by this name.
        const std::string* name = acquireItemName();
        // An icon is kept only once it is due to be announced: on a failure
        // between, the entry and its name go, and a later refresh meets the
        // view as new.
        try {
            addObject(uid, MinimapObj{name, p.x, p.y, alpha, kFlagNew});
            newIcons_.push_back(NewIcon{uid, name, nx, ny, alpha});
        } catch (...) {
            dropObject(uid);
            releaseItem(name);
            throw;
        }
        return;
    }
    MinimapObj& obj = found->second;
    uint32_t f = kFlagSeen;
    // After a recentring even an entity that stands still takes the moved branch, so its icon is
    // placed again.
    if (!recentred_ && p.x == obj.x && p.y == obj.y) {
        if (alpha == obj.alpha) {
            obj.flags = kFlagSeen;
            return;
        }
        f |= kFlagAlpha;
    } else {
        f |= kFlagMoved;
        if (alpha != obj.alpha) f |= kFlagAlpha;
    }
    // Stored before the canvas lookup, so a record whose item is not on the canvas still counts as
    // seen and survives the sweep.
    obj.flags = f;
    qengui::CanvasItem* item = canvas.findItem(obj.name->c_str());
    if (!item) return;
    if (f & kFlagAlpha) {
        qengui::Colour c = item->getColour();
        c.a = alpha;
        item->setColour(c);
        canvas.requestRedraw();
    }
    if (f & kFlagMoved) {
        qengui::UVector2 pos = item->getPosition();
        // Only the relative parts are replaced; the offsets the item was placed with are kept.
        pos.x.scale = nx;
        pos.y.scale = ny;
        item->setPosition(pos);
    }
}

// Leaves the name in use: the caller must also call releaseItem, or the name is lost to the pool
// and the icon stays on the canvas. An unknown id does nothing.
void MinimapMgr::dropObject(uint64_t uid) noexcept {
    auto node = objects_.extract(uid);
    if (node.empty()) return;
    try {
        spareNodes_.push_back(std::move(node));
    } catch (...) {
        // No room to keep it: the node is freed with the handle.
    }
}

void MinimapMgr::addObject(uint64_t uid, const MinimapObj& obj) {
    if (spareNodes_.empty()) {
        objects_.emplace(uid, obj);
        return;
    }
    auto node = std::move(spareNodes_.back());
    spareNodes_.pop_back();
    // A key can be changed only while its node is outside the map. The record left from the node's
    // last use, with its old name pointer, is overwritten before the node goes back in.
    node.key() = uid;
    node.mapped() = obj;
    // A uid already present keeps its record; the node goes back to the spares.
    auto result = objects_.insert(std::move(node));
    if (!result.inserted) spareNodes_.push_back(std::move(result.node));
}

const std::string* MinimapMgr::acquireItemName() {
    // Reuses the first free name in the map's string order, where "10_mn_obj" comes before
    // "2_mn_obj". Entries are never erased and map nodes do not move, so the returned pointer
    // stays valid as long as the manager lives, and the pool grows only when all names are in use.
    for (auto& [name, inUse] : namePool_) {
        if (!inUse) {
            inUse = true;
            return &name;
        }
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%u_mn_obj", nameCounter_);
    // Counted once the name is in the pool: a failed insert takes no number.
    const std::string* name = &namePool_.emplace(text, true).first->first;
    ++nameCounter_;
    return name;
}

void MinimapMgr::releaseItem(const std::string* name) {
    if (!name) return;
    auto found = namePool_.find(*name);
    // A second release of the same name stops here, so it cannot remove an icon twice.
    if (found == namePool_.end() || !found->second) return;
    found->second = false;
    // The old icon must leave the canvas before the name is given out again, or the next entity to
    // get the name would find and move that icon.
    if (qengui::Canvas* canvas = iconCanvas()) canvas->removeItem(found->first.c_str());
}
