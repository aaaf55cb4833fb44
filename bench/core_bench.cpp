// Costs of the controller core's hot paths: firing an event to C++
// subscribers (by a short and by a long literal name), ending subscriptions,
// and writing log lines. Allocations are reported per operation by allocator
// (library, Lua, standard library); the goal for a fire and a log line is 0.
//
// Baselines, each a case of its own in the same binary (run them together,
// e.g. --benchmark_filter='Fire|Disconnect|LogLine'), doing the same work:
// - Fires (*_MapBaseline): dispatch by name through a
//   std::unordered_map<std::string, std::vector<std::function<bool(const
//   EventArgs&)>>>. It is what a C++ programmer writes for named events
//   without an event system, from the standard library alone: one hashed
//   look-up of the name, then the subscribers in order. A literal name is
//   looked up as the map's key type, so a long one is built as a
//   std::string per fire, as such code does.
// - Disconnects (BM_DisconnectNewestFirst_ListBaseline): subscriptions kept
//   in a std::list of std::function, each ended through the iterator its
//   subscription returned. That is the standard container a programmer picks
//   when subscriptions end by handle in any order: an erase there costs the
//   same however many are left, which is the library's goal too.
// - An enabled log line (BM_LogLineEnabledShort_SnprintfBaseline): the same
//   text formatted with std::snprintf into a stack buffer and handed to the
//   same host trace call, the printf-style line a programmer writes without
//   the library's streaming macro.
// - A disabled log line has no baseline: its whole cost is one test of the
//   host's trace mask, and any way of writing a line that is not written does
//   that same test, so only its absolute time and its allocations (0) say
//   anything.
#define CTRL_SOURCE "..\\Src\\CoreBench"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include "AllocationCounters.h"
#include "EventArgs.h"
#include "EventSet.h"
#include "Log.h"
#include "host/morvek/StandIn.h"
#include "host/sim/StandInHost.h"
#include "morvek/Trace.h"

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

// The named events a programmer builds from the standard library (see the
// header), with the same subscribers and the same fire by a std::string.
using NamedEvents = std::unordered_map<std::string, std::vector<std::function<bool(const EventArgs&)>>>;

void fireByName(const NamedEvents& events, const std::string& name, EventArgs& args) {
    const auto found = events.find(name);
    if (found == events.end()) return;
    for (const auto& subscriber : found->second)
        if (subscriber(args)) args.handled = true;
}

void BM_FireEventCxxSubscribers_MapBaseline(benchmark::State& state) {
    BenchHost host;
    uint64_t calls = 0;
    {
        NamedEvents events;
        const int64_t subscribers = state.range(0);
        for (int64_t i = 0; i < subscribers; ++i) events["OnBenchEvent"].emplace_back(Counter{&calls});
        const std::string name = "OnBenchEvent";
        EventArgs args;
        const bench::Allocations before = bench::allocationsNow();
        for (auto _ : state) {
            fireByName(events, name, args);
            benchmark::DoNotOptimize(args.handled);
        }
        bench::reportAllocations(state, before);
    }
    state.counters["subscriber_calls_per_op"] =
        benchmark::Counter(static_cast<double>(calls) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FireEventCxxSubscribers_MapBaseline)->Arg(1)->Arg(10)->Arg(100);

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

void BM_FireByLiteralName_MapBaseline(benchmark::State& state) {
    BenchHost host;
    uint64_t calls = 0;
    NamedEvents events;
    events["OnMapNameUpdate"].emplace_back(Counter{&calls});
    events["OnUpdateMinimapObject"].emplace_back(Counter{&calls});
    const bool longName = state.range(0) != 0;
    state.SetLabel(longName ? "OnUpdateMinimapObject (21 characters)" : "OnMapNameUpdate (15 characters)");
    EventArgs args;
    const bench::Allocations before = bench::allocationsNow();
    for (auto _ : state) {
        if (longName)
            fireByName(events, "OnUpdateMinimapObject", args);
        else
            fireByName(events, "OnMapNameUpdate", args);
        benchmark::DoNotOptimize(args.handled);
    }
    bench::reportAllocations(state, before);
    if (calls != static_cast<uint64_t>(state.iterations())) state.SkipWithError("the subscriber did not run");
}
BENCHMARK(BM_FireByLiteralName_MapBaseline)->Arg(0)->Arg(1);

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

// The same subscriptions in a std::list, ended through their iterators (see
// the header); only the ends are timed.
void BM_DisconnectNewestFirst_ListBaseline(benchmark::State& state) {
    BenchHost host;
    using Subscribers = std::list<std::function<bool(const EventArgs&)>>;
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    uint64_t calls = 0;
    double disconnects = 0;
    std::chrono::steady_clock::duration spent{};
    const bench::Allocations before = bench::allocationsNow();
    for (auto _ : state) {
        state.PauseTiming();
        Subscribers subscribers;
        std::vector<Subscribers::iterator> handles;
        handles.reserve(n);
        for (std::size_t i = 0; i < n; ++i) handles.push_back(subscribers.insert(subscribers.end(), Counter{&calls}));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t i = n; i-- > 0;) subscribers.erase(handles[i]);
        spent += std::chrono::steady_clock::now() - t0;
        state.PauseTiming();
        disconnects += static_cast<double>(n);
        handles.clear();
        state.ResumeTiming();
    }
    bench::reportAllocations(state, before, disconnects);
    state.counters["ns_per_disconnect"] =
        disconnects > 0 ? std::chrono::duration<double, std::nano>(spent).count() / disconnects : 0.0;
}
BENCHMARK(BM_DisconnectNewestFirst_ListBaseline)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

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

void BM_LogLineEnabledShort_SnprintfBaseline(benchmark::State& state) {
    BenchHost host;
    standin::setTraceLevel(kLogError);
    const std::string account = "player_0001";
    uint32_t value = 0;
    const bench::Allocations before = bench::allocationsNow();
    for (auto _ : state) {
        if (logEnabled(kLogError)) {
            char line[512];
            std::snprintf(line, sizeof(line), "%sLoadScheme: '%s' failed for %s at row %u code %d id %u\n",
                          logPrefix(kLogError), "Scp\\AssistData.csv", account.c_str(), value, -17, 4294967295u);
            ::qen::trace(line, kLogError, CTRL_SOURCE, __LINE__);
        }
        ++value;
        if ((value & 0xFFF) == 0) standin::clearTrace();  // keep the recorder small
    }
    bench::reportAllocations(state, before);
    standin::clearTrace();
    standin::setTraceLevel(0);
}
BENCHMARK(BM_LogLineEnabledShort_SnprintfBaseline);

}  // namespace
