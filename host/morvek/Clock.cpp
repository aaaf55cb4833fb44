// The one manual clock (timer service, getTickMs, StopWatch) and the profiler.
#include <atomic>
#include <mutex>
#include "host/morvek/Internal.h"
#include "host/morvek/StandIn.h"
#include "morvek/Timer.h"

namespace {
// Time stands still until setTickMs() stores a new value; getTickMs(), tickMs() and each StopWatch
// read this one counter, so a test decides exactly how much time passes. Beside it, a single
// profiler logs begin and end samples as text in call order while recording is on.
std::atomic<uint32_t> gNow{0};

class RecordingProfiler final : public qen::Profiler {
public:
    void beginSample(const char* name) override { add("begin:", name); }
    void endSample(const char* name) override { add("end:", name); }
    const std::vector<std::string>& samples() const { return samples_; }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        samples_.clear();
    }

private:
    void add(const char* what, const char* name) {
        // Checked before locking, so a switched-off profiler costs little. Samples already taken
        // stay until clear().
        if (!recording.load(std::memory_order_relaxed)) return;
        std::lock_guard<std::mutex> lock(mutex_);
        samples_.push_back(std::string(what) + (name ? name : ""));
    }

public:
    std::atomic<bool> recording{true};

private:
    std::mutex mutex_;
    std::vector<std::string> samples_;
};

RecordingProfiler& profiler() {
    static RecordingProfiler p;
    return p;
}
}  // namespace

namespace qen {
uint32_t getTickMs() { return gNow.load(std::memory_order_relaxed); }

StopWatch::StopWatch() : start_(getTickMs()) {}
void StopWatch::reset() { start_ = getTickMs(); }
// Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 gives 32.
uint32_t StopWatch::elapsedMs() const { return getTickMs() - start_; }

Profiler* getProfiler() { return &profiler(); }
}  // namespace qen

namespace standin {
void setTickMs(uint32_t now) { gNow.store(now, std::memory_order_relaxed); }
uint32_t tickMs() { return gNow.load(std::memory_order_relaxed); }
const std::vector<std::string>& profilerSamples() { return profiler().samples(); }
void setProfilerRecording(bool on) { profiler().recording.store(on, std::memory_order_relaxed); }

namespace detail {
void clearClockRecords() { profiler().clear(); }
}  // namespace detail
}  // namespace standin
