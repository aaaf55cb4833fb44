// One smooth turn of an entity toward another: a 100 ms timer that moves the
// turner's facing half of the remaining way each tick, and hands itself back
// to NPCTurningManager when the goal is reached or the turn makes no sense.
#pragma once
#include <cstdint>
#include "ModuleAlloc.h"
#include "morvek/Timer.h"

class NPCTurning final : public qen::TimerHandler, public ModuleAlloc {
public:
    static constexpr uint32_t kTimerId = 0;
    static constexpr uint32_t kIntervalMs = 100;

    NPCTurning(uint64_t turner, uint64_t target);
    ~NPCTurning();
    NPCTurning(const NPCTurning&) = delete;
    NPCTurning& operator=(const NPCTurning&) = delete;

    void OnTimer(uint32_t timerId) override;

    uint64_t turner() const { return m_turner; }
    uint64_t target() const { return m_target; }

    // Whole degrees from tile a toward tile b, 0..359 (0 along x, 90 along y).
    static int32_t directionBetween(int32_t ax, int32_t ay, int32_t bx, int32_t by);
    // One step from facing c toward goal g; false when the turn is done (d <= 1).
    static bool step(int32_t c, int32_t g, int32_t& next);

private:
    // One tick of the turn; may delete this turning.
    void tick();

    uint64_t m_turner;
    uint64_t m_target;
};
