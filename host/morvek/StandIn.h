// Control and records of the base-library stand-in, for the stand-in host and
// the tests. Not part of the platform: the library never includes this.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "morvek/Export.h"

class IClientGlobal;
namespace qen {
class IUDPSocket;
class IUDPHandler;
}  // namespace qen

namespace standin {
struct TraceLine {
    uint32_t level;
    std::string text;    // as the library wrote it (code page 936), with its line end
    std::string source;  // "..\Src\FormManager"
    uint32_t line;
};

struct AssertRecord {
    bool hasExpression;
    std::string expression;
    std::string source;
    uint32_t line;
};

struct AllocCounters {
    uint64_t allocations = 0;
    uint64_t frees = 0;
    int64_t bytesLive = 0;
    int64_t blocksLive = 0;
};

struct ProgramRun {
    std::string program;
    std::string arguments;
};

struct MessageBox {
    std::string text;
    std::string caption;
    uint32_t flags;
};

// --- client global
MORVEK_API void setClientGlobal(IClientGlobal* global);

// --- trace
MORVEK_API void setTraceLevel(uint32_t mask);
MORVEK_API const std::vector<TraceLine>& traceLines();
MORVEK_API void clearTrace();
// Called for every line as it is written (the headless host prints them).
MORVEK_API void setTraceEcho(std::function<void(const TraceLine&)> echo);
MORVEK_API const std::vector<AssertRecord>& assertRecords();
MORVEK_API void clearAsserts();

// --- allocator
MORVEK_API AllocCounters allocCounters();
// The n-th allocation from now (1 = the next one) fails; 0 turns failing off.
MORVEK_API void failAllocationAfter(uint64_t n);
// True while an armed failure has not been reached yet.
MORVEK_API bool allocationFailurePending();

// One allocation or free of the allocator, in the order they happened.
struct AllocEvent {
    bool allocation;  // false: a free
    const void* address;
    uint64_t size;
};
// The record is kept only while recording is on (off at start); only
// clearAllocRecord empties it.
MORVEK_API void setAllocRecording(bool on);
MORVEK_API std::vector<AllocEvent> allocRecord();
MORVEK_API void clearAllocRecord();

// --- text (code page 936 <-> UTF-8), for printing and for tests' expectations
MORVEK_API std::string gbkToUtf8(const std::string& gbk);
MORVEK_API std::string utf8ToGbk(const std::string& utf8);

// --- clock (the one manual clock of the timer service, getTickMs, StopWatch)
MORVEK_API void setTickMs(uint32_t now);
MORVEK_API uint32_t tickMs();

// --- files
// The client root: relative and backslash paths of the library are mapped under it.
MORVEK_API void setWorkDirectory(const std::string& directory);
// A library path ("Scp\\AssistData.csv", "config.ini", "\\Bin\\config.ini", or one that
// starts with getWorkDirectory()) as a file-system path under the client root.
// A path with a ".." component maps to a path that can neither be opened nor made.
MORVEK_API std::string mapPath(const char* libraryPath);

// --- processes, windows, keys, random numbers
MORVEK_API const std::vector<ProgramRun>& programRuns();
MORVEK_API const std::vector<MessageBox>& messageBoxes();
MORVEK_API void setKeyDown(int32_t key, bool down);
MORVEK_API void releaseAllKeys();
// The state behind qen::randomRange calls with seed 0; a non-zero seed argument
// gives a value that depends on that seed alone.
MORVEK_API void setRandomSeed(uint32_t seed);
MORVEK_API void setMachineId(const std::string& id);
// Context handle of the application (set by the host, restored by the forms);
// it starts at a non-zero dummy value. Every set, in order.
MORVEK_API std::vector<uintptr_t> contextHandleSets();

// --- profiler samples, in order ("begin:NAME" / "end:NAME")
MORVEK_API const std::vector<std::string>& profilerSamples();
// Samples are kept while recording is on (the default); a long run (the
// program, a benchmark) turns it off, since the record only grows.
MORVEK_API void setProfilerRecording(bool on);

// --- other base-library calls, as recorded
// Bytes handed to qen::applyPingByte, in order.
MORVEK_API std::vector<uint8_t> pingBytes();
// Objects made by qen::createNetFilter so far (each call makes a new one).
MORVEK_API uint32_t netFiltersCreated();
// The resource loader's synchronous switch (false at start).
MORVEK_API bool resourceLoaderSynchronous();

// --- UDP sockets. qen::createUdpSocket answers null (as if every port were
// busy) until a factory is installed: the place where real sockets plug in.
using UdpSocketFactory = std::function<qen::IUDPSocket*(uint16_t port, qen::IUDPHandler* handler)>;
MORVEK_API void setUdpSocketFactory(UdpSocketFactory factory);

// --- the host's calls in the order they came: each service of the stand-in
// that the library calls notes one line ("register module 12", "fire event
// 802", "window title set ..."); tests may note their own between them.
MORVEK_API void noteHostCall(const std::string& line);
MORVEK_API std::vector<std::string> hostCalls();

// Clears every record (not the allocator counters, not the settings).
MORVEK_API void clearRecords();
}  // namespace standin
