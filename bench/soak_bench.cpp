// The soak: the main job's road looped for an hour of play on the host's
// manual clock (road::Soak: log in, create the actor, play the world script
// twice for 30 s of the clock each, delete the actor, back to the login form,
// again). After every round it prints the library's live bytes and blocks
// (the base library's allocator, which module allocation uses), the Lua
// state's live bytes after a full collection (its own counting allocator)
// and the registrations the host holds, and reports their growth over the
// hour as counters.
//
// Baseline: what the warm-up round left, in the same run and process. The
// first round makes what the library makes on first use and keeps until it
// is unloaded (the gateway client, the command factory, the event names the
// scripts subscribed to); a player who stays logged in for an hour comes back
// to the login form many times, and each time should find the program as
// the first time left it. So growth is measured against the end of that
// round, at the same point of every later round (the login request just
// sent), rather than against the empty process, whose difference is the
// warm-up itself.
//
// The Lua state runs at the collector's own pace, as in a host: the room of
// its tables (not what they hold) may differ by some hundred bytes from round
// to round with the garbage each growth met; a leak shows as a rise that
// does not come back. tests/net/soak_test.cpp checks a few rounds exactly,
// with a collection every frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FormManager.h"
#include "IFormManager.h"
#include "LoginServer.h"
#include "ProcessState.h"
#include "host/app/ClientFolder.h"
#include "host/app/Road.h"
#include "host/app/Soak.h"
#include "host/morvek/StandIn.h"
#include "host/sim/StandInHost.h"

#ifndef CTRL_CLIENT_DIR
#error "CTRL_CLIENT_DIR names the bundled client folder"
#endif
#ifndef CTRL_SCRIPTS_DIR
#error "CTRL_SCRIPTS_DIR names the bundled scripts folder"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kHourMs = 3600u * 1000u;
constexpr uint32_t kStayMs = 30000;

void BM_SoakHourOfPlay(benchmark::State& state) {
    if (standin::StandInHost::current()) {
        state.SkipWithError("another stand-in host is alive");
        return;
    }
    loopback::LoginServer server;
    if (!server.running()) {
        state.SkipWithError(("no loopback server: " + server.lastError()).c_str());
        return;
    }
    server.setQueueIntervalMs(1);
    loopback::AccountOptions account;
    account.hashIterations = 1000;  // the least the server stores: the soak is not about hashing
    account.queueSteps = 2;
    const std::string password = "soak-" + std::to_string(std::random_device{}());
    if (!server.addAccount("demo", password, account)) {
        state.SkipWithError("cannot add the account");
        return;
    }
    // A fresh copy of the bundled folder, its own per run, with config.ini's
    // other lines kept as the bundle has them.
    headless::ClientFolder folder;
    std::string folderError;
    if (!folder.open(CTRL_CLIENT_DIR, false, folderError) || !folder.pointAt("127.0.0.1", server.port(), folderError)) {
        state.SkipWithError(("the client folder: " + folderError).c_str());
        return;
    }

    standin::setTraceLevel(8);
    standin::setProfilerRecording(false);
    standin::setTickMs(0);
    standin::gui::clearWindows();
    standin::gui::resetGeometry();
    standin::render::reset();
    auto host = std::make_unique<standin::StandInHost>(folder.path());
    host->useRealNetwork();
    road::prepareScreens(*host);
    // The transcript's last lines, for a round that goes wrong.
    std::vector<std::string> recent;
    road::Road road(*host, [&recent](const std::string& line) {
        if (recent.size() >= 40) recent.erase(recent.begin());
        recent.push_back(line);
    });
    road.setAccount("demo", password);

    IFormManager* manager = CreateFormManager();
    std::string error;
    if (!manager) error = "CreateFormManager failed";
    road.openHostFunctions();
    if (error.empty() && !road.runScripts(CTRL_SCRIPTS_DIR))
        error = "the scripts failed: " + (recent.empty() ? std::string() : recent.back());

    road::Soak::Options options;
    options.stayMs = kStayMs;
    // The clock moves a frame's time per frame; a little real time per
    // frame lets the server's thread answer within a phase's clock limit.
    options.limits.sleepUs = 50;
    options.limits.maxFrames = 1000000;
    road::Soak soak(*host, road, manager, options);
    if (error.empty() && !soak.prepare(error)) error = "the soak's script: " + error;

    for (auto _ : state) {
        if (!error.empty()) break;
        manager->switchToLoginForm();
        const auto started = Clock::now();
        if (!soak.round(error)) break;
        const road::Soak::Sample base = soak.sample();
        const uint32_t clockAtBase = base.clockMs;
        std::printf("%5s %8s %9s %8s %12s %12s %12s %14s  %s\n", "round", "clock s", "frames", "real s", "lib bytes",
                    "lib blocks", "Lua bytes", "registrations", "against the warm-up round");
        const auto row = [&](const road::Soak::Sample& s, double realS, const std::vector<std::string>& diff) {
            std::string what = diff.empty() ? "as left" : diff.front();
            if (diff.size() > 1) what += " (+" + std::to_string(diff.size() - 1) + " more)";
            std::printf("%5u %8.1f %9ld %8.2f %12lld %12lld %12lld %14zu  %s\n", s.round, s.clockMs / 1000.0, s.frames,
                        realS, static_cast<long long>(s.libraryBytes), static_cast<long long>(s.libraryBlocks),
                        static_cast<long long>(s.luaBytes), s.registrations.size(), what.c_str());
        };
        const auto secondsSince = [](Clock::time_point t) {
            return std::chrono::duration<double>(Clock::now() - t).count();
        };
        row(base, secondsSince(started), {});

        road::Soak::Sample last = base;
        int64_t luaHigh = base.luaBytes, luaLow = base.luaBytes;
        uint32_t roundsChanged = 0;
        const auto hourStarted = Clock::now();
        while (standin::tickMs() - clockAtBase < kHourMs) {
            if (!soak.round(error)) break;
            last = soak.sample();
            luaHigh = std::max(luaHigh, last.luaBytes);
            luaLow = std::min(luaLow, last.luaBytes);
            // Lua's room may move (see above); the rest must come back exactly.
            road::Soak::Sample exact = last;
            exact.luaBytes = base.luaBytes;
            const std::vector<std::string> diff = road::Soak::differences(base, exact);
            roundsChanged += !diff.empty();
            row(last, secondsSince(started), road::Soak::differences(base, last));
        }
        if (!error.empty()) break;
        const double hourRealS = secondsSince(hourStarted);
        const double rounds = last.round - base.round;
        state.counters["rounds"] = rounds;
        state.counters["clock_s"] = (last.clockMs - clockAtBase) / 1000.0;
        state.counters["real_s"] = hourRealS;
        state.counters["lib_bytes_growth"] = static_cast<double>(last.libraryBytes - base.libraryBytes);
        state.counters["lib_blocks_growth"] = static_cast<double>(last.libraryBlocks - base.libraryBlocks);
        state.counters["lua_bytes_growth"] = static_cast<double>(last.luaBytes - base.luaBytes);
        state.counters["lua_bytes_spread"] = static_cast<double>(luaHigh - luaLow);
        state.counters["rounds_not_as_left"] = roundsChanged;
        state.counters["lib_bytes_live"] = static_cast<double>(last.libraryBytes);
        state.counters["lua_bytes_live"] = static_cast<double>(last.luaBytes);
    }
    if (!error.empty()) {
        std::string text = error;
        for (const std::string& l : recent) text += "\n  " + l;
        std::fprintf(stderr, "%s\n", text.c_str());
        state.SkipWithError(error.c_str());
    }
    if (gFormManager) {
        manager->closeCurrentForm();
        manager->release();
    }
    resetProcessState();
    host.reset();
}
BENCHMARK(BM_SoakHourOfPlay)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
