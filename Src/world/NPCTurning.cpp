// Turns one entity's view toward another in shrinking steps driven by a repeating timer. The
// constructor arms the timer and the destructor kills it, so the timer lives as long as the
// object. Each tick looks both entities up again by id, works out the goal angle from their
// present tiles and lets step choose the next facing. When a check fails or the goal is reached,
// the tick asks the manager to remove this turning, which deletes it.
#define CTRL_SOURCE "..\\Src\\NPCTurning"
#include "NPCTurning.h"

#include <cmath>
#include "FailurePolicy.h"
#include "HostServices.h"
#include "Log.h"
#include "NPCExtern.h"
#include "NPCTurningManager.h"
#include "client/IEntityClient.h"
#include "lumetra/Angle.h"

namespace {
using host::entityClient;
using host::timerAxis;

// An entity that can still turn or be turned to: it has a view and is not a
// person that is gone (move mode 4). Null otherwise.
IEntity* liveEntity(IEntityClient* entities, uint64_t id) {
    IEntity* entity = findEntityByUid(entities, id);
    if (!entity || !entity->getView()) return nullptr;
    IEntityClass* kind = entity->getClass();
    // The class is tested before the cast, so the move mode is read from persons only.
    if (kind && kind->isPerson() && static_cast<ICreature*>(entity)->getMoveMode() == kMoveModeGone) return nullptr;
    return entity;
}

bool isMovingCreature(IEntity* entity) {
    IEntityClass* kind = entity->getClass();
    return kind && kind->isCreature() && static_cast<ICreature*>(entity)->isMoving();
}

MapTile tileOf(IEntity* entity) {
    MapTile t;
    entity->getTile(t.x, t.y);
    return t;
}
}  // namespace

NPCTurning::NPCTurning(uint64_t turner, uint64_t target) : m_turner(turner), m_target(target) {
    if (qen::TimerAxis* axis = host::timerAxis())
        axis->SetTimer(kTimerId, kIntervalMs, this, qen::kTimerEndless, "Turn head to target");
}

NPCTurning::~NPCTurning() {
    if (qen::TimerAxis* axis = host::timerAxis()) axis->KillTimer(kTimerId, this);
}

int32_t NPCTurning::directionBetween(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    // Widened to 64 bits because the difference of two far-apart coordinates may not fit 32 bits.
    const int64_t dx = static_cast<int64_t>(bx) - ax;
    const int64_t dy = static_cast<int64_t>(by) - ay;
    int32_t degrees;
    if (dx == 0) {
        // No slope exists for dx = 0. Two equal tiles also end up here and give 270.
        degrees = dy > 0 ? 90 : 270;
    } else {
        const float radians = std::atan(static_cast<float>(dy) / static_cast<float>(dx));
        degrees = static_cast<int32_t>(qen::radiansToDegrees(radians));
        // atan only covers the half with positive dx, so the other half needs 180 more: dx = -1,
        // dy = 1 gives about -45 and then about 135.
        if (dx < 0) degrees += 180;
    }
    while (degrees < 0) degrees += 360;
    while (degrees >= 360) degrees -= 360;
    return degrees;
}

bool NPCTurning::step(int32_t c, int32_t g, int32_t& next) {
    int64_t cc = c, gg = g;
    int64_t d = cc > gg ? cc - gg : gg - cc;
    // More than half a circle apart, the other way round is shorter, so the smaller angle is
    // lifted by 360: from 300 to 20 becomes 300 to 380, d is 80 and next is 340.
    if (d > 180) {
        if (gg < cc)
            gg += 360;
        else
            cc += 360;
        d = cc > gg ? cc - gg : gg - cc;
    }
    // Halving a distance of 1 would move by 0 and never finish, so 1 degree counts as arrived.
    // From 0 to 90 the facings are 45, 67, 78, 84, 87, 88 and 89.
    if (d <= 1) return false;
    next = static_cast<int32_t>(cc > gg ? cc - d / 2 : cc + d / 2);
    return true;
}

void NPCTurning::OnTimer(uint32_t) {
    CTRL_GUARDED("NPCTurning::OnTimer", [this] { tick(); });
}

void NPCTurning::tick() {
    NPCTurningManager* manager = NPCTurningManager::getInstancePtr();
    if (!manager) return;
    // Finishing deletes this turning: copy what is needed first, touch nothing after.
    const uint64_t turnerId = m_turner;
    const uint64_t targetId = m_target;

    IEntityClient* entities = host::entityClient();
    IEntity* turner = liveEntity(entities, turnerId);
    IEntity* target = nullptr;
    bool turning = turner != nullptr;
    if (turning) {
        NPCExtern* table = qen::Singleton<NPCExtern, 1>::getInstancePtrCreate();
        if (!table) CTRL_LOG(kLogError, "NPCTurning: out of memory for the NPC table");
        if (table && table->isTurnDisabled(turner->GetNumProp(CREATURE_PROP_NPC_ID))) turning = false;
    }
    if (turning && isMovingCreature(turner)) turning = false;
    if (turning) {
        target = liveEntity(entities, targetId);
        turning = target != nullptr;
    }
    int32_t next = 0;
    EntityView* view = turning ? turner->getView() : nullptr;
    if (view) {
        const int32_t c = view->getDirection();
        int32_t g;
        if (targetId == turnerId) {
            // An entity aimed at itself has no direction between tiles, so the goal is a fixed
            // angle picked from its present facing.
            g = c >= 270 ? 0 : 270;
        } else {
            const MapTile a = tileOf(turner), b = tileOf(target);
            g = directionBetween(a.x, a.y, b.x, b.y);
        }
        turning = step(c, g, next);
    } else {
        turning = false;
    }
    if (!turning) {
        manager->remove(turnerId);
        return;
    }
    view->setDirection(next);
}
