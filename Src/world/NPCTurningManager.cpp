#define CTRL_SOURCE "..\\Src\\NPCTurningManager"
#include "NPCTurningManager.h"

#include "HostServices.h"
#include "Log.h"
#include "ShellLog.h"

NPCTurningManager::NPCTurningManager() { shellLogRecord("NPCTurningManager created"); }

NPCTurningManager::~NPCTurningManager() {
    clear();
    shellLogRecord("NPCTurningManager released");
}

void NPCTurningManager::add(uint64_t turner, uint64_t target) {
    remove(turner);
    NPCTurning* turning = new NPCTurning(turner, target);
    CTRL_ASSERT(turning != nullptr, return);
    auto result = m_turnings.emplace(turner, turning);
    // Without a node the turning cannot be found again: it must not keep its timer.
    if (!result.second) delete turning;
}

void NPCTurningManager::turnHeroTo(uint64_t target) {
    if (IEntity* hero = host::hero()) add(hero->getUID(), target);
}

void NPCTurningManager::remove(uint64_t turner) {
    auto it = m_turnings.find(turner);
    if (it == m_turnings.end()) return;
    NPCTurning* turning = it->second;
    m_turnings.erase(it);
    delete turning;
}

void NPCTurningManager::removeHero() {
    if (IEntity* hero = host::hero()) remove(hero->getUID());
}

void NPCTurningManager::clear() {
    TurningMap turnings;
    turnings.swap(m_turnings);
    for (auto& entry : turnings) delete entry.second;
}

const NPCTurning* NPCTurningManager::find(uint64_t turner) const {
    auto it = m_turnings.find(turner);
    return it == m_turnings.end() ? nullptr : it->second;
}
