// Timer receivers, the timer service, clocks and profiling.
#pragma once
#include <cstdint>
#include "morvek/Export.h"

namespace qen {
class TimerHandler {
public:
    virtual void OnTimer(uint32_t timerId) = 0;

protected:
    ~TimerHandler() = default;
};

constexpr uint32_t kTimerEndless = 0xFFFFFFFFu;

// Handed out by IClientGlobal. A handler kills its timers before it dies.
class TimerAxis {
public:
    // Arming an id that is already armed for the same handler replaces it.
    virtual bool SetTimer(uint32_t timerId, uint32_t intervalMs, TimerHandler* handler,
                          uint32_t callCount = kTimerEndless, const char* description = nullptr) = 0;
    virtual void KillTimer(uint32_t timerId, TimerHandler* handler) = 0;

protected:
    ~TimerAxis() = default;
};

// Millisecond clock (the same clock that drives the timer service).
MORVEK_API uint32_t getTickMs();

class MORVEK_API StopWatch {
public:
    StopWatch();
    void reset();
    uint32_t elapsedMs() const;

private:
    uint32_t start_;
};

class Profiler {
public:
    virtual void beginSample(const char* name) = 0;
    virtual void endSample(const char* name) = 0;

protected:
    ~Profiler() = default;
};
MORVEK_API Profiler* getProfiler();

// A named profiler sample for the lifetime of the scope.
class ProfileScope {
public:
    explicit ProfileScope(const char* name) : name_(name) {
        if (Profiler* p = getProfiler()) p->beginSample(name_);
    }
    ~ProfileScope() {
        if (Profiler* p = getProfiler()) p->endSample(name_);
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    const char* name_;
};
}  // namespace qen
