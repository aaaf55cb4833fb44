// Cost of the script bridge: one event fired on the form manager to 1 and to
// 10 Lua subscribers (subscribed from Lua through SubscriberScriptEvent),
// against the same work done by hand from C++ in the same run: fetch each
// function from the registry, push the same argument as the same tolua user
// value ("const EventArgs"), lua_pcall. The goal is a ratio per subscriber
// call of 1.3 or less, and no heap allocation of the library per fire.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "EventArgs.h"
#include "EventSet.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "ProcessState.h"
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
    explicit BridgeRig(int subscribers) {
        if (standin::StandInHost::current()) {
            error_ = "another stand-in host is alive";
            return;
        }
        std::error_code ec;
        root_ = (std::filesystem::temp_directory_path(ec) / "ctrl_bridge_bench").string();
        std::filesystem::remove_all(root_, ec);
        std::filesystem::copy(CTRL_CLIENT_DIR, root_, std::filesystem::copy_options::recursive, ec);
        std::filesystem::create_directories(std::filesystem::path(root_) / "Scp", ec);
        for (const char* table : {"AssistData.csv", "AssistData2.csv"})
            std::ofstream(std::filesystem::path(root_) / "Scp" / table) << "id\n";
        standin::setTraceLevel(8);
        host_ = std::make_unique<standin::StandInHost>(root_);
        if (!CreateFormManager() || !gFormManager) {
            error_ = "CreateFormManager failed";
            return;
        }
        L_ = host_->luaState();
        std::string script = "hits = 0\n";
        for (int i = 0; i < subscribers; ++i) {
            const std::string name = "BridgeBench_" + std::to_string(i);
            script += "function " + name + "(e) hits = hits + 1 end\n";
            script += "SubscriberScriptEvent('" + std::string(kEvent) + "', '" + name + "')\n";
        }
        if (luaL_dostring(L_, script.c_str()) != 0) {
            error_ = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "script failed";
            lua_settop(L_, 0);
            return;
        }
        // The hand-made path holds references of its own to the same functions.
        for (int i = 0; i < subscribers; ++i) {
            lua_getglobal(L_, ("BridgeBench_" + std::to_string(i)).c_str());
            refs_.push_back(luaL_ref(L_, LUA_REGISTRYINDEX));
        }
        // Bind every subscriber before measuring.
        fire();
    }

    ~BridgeRig() {
        if (L_)
            for (int ref : refs_) luaL_unref(L_, LUA_REGISTRYINDEX, ref);
        if (host_) resetProcessState();
        host_.reset();
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }

    const std::string& error() const { return error_; }

    void fire() { gFormManager->fireEvent(kEvent, args_); }

    // What the bridge does per subscriber, by hand.
    void manual() {
        for (int ref : refs_) {
            lua_rawgeti(L_, LUA_REGISTRYINDEX, ref);
            tolua_pushusertype(L_, static_cast<EventArgs*>(&args_), "const EventArgs");
            if (lua_pcall(L_, 1, 0, 0) != 0) lua_pop(L_, 1);
        }
    }

    std::size_t subscribers() const { return refs_.size(); }

private:
    std::string root_;
    std::unique_ptr<standin::StandInHost> host_;
    lua_State* L_ = nullptr;
    std::vector<int> refs_;
    InfoEventArgs args_;
    std::string error_;
};

void perFire(benchmark::State& state, const char* name, uint64_t total) {
    state.counters[name] = benchmark::Counter(static_cast<double>(total) / static_cast<double>(state.iterations()));
}

void BM_BridgeFireLuaSubscribers(benchmark::State& state) {
    BridgeRig rig(static_cast<int>(state.range(0)));
    if (!rig.error().empty()) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    const uint64_t before = standin::allocCounters().allocations;
    for (auto _ : state) rig.fire();
    perFire(state, "heap_allocs_per_fire", standin::allocCounters().allocations - before);
    state.counters["subscriber_calls"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BridgeFireLuaSubscribers)->Arg(1)->Arg(10);

void BM_ManualLuaCalls(benchmark::State& state) {
    BridgeRig rig(static_cast<int>(state.range(0)));
    if (!rig.error().empty()) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    for (auto _ : state) rig.manual();
    state.counters["subscriber_calls"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ManualLuaCalls)->Arg(1)->Arg(10);

// Both paths interleaved in batches within one case, so that the ratio is
// taken under the same conditions: ratio_per_call = bridge time / hand time.
void BM_BridgeVersusManual(benchmark::State& state) {
    BridgeRig rig(static_cast<int>(state.range(0)));
    if (!rig.error().empty()) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    using Clock = std::chrono::steady_clock;
    constexpr int kBatch = 64;
    Clock::duration bridge{}, manual{};
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = standin::allocCounters().allocations;
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) rig.fire();
        const auto t1 = Clock::now();
        allocations += standin::allocCounters().allocations - before;
        for (int i = 0; i < kBatch; ++i) rig.manual();
        const auto t2 = Clock::now();
        bridge += t1 - t0;
        manual += t2 - t1;
    }
    const double calls = static_cast<double>(state.iterations()) * kBatch * static_cast<double>(rig.subscribers());
    const double bridgeNs = std::chrono::duration<double, std::nano>(bridge).count();
    const double manualNs = std::chrono::duration<double, std::nano>(manual).count();
    state.counters["bridge_ns_per_call"] = bridgeNs / calls;
    state.counters["manual_ns_per_call"] = manualNs / calls;
    state.counters["ratio_per_call"] = manualNs > 0 ? bridgeNs / manualNs : 0.0;
    state.counters["heap_allocs_per_fire"] =
        static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kBatch);
}
BENCHMARK(BM_BridgeVersusManual)->Arg(1)->Arg(10);

}  // namespace
