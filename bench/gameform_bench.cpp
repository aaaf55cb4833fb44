// Cost of one frame of the game form (IFormManager update + render) with 200
// entities in view and the hero walking, with the minimap open and closed:
// time per frame as a share of a 16.7 ms frame, and the library's and Lua's
// heap allocations per frame, counted apart (the goal is 0 in steady state).
//
// Baseline: the login form's frame, measured in the same process on the same
// host right before, through the same IFormManager calls. The login screen is
// the one other screen that a player keeps open for long, and its frame (its
// 3D scene of models) is what the host already pays every frame before the
// game; so "game frame / login frame" says what entering the world costs in
// frame time on this machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "CommandClose.h"
#include "CommandFactory.h"
#include "CommandMgr.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "ProcessState.h"
#include "ScriptApi.h"
#include "host/app/Road.h"
#include "host/morvek/StandIn.h"
#include "host/sim/StandInHost.h"
#include "host/sim/StandInWorld.h"
#include "morvek/Lua.h"

#ifndef CTRL_CLIENT_DIR
#error "CTRL_CLIENT_DIR names the bundled client folder"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Lua's allocations, counted by wrapping the state's allocator for the run.
struct LuaCount {
    lua_Alloc inner = nullptr;
    void* innerData = nullptr;
    uint64_t allocations = 0;
};

void* countingAlloc(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto* count = static_cast<LuaCount*>(ud);
    if (nsize > osize) ++count->allocations;  // a new block or a grown one
    return count->inner(count->innerData, ptr, osize, nsize);
}

constexpr uint32_t kMap = 1;
constexpr int32_t kSide = 160;
constexpr MapTile kStart{20, 80};
constexpr uint32_t kFrameMs = 16;

class GameRig {
public:
    GameRig() {
        std::error_code ec;
        root_ = (std::filesystem::temp_directory_path(ec) / "ctrl_gameform_bench").string();
        std::filesystem::remove_all(root_, ec);
        std::filesystem::copy(CTRL_CLIENT_DIR, root_, std::filesystem::copy_options::recursive, ec);
        // Each case starts from the same GUI and render state.
        standin::setTraceLevel(8);
        standin::setTickMs(0);
        standin::gui::clearWindows();
        standin::gui::resetGeometry();
        standin::render::reset();
        host_ = std::make_unique<standin::StandInHost>(root_);
        road::prepareScreens(*host_);
        manager_ = CreateFormManager();
        if (!manager_) {
            error_ = "CreateFormManager failed";
            return;
        }
        lua_State* L = host_->luaState();
        count_.inner = lua_getallocf(L, &count_.innerData);
        lua_setallocf(L, countingAlloc, &count_);
    }

    ~GameRig() {
        if (lua_State* L = host_ ? host_->luaState() : nullptr) lua_setallocf(L, count_.inner, count_.innerData);
        if (gFormManager) manager_->release();
        resetProcessState();
        host_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    const std::string& error() const { return error_; }
    IFormManager* manager() { return manager_; }
    standin::StandInHost& host() { return *host_; }
    uint64_t luaAllocations() const { return count_.allocations; }

    // The median of five means of n frames of the current form (update +
    // render), in ns: one batch disturbed by the machine does not move it.
    double frameNs(int n) {
        double means[5];
        for (double& mean : means) {
            const auto start = Clock::now();
            for (int i = 0; i < n; ++i) frame();
            mean = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / n;
        }
        std::sort(std::begin(means), std::end(means));
        return means[2];
    }

    void frame() {
        manager_->update();
        manager_->render(host_->getRenderSystem());
    }

    // The world: a plain of kSide tiles, 200 monsters and NPCs on the screen
    // around the hero's start, the game form current, the hero made and the
    // minimap open.
    void enterWorld(bool minimapOpen) {
        standin::StandInWorld& world = host_->world();
        world.addMap(kMap, kSide, kSide).setStart(kStart.x, kStart.y);
        world.enterMap(kMap);
        int placed = 0;
        // The 1024 x 768 window shows 16 x 12 tiles around the hero.
        for (int32_t dy = -5; dy <= 5 && placed < 200; ++dy) {
            for (int32_t dx = -8; dx <= 8 && placed < 200; ++dx) {
                if (dx == 0 && dy == 0) continue;
                const MapTile tile{kStart.x + dx, kStart.y + dy};
                if (placed % 4 == 0)
                    world.addNpc(1001, tile);
                else
                    world.addMonster(2001, 5, tile);
                ++placed;
            }
        }
        for (int32_t dx = -8; dx <= 8 && placed < 200; ++dx, ++placed)
            world.addMonster(2001, 5, {kStart.x + dx, kStart.y + 6});
        gFormManager->switchToGameForm();
        host_->advance(kFrameMs);  // the hero is made
        SetMinimapOpenState(minimapOpen);
    }

    // A walk of the library's command queue to and fro through the crowd.
    void walkOn() {
        CommandMgr* commands = CommandMgr::getInstancePtr();
        if (!commands || commands->front()) return;
        // Six tiles either way of the start, so the crowd stays on the screen.
        toEast_ = !toEast_;
        commands->addCommand(
            CommandFactory::getInstance().createClose(kStart.x + (toEast_ ? 6 : -6), kStart.y + 1, -1, 4096));
    }

private:
    std::string root_;
    std::string error_;
    std::unique_ptr<standin::StandInHost> host_;
    IFormManager* manager_ = nullptr;
    LuaCount count_;
    bool toEast_ = false;
};

void BM_GameFormFrame(benchmark::State& state) {
    if (standin::StandInHost::current()) {
        state.SkipWithError("another stand-in host is alive");
        return;
    }
    GameRig rig;
    if (!rig.error().empty()) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    // The baseline first: the login form's frame on the same host.
    rig.manager()->switchToLoginForm();
    for (int i = 0; i < 1000; ++i) rig.frame();  // its models load and settle
    const double loginNs = rig.frameNs(2000);

    rig.enterWorld(state.range(0) != 0);
    for (int i = 0; i < 300; ++i) {  // steady state: icons made, the walk under way
        rig.walkOn();
        rig.host().advance(kFrameMs);
        rig.frame();
    }

    uint64_t libraryAllocations = 0, luaAllocations = 0, walkStarts = 0;
    double totalNs = 0;
    for (auto _ : state) {
        // The host's own part of the frame (clock, timers, the world's motion)
        // and a new walk when the last one arrived are not the form's frame.
        if (!CommandMgr::getInstancePtr()->front()) {
            rig.walkOn();
            ++walkStarts;
        }
        rig.host().advance(kFrameMs);
        const uint64_t libBefore = standin::allocCounters().allocations;
        const uint64_t luaBefore = rig.luaAllocations();
        const auto start = Clock::now();
        rig.frame();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        libraryAllocations += standin::allocCounters().allocations - libBefore;
        luaAllocations += rig.luaAllocations() - luaBefore;
        totalNs += ns;
        state.SetIterationTime(ns * 1e-9);
    }
    const double frames = static_cast<double>(state.iterations());
    const double meanNs = totalNs / frames;
    state.counters["share_of_16.7ms"] = meanNs / 16.7e6;
    state.counters["login_frame_us"] = loginNs / 1e3;
    state.counters["ratio_to_login_frame"] = meanNs / loginNs;
    state.counters["lib_allocs_per_frame"] = static_cast<double>(libraryAllocations) / frames;
    state.counters["lua_allocs_per_frame"] = static_cast<double>(luaAllocations) / frames;
    state.counters["walk_starts"] = static_cast<double>(walkStarts);
}
// Argument: the minimap open (1: its icons follow the 200 entities) or closed (0).
BENCHMARK(BM_GameFormFrame)->Arg(1)->Arg(0)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
