// Costs of the controller core's hot paths: firing an event to C++
// subscribers and writing log lines. Heap allocations of the library (the
// base library's allocator) are reported per operation; the goal is 0.
#define CTRL_SOURCE "..\\Src\\CoreBench"
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include "EventArgs.h"
#include "EventSet.h"
#include "Log.h"
#include "host/morvek/StandIn.h"
#include "host/sim/StandInHost.h"

namespace {

// A stand-in host for the run, unless one is alive already.
class BenchHost {
public:
    BenchHost() {
        if (standin::StandInHost::current()) return;
        const std::string root = (std::filesystem::temp_directory_path() / "ctrl_core_bench").string();
        std::filesystem::create_directories(root);
        host_ = std::make_unique<standin::StandInHost>(root);
    }

private:
    std::unique_ptr<standin::StandInHost> host_;
};

struct Counter {
    bool operator()(const EventArgs&) {
        ++*calls;
        return false;
    }
    uint64_t* calls;
};

void reportAllocations(benchmark::State& state, uint64_t before) {
    const uint64_t allocations = standin::allocCounters().allocations - before;
    state.counters["heap_allocs_per_op"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

void BM_FireEventCxxSubscribers(benchmark::State& state) {
    BenchHost host;
    uint64_t calls = 0;
    {
        EventSet set;
        set.addEvent("OnBenchEvent");
        const int64_t subscribers = state.range(0);
        for (int64_t i = 0; i < subscribers; ++i)
            set.subscribeEvent("OnBenchEvent", static_cast<uint32_t>(i % 4),
                               SubscriberSlot::fromFunctor(Counter{&calls}));
        const std::string name = "OnBenchEvent";
        EventArgs args;
        const uint64_t before = standin::allocCounters().allocations;
        for (auto _ : state) {
            set.fireEvent(name, args);
            benchmark::DoNotOptimize(args.handled);
        }
        reportAllocations(state, before);
    }
    state.counters["subscriber_calls_per_op"] =
        benchmark::Counter(static_cast<double>(calls) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FireEventCxxSubscribers)->Arg(1)->Arg(10)->Arg(100);

void BM_LogLineDisabledLevel(benchmark::State& state) {
    BenchHost host;
    standin::setTraceLevel(kLogError);
    uint32_t value = 0;
    const uint64_t before = standin::allocCounters().allocations;
    for (auto _ : state) {
        CTRL_LOG(kLogDebug, "notice list size " << value << " of " << 42u);
        ++value;
        benchmark::ClobberMemory();
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_LogLineDisabledLevel);

void BM_LogLineEnabledShort(benchmark::State& state) {
    BenchHost host;
    standin::setTraceLevel(kLogError);
    const std::string account = "player_0001";
    uint32_t value = 0;
    const uint64_t before = standin::allocCounters().allocations;
    for (auto _ : state) {
        // About 90 characters: well inside the inline area.
        CTRL_LOG(kLogError, "LoadScheme: '"
                                << "Scp\\AssistData.csv"
                                << "' failed for " << account << " at row " << value << " code " << -17 << " id "
                                << 4294967295u);
        ++value;
        if ((value & 0xFFF) == 0) standin::clearTrace();  // keep the recorder small
    }
    reportAllocations(state, before);
    standin::clearTrace();
    standin::setTraceLevel(0);
}
BENCHMARK(BM_LogLineEnabledShort);

}  // namespace
