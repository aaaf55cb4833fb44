#include "host/sim/TimerAxis.h"
#include "host/morvek/StandIn.h"

namespace standin {
namespace {
// Wrap-safe "a is at or before b" on the 32-bit millisecond clock.
bool atOrBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) <= 0; }
}  // namespace

long TimerAxis::find(uint32_t timerId, const qen::TimerHandler* handler) const {
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        if (timers_[i].id == timerId && timers_[i].handler == handler) return static_cast<long>(i);
    }
    return -1;
}

bool TimerAxis::has(uint32_t timerId, const qen::TimerHandler* handler) const { return find(timerId, handler) >= 0; }

bool TimerAxis::SetTimer(uint32_t timerId, uint32_t intervalMs, qen::TimerHandler* handler, uint32_t callCount,
                         const char* description) {
    if (!handler || callCount == 0) return false;
    noteHostCall("set timer " + std::to_string(timerId) + " every " + std::to_string(intervalMs) + " ms");
    // An interval of 0 would fire without end inside one advance.
    const uint32_t interval = intervalMs == 0 ? 1 : intervalMs;
    TimerEntry entry{timerId,     interval, handler, callCount, description ? description : "", tickMs() + interval,
                     nextOrder_++};
    long i = find(timerId, handler);
    if (i >= 0)
        timers_[static_cast<std::size_t>(i)] = entry;
    else
        timers_.push_back(entry);
    return true;
}

void TimerAxis::KillTimer(uint32_t timerId, qen::TimerHandler* handler) {
    long i = find(timerId, handler);
    if (i >= 0) {
        noteHostCall("kill timer " + std::to_string(timerId));
        timers_.erase(timers_.begin() + i);
    }
}

void TimerAxis::advance(uint32_t ms) {
    const uint32_t start = tickMs();
    const uint32_t target = start + ms;
    for (;;) {
        // The earliest due timer, ties by arming order.
        long best = -1;
        for (std::size_t i = 0; i < timers_.size(); ++i) {
            const TimerEntry& t = timers_[i];
            if (!atOrBefore(t.nextDue, target)) continue;
            if (best < 0) {
                best = static_cast<long>(i);
                continue;
            }
            const TimerEntry& b = timers_[static_cast<std::size_t>(best)];
            const int32_t dt = static_cast<int32_t>(t.nextDue - b.nextDue);
            if (dt < 0 || (dt == 0 && t.order < b.order)) best = static_cast<long>(i);
        }
        if (best < 0) break;
        TimerEntry& t = timers_[static_cast<std::size_t>(best)];
        // The clock never runs backwards (a nested advance may have moved it on).
        if (!atOrBefore(t.nextDue, tickMs())) setTickMs(t.nextDue);
        const uint32_t id = t.id;
        qen::TimerHandler* handler = t.handler;
        if (t.remaining != qen::kTimerEndless) --t.remaining;
        if (t.remaining == 0) {
            timers_.erase(timers_.begin() + best);
        } else {
            t.nextDue += t.intervalMs;
            // A due time already past (a slow step) moves to one interval from now.
            if (atOrBefore(t.nextDue, tickMs())) t.nextDue = tickMs() + t.intervalMs;
        }
        handler->OnTimer(id);
    }
    if (atOrBefore(tickMs(), target)) setTickMs(target);
}
}  // namespace standin
