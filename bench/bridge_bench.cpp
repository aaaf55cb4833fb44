// Cost of the script bridge: one event fired on the form manager to 1 and to
// 10 Lua subscribers (subscribed from Lua through SubscriberScriptEvent),
// against the bare call of the same functions with the same object, in the
// same run: lua_getglobal, tolua_pushusertype of the object as
// "const EventArgs", lua_pcall.
//
// Why that baseline: it is what a host programmer writes to hand an object to
// a script function without an event system, and it lets tolua do what tolua
// does for a repeated push of one object, reuse the user value it cached for
// the address. A baseline that built a fresh user value per call would hide
// exactly the cost a bridge can add; one that skipped the name lookup would
// measure less work than the script sees. The goal is a bridge time per
// subscriber call of at most 1.3 times the bare call, with no allocation of
// the library and none of Lua per fire.
//
// The subscribers either only count (plain) or first cast the object to its
// class, as the GUI's scripts do before they read a field (cast).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounters.h"
#include "EventArgs.h"
#include "EventSet.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "ProcessState.h"
#include "host/app/ClientFolder.h"
#include "host/morvek/StandIn.h"
#include "host/sim/StandInHost.h"
#include "morvek/Lua.h"

#ifndef CTRL_CLIENT_DIR
#error "CTRL_CLIENT_DIR names the bundled client folder"
#endif

namespace {

const char* const kEvent = "OnBridgeBench";

// A host over a private copy of the client folder and a form manager, with n
// Lua subscribers of kEvent. Tears everything down at the end of the case.
class BridgeRig {
public:
    BridgeRig(int subscribers, bool cast) {
        if (standin::StandInHost::current()) {
            error_ = "another stand-in host is alive";
            return;
        }
        if (!folder_.open(CTRL_CLIENT_DIR, false, error_)) return;
        const std::filesystem::path root(folder_.path());
        std::error_code ec;
        std::filesystem::create_directories(root / "Scp", ec);
        for (const char* table : {"AssistData.csv", "AssistData2.csv"}) std::ofstream(root / "Scp" / table) << "id\n";
        standin::setTraceLevel(8);
        standin::setProfilerRecording(false);
        host_ = std::make_unique<standin::StandInHost>(folder_.path());
        if (!CreateFormManager() || !gFormManager) {
            error_ = "CreateFormManager failed";
            return;
        }
        L_ = host_->luaState();
        std::string script = "hits = 0\n";
        const std::string body = cast ? "local o = tolua.cast(e, 'InfoEventArgs') hits = hits + 1"  //
                                      : "hits = hits + 1";
        for (int i = 0; i < subscribers; ++i) {
            const std::string name = "BridgeBench_" + std::to_string(i);
            names_.push_back(name);
            script += "function " + name + "(e) " + body + " end\n";
            script += "SubscriberScriptEvent('" + std::string(kEvent) + "', '" + name + "')\n";
        }
        if (luaL_dostring(L_, script.c_str()) != 0) {
            error_ = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "script failed";
            lua_settop(L_, 0);
            return;
        }
        // Bind every subscriber and let both paths make their user values
        // before measuring.
        fire();
        bare();
        lua_gc(L_, LUA_GCCOLLECT, 0);
        const long expected = 2L * subscribers;
        lua_getglobal(L_, "hits");
        if (static_cast<long>(lua_tonumber(L_, -1)) != expected) error_ = "a subscriber did not run";
        lua_pop(L_, 1);
    }

    ~BridgeRig() {
        if (host_) resetProcessState();
        host_.reset();
    }

    const std::string& error() const { return error_; }

    void fire() { gFormManager->fireEvent(kEvent, args_); }

    // The same calls by hand.
    void bare() {
        for (const std::string& name : names_) {
            lua_getglobal(L_, name.c_str());
            tolua_pushusertype(L_, static_cast<EventArgs*>(&args_), "const EventArgs");
            if (lua_pcall(L_, 1, 0, 0) != 0) lua_pop(L_, 1);
        }
    }

    std::size_t subscribers() const { return names_.size(); }

private:
    headless::ClientFolder folder_;  // a fresh copy of the bundled folder, its own per run
    std::unique_ptr<standin::StandInHost> host_;
    lua_State* L_ = nullptr;
    std::vector<std::string> names_;
    InfoEventArgs args_;
    std::string error_;
};

void label(benchmark::State& state) {
    state.SetLabel(std::to_string(state.range(0)) + (state.range(0) == 1 ? " subscriber, " : " subscribers, ") +
                   (state.range(1) ? "cast" : "plain"));
}

void calls(benchmark::State& state) {
    state.counters["subscriber_calls"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BridgeFire(benchmark::State& state) {
    BridgeRig rig(static_cast<int>(state.range(0)), state.range(1) != 0);
    if (!rig.error().empty()) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    label(state);
    const bench::Allocations before = bench::allocationsNow();
    for (auto _ : state) rig.fire();
    bench::reportAllocations(state, before);
    calls(state);
}
BENCHMARK(BM_BridgeFire)->Args({1, 0})->Args({10, 0})->Args({1, 1});

void BM_BareCall(benchmark::State& state) {
    BridgeRig rig(static_cast<int>(state.range(0)), state.range(1) != 0);
    if (!rig.error().empty()) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    label(state);
    const bench::Allocations before = bench::allocationsNow();
    for (auto _ : state) rig.bare();
    bench::reportAllocations(state, before);
    calls(state);
}
BENCHMARK(BM_BareCall)->Args({1, 0})->Args({10, 0})->Args({1, 1});

// Both paths interleaved in batches within one case, so that the ratio is
// taken under the same conditions: ratio_per_call = bridge time / bare time.
void BM_BridgeVersusBareCall(benchmark::State& state) {
    BridgeRig rig(static_cast<int>(state.range(0)), state.range(1) != 0);
    if (!rig.error().empty()) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    label(state);
    using Clock = std::chrono::steady_clock;
    constexpr int kBatch = 64;
    Clock::duration bridge{}, bare{};
    bench::Allocations bridgeAllocations, bareAllocations;
    for (auto _ : state) {
        const bench::Allocations a0 = bench::allocationsNow();
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) rig.fire();
        const auto t1 = Clock::now();
        const bench::Allocations a1 = bench::allocationsNow();
        for (int i = 0; i < kBatch; ++i) rig.bare();
        const auto t2 = Clock::now();
        const bench::Allocations a2 = bench::allocationsNow();
        bridge += t1 - t0;
        bare += t2 - t1;
        bridgeAllocations.library += a1.library - a0.library;
        bridgeAllocations.lua += a1.lua - a0.lua;
        bridgeAllocations.standard += a1.standard - a0.standard;
        bareAllocations.library += a2.library - a1.library;
        bareAllocations.lua += a2.lua - a1.lua;
        bareAllocations.standard += a2.standard - a1.standard;
    }
    const double fires = static_cast<double>(state.iterations()) * kBatch;
    const double callsMade = fires * static_cast<double>(rig.subscribers());
    const double bridgeNs = std::chrono::duration<double, std::nano>(bridge).count();
    const double bareNs = std::chrono::duration<double, std::nano>(bare).count();
    state.counters["bridge_ns_per_call"] = bridgeNs / callsMade;
    state.counters["bare_ns_per_call"] = bareNs / callsMade;
    state.counters["ratio_per_call"] = bareNs > 0 ? bridgeNs / bareNs : 0.0;
    state.counters["bridge_lib_allocs_per_fire"] = static_cast<double>(bridgeAllocations.library) / fires;
    state.counters["bridge_lua_allocs_per_fire"] = static_cast<double>(bridgeAllocations.lua) / fires;
    state.counters["bridge_std_allocs_per_fire"] = static_cast<double>(bridgeAllocations.standard) / fires;
    state.counters["bare_lib_allocs_per_round"] = static_cast<double>(bareAllocations.library) / fires;
    state.counters["bare_lua_allocs_per_round"] = static_cast<double>(bareAllocations.lua) / fires;
    state.counters["bare_std_allocs_per_round"] = static_cast<double>(bareAllocations.standard) / fires;
}
BENCHMARK(BM_BridgeVersusBareCall)->Args({1, 0})->Args({10, 0})->Args({1, 1});

}  // namespace
