// The timer service on the one manual clock. Handlers may SetTimer/KillTimer
// inside OnTimer: every step looks the timers up anew.
#pragma once
#include <cstdint>
#include <vector>
#include "host/sim/StandInHost.h"
#include "morvek/Timer.h"

namespace standin {
class TimerAxis final : public qen::TimerAxis {
public:
    // Replaces a timer of the same id and handler. False for a null handler or
    // a count of 0 (nothing to call).
    bool SetTimer(uint32_t timerId, uint32_t intervalMs, qen::TimerHandler* handler, uint32_t callCount,
                  const char* description) override;
    void KillTimer(uint32_t timerId, qen::TimerHandler* handler) override;

    // Moves the clock forward by ms, firing due timers in due order (by due
    // time, then by arming order); the clock stands at each due time as it fires.
    void advance(uint32_t ms);

    const std::vector<TimerEntry>& timers() const { return timers_; }
    bool has(uint32_t timerId, const qen::TimerHandler* handler) const;

private:
    long find(uint32_t timerId, const qen::TimerHandler* handler) const;

    std::vector<TimerEntry> timers_;
    uint64_t nextOrder_ = 1;
};
}  // namespace standin
