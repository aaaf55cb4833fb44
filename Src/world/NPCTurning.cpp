#define CTRL_SOURCE "..\\Src\\NPCTurning"
#include "NPCTurning.h"

#include <cmath>
#include "FailurePolicy.h"
#include "HostServices.h"
#include "Log.h"
#include "NPCExtern.h"
#include "NPCTurningManager.h"
#include "client/IEntityClient.h"

namespace {
using host::entityClient;
using host::timerAxis;

constexpr float kPi = 3.14159265358979323846f;
}  // namespace

IEntity* NPCTurningSeam::hero() { return host::hero(); }

// The host declares no move mode yet, so no person counts as gone for it.
bool NPCTurningSeam::isLive(uint64_t id) {
    IEntityClient* entities = entityClient();
    IEntity* entity = entities ? findEntityByUid(entities, id) : nullptr;
    return entity && entity->getView();
}

int32_t NPCTurningSeam::npcType(uint64_t id) {
    IEntityClient* entities = entityClient();
    IEntity* entity = entities ? findEntityByUid(entities, id) : nullptr;
    return entity ? entity->GetNumProp(CREATURE_PROP_NPC_ID) : 0;
}

bool NPCTurningSeam::isMovingCreature(uint64_t) { return false; }

// Facing and tiles are not declared by the host's entity yet.
bool NPCTurningSeam::direction(uint64_t, int32_t&) { return false; }
void NPCTurningSeam::setDirection(uint64_t, int32_t) {}
bool NPCTurningSeam::tileOf(uint64_t, int32_t&, int32_t&) { return false; }

NPCTurning::NPCTurning(uint64_t turner, uint64_t target) : m_turner(turner), m_target(target) {
    if (qen::TimerAxis* axis = timerAxis())
        axis->SetTimer(kTimerId, kIntervalMs, this, qen::kTimerEndless, "Turn head to target");
}

NPCTurning::~NPCTurning() {
    if (qen::TimerAxis* axis = timerAxis()) axis->KillTimer(kTimerId, this);
}

int32_t NPCTurning::directionBetween(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    const int64_t dx = static_cast<int64_t>(bx) - ax;
    const int64_t dy = static_cast<int64_t>(by) - ay;
    int32_t degrees;
    if (dx == 0) {
        degrees = dy > 0 ? 90 : 270;
    } else {
        const float radians = std::atan(static_cast<float>(dy) / static_cast<float>(dx));
        degrees = static_cast<int32_t>(radians * 180.0f / kPi);
        if (dx < 0) degrees += 180;
    }
    while (degrees < 0) degrees += 360;
    while (degrees >= 360) degrees -= 360;
    return degrees;
}

bool NPCTurning::step(int32_t c, int32_t g, int32_t& next) {
    int64_t cc = c, gg = g;
    int64_t d = cc > gg ? cc - gg : gg - cc;
    if (d > 180) {
        if (gg < cc)
            gg += 360;
        else
            cc += 360;
        d = cc > gg ? cc - gg : gg - cc;
    }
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
    NPCTurningSeam& seam = manager->seam();
    // Finishing deletes this turning: copy what is needed first, touch nothing after.
    const uint64_t turner = m_turner;
    const uint64_t target = m_target;

    int32_t c = 0, next = 0;
    bool turning = seam.isLive(turner);
    if (turning) {
        NPCExtern* table = qen::Singleton<NPCExtern, 1>::getInstancePtrCreate();
        if (!table) CTRL_LOG(kLogError, "NPCTurning: out of memory for the NPC table");
        if (table && table->isTurnDisabled(seam.npcType(turner))) turning = false;
    }
    if (turning && seam.isMovingCreature(turner)) turning = false;
    if (turning && !seam.isLive(target)) turning = false;
    if (turning && !seam.direction(turner, c)) turning = false;
    if (turning) {
        int32_t g = 0;
        if (target == turner) {
            g = c >= 270 ? 0 : 270;
        } else {
            int32_t ax = 0, ay = 0, bx = 0, by = 0;
            if (seam.tileOf(turner, ax, ay) && seam.tileOf(target, bx, by))
                g = directionBetween(ax, ay, bx, by);
            else
                turning = false;
        }
        if (turning) turning = step(c, g, next);
    }
    if (!turning) {
        manager->remove(turner);
        return;
    }
    seam.setDirection(turner, next);
}
