// Trace and assertion reports: recorded, optionally echoed.
#include "morvek/Trace.h"
#include <atomic>
#include <mutex>
#include "host/morvek/Internal.h"
#include "host/morvek/StandIn.h"

namespace {
// Starts with the five lowest bits set (31). trace() doesn't consult this mask; it is only handed
// out through getTraceLevel, so a line passed to trace() is recorded whatever its level.
std::atomic<uint32_t> gTraceMask{1u | 2u | 4u | 8u | 16u};

struct TraceState {
    std::mutex mutex;
    std::vector<standin::TraceLine> lines;
    std::vector<standin::AssertRecord> asserts;
    std::function<void(const standin::TraceLine&)> echo;
};

TraceState& state() {
    static TraceState s;
    return s;
}
}  // namespace

namespace qen {
uint32_t getTraceLevel() { return gTraceMask.load(std::memory_order_relaxed); }

// Null text or source is stored as an empty string, since std::string cannot be built from a null
// pointer.
void trace(const char* text, uint32_t level, const char* sourceFile, uint32_t line) {
    standin::TraceLine record{level, text ? text : "", sourceFile ? sourceFile : "", line};
    std::function<void(const standin::TraceLine&)> echo;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().lines.push_back(record);
        // The echo is copied under the lock but called after its release: the mutex is not
        // recursive, so an echo that itself traces or replaces the echo would otherwise deadlock.
        echo = state().echo;
    }
    if (echo) echo(record);
}

// hasExpression keeps a null expression apart from an empty one. The bool pointer is ignored, so
// the caller's flag stays as it was.
void assertReport(const char* expression, const char* sourceFile, uint32_t line, bool*) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().asserts.push_back(
        standin::AssertRecord{expression != nullptr, expression ? expression : "", sourceFile ? sourceFile : "", line});
}
}  // namespace qen

namespace standin {
void setTraceLevel(uint32_t mask) { gTraceMask.store(mask, std::memory_order_relaxed); }

const std::vector<TraceLine>& traceLines() { return state().lines; }

void clearTrace() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().lines.clear();
}

void setTraceEcho(std::function<void(const TraceLine&)> echo) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().echo = std::move(echo);
}

const std::vector<AssertRecord>& assertRecords() { return state().asserts; }

void clearAsserts() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().asserts.clear();
}

namespace detail {
// Empties both lists under one lock; the mask and the echo are settings and stay.
void clearTraceRecords() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().lines.clear();
    state().asserts.clear();
}
}  // namespace detail
}  // namespace standin
