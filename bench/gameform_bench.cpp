// Cost of one frame of the game form (IFormManager update + render) with 200
// entities in view and the hero walking, with the minimap open and closed:
// time per frame as a share of a 16.7 ms frame, and the heap allocations per
// frame of the library, of Lua and of the standard library (global operator
// new: the library's standard containers and strings), counted apart through
// the same counters as every other benchmark (AllocationCounters.h; the goal
// is 0 of each in steady state). The frame runs the stand-in host's render and
// GUI calls too, so the standard count holds the stand-in's own allocations
// beside the library's; the login frame's count shows the stand-in's share
// for a screen that asks little of it.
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
#include <iterator>
#include <memory>
#include <string>

#include "AllocationCounters.h"
#include "CommandClose.h"
#include "CommandFactory.h"
#include "CommandMgr.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "ProcessState.h"
#include "ScriptApi.h"
#include "host/app/ClientFolder.h"
#include "host/app/Road.h"
#include "host/morvek/StandIn.h"
#include "host/sim/StandInHost.h"
#include "host/sim/StandInWorld.h"

#ifndef CTRL_CLIENT_DIR
#error "CTRL_CLIENT_DIR names the bundled client folder"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kMap = 1;
constexpr int32_t kSide = 160;
constexpr MapTile kStart{20, 80};
constexpr uint32_t kFrameMs = 16;

class GameRig {
public:
    GameRig() {
        if (!folder_.open(CTRL_CLIENT_DIR, false, error_)) return;
        // Each case starts from the same GUI and render state.
        standin::setTraceLevel(8);
        standin::setProfilerRecording(false);
        standin::setTickMs(0);
        standin::gui::clearWindows();
        standin::gui::resetGeometry();
        standin::render::reset();
        host_ = std::make_unique<standin::StandInHost>(folder_.path());
        road::prepareScreens(*host_);
        manager_ = CreateFormManager();
        if (!manager_) {
            error_ = "CreateFormManager failed";
            return;
        }
    }

    ~GameRig() {
        if (gFormManager) manager_->release();
        resetProcessState();
        host_.reset();
    }

    const std::string& error() const { return error_; }
    IFormManager* manager() { return manager_; }
    standin::StandInHost& host() { return *host_; }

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
    headless::ClientFolder folder_;  // a fresh copy of the bundled folder, its own per run
    std::string error_;
    std::unique_ptr<standin::StandInHost> host_;
    IFormManager* manager_ = nullptr;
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
    const bench::Allocations loginBefore = bench::allocationsNow();
    const double loginNs = rig.frameNs(2000);
    const bench::Allocations loginAfter = bench::allocationsNow();
    const double loginFrames = 5.0 * 2000;  // frameNs's five batches

    rig.enterWorld(state.range(0) != 0);
    for (int i = 0; i < 300; ++i) {  // steady state: icons made, the walk under way
        rig.walkOn();
        rig.host().advance(kFrameMs);
        rig.frame();
    }

    bench::Allocations allocations;
    uint64_t walkStarts = 0;
    double totalNs = 0;
    for (auto _ : state) {
        // The host's own part of the frame (clock, timers, the world's motion)
        // and a new walk when the last one arrived are not the form's frame.
        if (!CommandMgr::getInstancePtr()->front()) {
            rig.walkOn();
            ++walkStarts;
        }
        rig.host().advance(kFrameMs);
        const bench::Allocations before = bench::allocationsNow();
        const auto start = Clock::now();
        rig.frame();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        const bench::Allocations after = bench::allocationsNow();
        allocations.library += after.library - before.library;
        allocations.lua += after.lua - before.lua;
        allocations.standard += after.standard - before.standard;
        totalNs += ns;
        state.SetIterationTime(ns * 1e-9);
    }
    const double frames = static_cast<double>(state.iterations());
    const double meanNs = totalNs / frames;
    state.counters["share_of_16.7ms"] = meanNs / 16.7e6;
    state.counters["login_frame_us"] = loginNs / 1e3;
    state.counters["ratio_to_login_frame"] = meanNs / loginNs;
    state.counters["lib_allocs_per_frame"] = static_cast<double>(allocations.library) / frames;
    state.counters["lua_allocs_per_frame"] = static_cast<double>(allocations.lua) / frames;
    state.counters["std_allocs_per_frame"] = static_cast<double>(allocations.standard) / frames;
    state.counters["login_lib_allocs_per_frame"] =
        static_cast<double>(loginAfter.library - loginBefore.library) / loginFrames;
    state.counters["login_lua_allocs_per_frame"] = static_cast<double>(loginAfter.lua - loginBefore.lua) / loginFrames;
    state.counters["login_std_allocs_per_frame"] =
        static_cast<double>(loginAfter.standard - loginBefore.standard) / loginFrames;
    state.counters["walk_starts"] = static_cast<double>(walkStarts);
}
// Argument: the minimap open (1: its icons follow the 200 entities) or closed (0).
BENCHMARK(BM_GameFormFrame)->Arg(1)->Arg(0)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
