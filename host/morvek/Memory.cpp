// The allocator: malloc/free with a small header that remembers each block's
// size, so the counters know how many bytes are live.
#include "morvek/Memory.h"
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>
#include "host/morvek/StandIn.h"

namespace {
// 16 bytes keep the block as aligned as malloc's own result.
constexpr std::size_t kHeader = 16;
constexpr uint64_t kMagic = 0x4d6f72566b426c6bull;

struct alignas(16) BlockHeader {
    uint64_t size;
    uint64_t magic;
};
static_assert(sizeof(BlockHeader) == kHeader, "header keeps 16-byte alignment");

std::atomic<uint64_t> gAllocations{0};
std::atomic<uint64_t> gFrees{0};
std::atomic<int64_t> gBytesLive{0};
std::atomic<int64_t> gBlocksLive{0};
// Allocations left before the failing one; 0 = no failure armed.
std::atomic<uint64_t> gFailCountdown{0};

// The record of allocations and frees in order, kept only while a test asks
// for it (a long run would otherwise grow it without bound). Its own storage
// comes from malloc, never from this allocator.
std::atomic<bool> gRecording{false};
std::mutex gRecordMutex;
std::vector<standin::AllocEvent>& record() {
    static std::vector<standin::AllocEvent>* events = new std::vector<standin::AllocEvent>;
    return *events;
}

void note(bool allocation, const void* address, std::size_t size) {
    if (!gRecording.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(gRecordMutex);
    try {
        record().push_back(standin::AllocEvent{allocation, address, static_cast<uint64_t>(size)});
    } catch (...) {
        // the record is the tests'; the allocation itself stands
    }
}

bool shouldFail() {
    uint64_t left = gFailCountdown.load(std::memory_order_relaxed);
    while (left != 0) {
        if (gFailCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return left == 1;
    }
    return false;
}
}  // namespace

namespace qen {
void* allocate(std::size_t size) noexcept {
    if (size > SIZE_MAX - kHeader) return nullptr;
    if (shouldFail()) return nullptr;
    void* raw = std::malloc(kHeader + size);
    if (!raw) return nullptr;
    auto* header = static_cast<BlockHeader*>(raw);
    header->size = size;
    header->magic = kMagic;
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    gBytesLive.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
    gBlocksLive.fetch_add(1, std::memory_order_relaxed);
    void* block = static_cast<char*>(raw) + kHeader;
    note(true, block, size);
    return block;
}

void deallocate(void* memory) noexcept {
    if (!memory) return;
    auto* header = reinterpret_cast<BlockHeader*>(static_cast<char*>(memory) - kHeader);
    if (header->magic != kMagic) {
        // Not one of ours (or freed twice): crash loudly rather than corrupt the heap.
        std::abort();
    }
    header->magic = 0;
    note(false, memory, static_cast<std::size_t>(header->size));
    gFrees.fetch_add(1, std::memory_order_relaxed);
    gBytesLive.fetch_sub(static_cast<int64_t>(header->size), std::memory_order_relaxed);
    gBlocksLive.fetch_sub(1, std::memory_order_relaxed);
    std::free(header);
}
}  // namespace qen

namespace standin {
AllocCounters allocCounters() {
    AllocCounters c;
    c.allocations = gAllocations.load(std::memory_order_relaxed);
    c.frees = gFrees.load(std::memory_order_relaxed);
    c.bytesLive = gBytesLive.load(std::memory_order_relaxed);
    c.blocksLive = gBlocksLive.load(std::memory_order_relaxed);
    return c;
}

void failAllocationAfter(uint64_t n) { gFailCountdown.store(n, std::memory_order_relaxed); }

bool allocationFailurePending() { return gFailCountdown.load(std::memory_order_relaxed) != 0; }

void setAllocRecording(bool on) { gRecording.store(on, std::memory_order_relaxed); }

std::vector<AllocEvent> allocRecord() {
    std::lock_guard<std::mutex> lock(gRecordMutex);
    return record();
}

void clearAllocRecord() {
    std::lock_guard<std::mutex> lock(gRecordMutex);
    record().clear();
}
}  // namespace standin
