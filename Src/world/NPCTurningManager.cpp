// Keeps the running turnings in a map keyed by the turning entity and owns them. Adding one starts
// its timer through the constructor, and removing one stops it through the destructor. A turning
// that has finished calls back into remove from its own tick, so remove may delete the object
// whose code is still running.
#define CTRL_SOURCE "..\\Src\\NPCTurningManager"
#include "NPCTurningManager.h"

#include "FailurePolicy.h"
#include "HostServices.h"
#include "Log.h"
#include "client/IEntityClient.h"

NPCTurningManager::NPCTurningManager() = default;

NPCTurningManager::~NPCTurningManager() { clear(); }

void NPCTurningManager::add(uint64_t turner, uint64_t target) {
    CTRL_GUARDED("NPCTurningManager::add", [this, turner, target] {
        // Drops the earlier turning, so the emplace below always makes a fresh slot.
        remove(turner);
        // The node comes first: a turning arms its timer as it is built, and a
        // turning that could not be stored would keep that timer with no owner.
        auto slot = m_turnings.emplace(turner, nullptr).first;
        NPCTurning* turning = new NPCTurning(turner, target);
        if (!turning) {
            m_turnings.erase(slot);
            CTRL_LOG(kLogError, "NPCTurningManager::add: out of memory, no turning");
            return;
        }
        slot->second = turning;
    });
}

void NPCTurningManager::turnHeroTo(uint64_t target) {
    if (IEntity* hero = host::hero()) add(hero->getUID(), target);
}

void NPCTurningManager::remove(uint64_t turner) {
    auto it = m_turnings.find(turner);
    if (it == m_turnings.end()) return;
    NPCTurning* turning = it->second;
    // Unlinked before the delete, so the map never holds a pointer to a destroyed turning.
    m_turnings.erase(it);
    delete turning;
}

void NPCTurningManager::removeHero() {
    if (IEntity* hero = host::hero()) remove(hero->getUID());
}

void NPCTurningManager::clear() {
    TurningMap turnings;
    // The member map is already empty while the turnings are being deleted.
    turnings.swap(m_turnings);
    for (auto& entry : turnings) delete entry.second;
}

const NPCTurning* NPCTurningManager::find(uint64_t turner) const {
    auto it = m_turnings.find(turner);
    return it == m_turnings.end() ? nullptr : it->second;
}
