// Costs of the controller core's hot paths: firing an event to C++
// subscribers (by a short and by a long literal name), ending subscriptions,
// and writing log lines. Allocations are reported per operation by allocator
// (library, Lua, standard library); the goal for a fire and a log line is 0.
#define CTRL_SOURCE "..\\Src\\CoreBench"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "AllocationCounters.h"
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
        const bench::Allocations before = bench::allocationsNow();
        for (auto _ : state) {
            set.fireEvent(name, args);
            benchmark::DoNotOptimize(args.handled);
        }
        bench::reportAllocations(state, before);
    }
    state.counters["subscriber_calls_per_op"] =
        benchmark::Counter(static_cast<double>(calls) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FireEventCxxSubscribers)->Arg(1)->Arg(10)->Arg(100);

// A fire by a literal name, as the managers write it: a short name, and one
// longer than the standard library's short-string limit (the minimap's). The
// goal is no allocation of any allocator, whatever the length.
void BM_FireByLiteralName(benchmark::State& state) {
    BenchHost host;
    uint64_t calls = 0;
    EventSet set;
    set.subscribeEvent("OnMapNameUpdate", SubscriberSlot::fromFunctor(Counter{&calls}));
    set.subscribeEvent("OnUpdateMinimapObject", SubscriberSlot::fromFunctor(Counter{&calls}));
    const bool longName = state.range(0) != 0;
    state.SetLabel(longName ? "OnUpdateMinimapObject (21 characters)" : "OnMapNameUpdate (15 characters)");
    EventArgs args;
    const bench::Allocations before = bench::allocationsNow();
    for (auto _ : state) {
        if (longName)
            set.fireEvent("OnUpdateMinimapObject", args);
        else
            set.fireEvent("OnMapNameUpdate", args);
        benchmark::DoNotOptimize(args.handled);
    }
    bench::reportAllocations(state, before);
    if (calls != static_cast<uint64_t>(state.iterations())) state.SkipWithError("the subscriber did not run");
}
BENCHMARK(BM_FireByLiteralName)->Arg(0)->Arg(1);

// N subscriptions of one event (ungrouped, as nearly all are), then all ended
// newest first through their handles; only the disconnects are timed. The
// cost per disconnect stays flat when a disconnect does not search the event.
void BM_DisconnectNewestFirst(benchmark::State& state) {
    BenchHost host;
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    uint64_t calls = 0;
    double disconnects = 0;
    std::chrono::steady_clock::duration spent{};
    const bench::Allocations before = bench::allocationsNow();
    for (auto _ : state) {
        state.PauseTiming();
        EventSet set;
        std::vector<Connection> handles;
        handles.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            handles.push_back(set.subscribeEvent("OnBenchEvent", SubscriberSlot::fromFunctor(Counter{&calls})));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t i = n; i-- > 0;) handles[i]->disconnect();
        spent += std::chrono::steady_clock::now() - t0;
        state.PauseTiming();
        disconnects += static_cast<double>(n);
        handles.clear();
        set.removeAllEvents();
        state.ResumeTiming();
    }
    // Allocations here are those of the connect phase too: shown, not a goal.
    bench::reportAllocations(state, before, disconnects);
    state.counters["ns_per_disconnect"] =
        disconnects > 0 ? std::chrono::duration<double, std::nano>(spent).count() / disconnects : 0.0;
}
BENCHMARK(BM_DisconnectNewestFirst)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_LogLineDisabledLevel(benchmark::State& state) {
    BenchHost host;
    standin::setTraceLevel(kLogError);
    uint32_t value = 0;
    const bench::Allocations before = bench::allocationsNow();
    for (auto _ : state) {
        CTRL_LOG(kLogDebug, "notice list size " << value << " of " << 42u);
        ++value;
        benchmark::ClobberMemory();
    }
    bench::reportAllocations(state, before);
}
BENCHMARK(BM_LogLineDisabledLevel);

void BM_LogLineEnabledShort(benchmark::State& state) {
    BenchHost host;
    standin::setTraceLevel(kLogError);
    const std::string account = "player_0001";
    uint32_t value = 0;
    // The trace recorder keeps each line as a standard string: those
    // allocations are the stand-in's, not the line's.
    const bench::Allocations before = bench::allocationsNow();
    for (auto _ : state) {
        // About 90 characters: well inside the inline area.
        CTRL_LOG(kLogError, "LoadScheme: '"
                                << "Scp\\AssistData.csv"
                                << "' failed for " << account << " at row " << value << " code " << -17 << " id "
                                << 4294967295u);
        ++value;
        if ((value & 0xFFF) == 0) standin::clearTrace();  // keep the recorder small
    }
    bench::reportAllocations(state, before);
    standin::clearTrace();
    standin::setTraceLevel(0);
}
BENCHMARK(BM_LogLineEnabledShort);

}  // namespace
