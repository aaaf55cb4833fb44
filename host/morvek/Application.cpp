// The application window and the process-level services: all recorded, none
// starts a program, shows a window or touches the machine.
#include "morvek/Application.h"
#include <map>
#include <memory>
#include <mutex>
#include "host/morvek/Internal.h"
#include "host/morvek/StandIn.h"

namespace {
// A handle that is not zero, so forms that restore it only when set do so.
constexpr uintptr_t kInitialContextHandle = 0xC0DE;

// Everything the application services remember, guarded by one mutex that is not recursive: code
// holding it must not call noteHostCall() or another function here that locks. That is why the
// title and context methods push to hostCalls directly.
struct AppState {
    std::mutex mutex;
    std::string title = "Client";
    uintptr_t contextHandle = kInitialContextHandle;
    std::vector<uintptr_t> contextSets;
    std::vector<std::string> hostCalls;
    std::vector<standin::ProgramRun> runs;
    std::vector<standin::MessageBox> boxes;
    std::map<int32_t, bool> keys;
    uint32_t randomState = 0x9E3779B9u;
    std::string machineId = "00-16-3E-5A-11-01";
    std::vector<uint8_t> pingBytes;
    std::vector<std::unique_ptr<int>> netFilters;
    int windowDummy = 0;
};

AppState& app() {
    static AppState s;
    return s;
}

// xorshift32: small, fast and the same on every platform.
uint32_t xorshift(uint32_t& x) {
    // Zero would map to itself forever, so it is replaced first. setRandomSeed(0) therefore gives
    // the same sequence as the starting state.
    if (x == 0) x = 0x9E3779B9u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

class StandInApplication final : public qen::Application {
public:
    // The address of a dummy field: never null and the same for the whole run, so no lock is
    // needed.
    void* getWindowHandle() override { return &app().windowDummy; }
    const char* getWindowTitle() override {
        std::lock_guard<std::mutex> lock(app().mutex);
        // The caller gets a pointer into this member rather than into the shared title, so
        // setWindowTitle() does not disturb it; the next call of this method overwrites it.
        titleCopy_ = app().title;
        app().hostCalls.push_back("window title get");
        return titleCopy_.c_str();
    }
    void setWindowTitle(const char* title) override {
        std::lock_guard<std::mutex> lock(app().mutex);
        app().title = title ? title : "";
        app().hostCalls.push_back("window title set " + app().title);
    }
    uintptr_t getContextHandle() override {
        std::lock_guard<std::mutex> lock(app().mutex);
        return app().contextHandle;
    }
    void setContextHandle(uintptr_t handle) override {
        std::lock_guard<std::mutex> lock(app().mutex);
        app().contextHandle = handle;
        // Each set is logged, repeats and zero included, so contextHandleSets() shows the full
        // order of saves and restores.
        app().contextSets.push_back(handle);
        app().hostCalls.push_back(handle ? "context handle set" : "context handle set 0");
    }

private:
    std::string titleCopy_;
};
}  // namespace

namespace qen {
Application* getApplication() {
    static StandInApplication a;
    return &a;
}

// Both ends are included, and an empty or reversed range gives low. A seed other than 0 always
// gives the same result for the same range and leaves the shared sequence alone; seed 0 draws the
// next number from that sequence.
int32_t randomRange(int32_t low, int32_t high, uint32_t seed) {
    if (low >= high) return low;
    uint32_t r;
    if (seed != 0) {
        uint32_t x = seed;
        xorshift(x);
        r = xorshift(x);
    } else {
        std::lock_guard<std::mutex> lock(app().mutex);
        r = xorshift(app().randomState);
    }
    // Computed in 64 bits because the full int32 range has 2^32 values, one more than uint32_t can
    // hold. For 1 to 6 the span is 6, and r = 13 gives 1 + 13 % 6 = 2.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - static_cast<int64_t>(low)) + 1;
    return static_cast<int32_t>(static_cast<int64_t>(low) + static_cast<int64_t>(r % span));
}

bool runProgram(const char* program, const char* arguments) {
    std::lock_guard<std::mutex> lock(app().mutex);
    app().runs.push_back(standin::ProgramRun{program ? program : "", arguments ? arguments : ""});
    return true;
}

int32_t showMessageBox(const char* text, const char* caption, uint32_t flags) {
    std::lock_guard<std::mutex> lock(app().mutex);
    app().boxes.push_back(standin::MessageBox{text ? text : "", caption ? caption : "", flags});
    return 1;  // as if OK was pressed
}

bool isKeyDown(int32_t key) {
    std::lock_guard<std::mutex> lock(app().mutex);
    // find() rather than [], so asking about a key does not add it; a key that was never set
    // counts as up.
    auto it = app().keys.find(key);
    return it != app().keys.end() && it->second;
}

const char* getMachineId(uint32_t) {
    // One copy per thread, so the returned text outlives the lock and a later setMachineId(). The
    // next call on the same thread replaces it.
    thread_local std::string copy;
    std::lock_guard<std::mutex> lock(app().mutex);
    copy = app().machineId;
    return copy.c_str();
}

void applyPingByte(uint8_t value) {
    std::lock_guard<std::mutex> lock(app().mutex);
    app().pingBytes.push_back(value);
}

uint32_t queryClientValue(int32_t) { return 0; }

void* createNetFilter(uint32_t, uint32_t, uint32_t) {
    std::lock_guard<std::mutex> lock(app().mutex);
    // Each filter is a separate allocation, so handles already given out stay valid when the
    // vector grows. The list owns them, and the value is the filter's index, 0 for the first.
    app().netFilters.push_back(std::make_unique<int>(static_cast<int>(app().netFilters.size())));
    return app().netFilters.back().get();
}
}  // namespace qen

namespace standin {
const std::vector<ProgramRun>& programRuns() { return app().runs; }
const std::vector<MessageBox>& messageBoxes() { return app().boxes; }

void setKeyDown(int32_t key, bool down) {
    std::lock_guard<std::mutex> lock(app().mutex);
    app().keys[key] = down;
}

void releaseAllKeys() {
    std::lock_guard<std::mutex> lock(app().mutex);
    app().keys.clear();
}

void setRandomSeed(uint32_t seed) {
    std::lock_guard<std::mutex> lock(app().mutex);
    app().randomState = seed;
}

void setMachineId(const std::string& id) {
    std::lock_guard<std::mutex> lock(app().mutex);
    app().machineId = id;
}

std::vector<uintptr_t> contextHandleSets() {
    std::lock_guard<std::mutex> lock(app().mutex);
    return app().contextSets;
}

std::vector<uint8_t> pingBytes() {
    std::lock_guard<std::mutex> lock(app().mutex);
    return app().pingBytes;
}

uint32_t netFiltersCreated() {
    std::lock_guard<std::mutex> lock(app().mutex);
    return static_cast<uint32_t>(app().netFilters.size());
}

namespace detail {
// Clears only the logs. The title, current context handle, keys, random state, machine id and net
// filters stay, so netFiltersCreated() keeps counting across clears.
void clearApplicationRecords() {
    std::lock_guard<std::mutex> lock(app().mutex);
    app().contextSets.clear();
    app().runs.clear();
    app().boxes.clear();
    app().pingBytes.clear();
    app().hostCalls.clear();
}
}  // namespace detail

void noteHostCall(const std::string& line) {
    std::lock_guard<std::mutex> lock(app().mutex);
    app().hostCalls.push_back(line);
}

std::vector<std::string> hostCalls() {
    std::lock_guard<std::mutex> lock(app().mutex);
    return app().hostCalls;
}

// The application part takes the mutex itself, so this must not be called while holding it.
void clearRecords() {
    detail::clearTraceRecords();
    detail::clearApplicationRecords();
    detail::clearClockRecords();
}
}  // namespace standin
