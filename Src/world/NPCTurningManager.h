// Turning NPCs and the hero towards each other: at most one NPCTurning per
// turning entity, owned here.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include "ModuleAlloc.h"
#include "NPCTurning.h"
#include "morvek/Singleton.h"

class NPCTurningManager : public qen::SingletonEx<NPCTurningManager>, public ModuleAlloc {
public:
    NPCTurningManager();
    virtual ~NPCTurningManager();
    NPCTurningManager(const NPCTurningManager&) = delete;
    NPCTurningManager& operator=(const NPCTurningManager&) = delete;

    // Replaces any turning of the turner with a new one (its timer starts).
    void add(uint64_t turner, uint64_t target);
    // The hero turns toward the target; nothing without a hero.
    void turnHeroTo(uint64_t target);
    // Deletes the turner's turning (its timer stops).
    void remove(uint64_t turner);
    void removeHero();
    void clear();

    // The turning of a turner; null when none.
    const NPCTurning* find(uint64_t turner) const;
    size_t count() const { return m_turnings.size(); }

private:
    using TurningMap =
        std::map<uint64_t, NPCTurning*, std::less<uint64_t>, ModuleAllocator<std::pair<const uint64_t, NPCTurning*>>>;
    TurningMap m_turnings;
};
