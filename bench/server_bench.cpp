// The loopback login server under load: logins per second and the latency of one
// client's whole road (connect, handshake, login, actor list, enter game, map entry:
// p50, p90, p99) for 1, 50 and 200 clients started together; and the server's memory
// after a flood of 64 KiB frames.
//
// The servers run as child processes (the loopback_server program), so that their
// memory is their own and the same clients drive any build of the program. The baseline
// is what a user of this repository would otherwise run: the loopback_server program of
// the last revision before the server's worker pool, 3da21888e847 (the next change of
// server/, 9679121, split the server and moved password checks to worker threads),
// named by SERVER_BENCH_BASELINE (its benchmarks are skipped without it). Built by
//   bash bench/build_baseline_server.sh release
// into build/release/baseline/loopback_server, or by hand:
//   git worktree add --detach /tmp/old-server 3da21888e847 &&
//   cmake -S /tmp/old-server -B /tmp/old-server/build -G Ninja -DCMAKE_BUILD_TYPE=Release
//     -DCTRL_TESTS=OFF -DCTRL_BENCH=OFF &&
//   cmake --build /tmp/old-server/build --target loopback_server
// Both serve the same account file: one account per client, every hash of
// SERVER_BENCH_ITERATIONS iterations (default 10000, the count files carried until
// now), so both do the same hashing work per login; the count is in every label.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AccountStore.h"
#include "LoadClient.h"
#include "LoginFraming.h"
#include "PasswordHash.h"
#include "WireBytes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMaxClients = 200;

uint32_t hashIterations() {
    const char* v = std::getenv("SERVER_BENCH_ITERATIONS");
    long n = v ? std::strtol(v, nullptr, 10) : 0;
    return n >= 1000 && n <= 10000000 ? uint32_t(n) : 10000;
}

std::string accountName(int i) { return "bench" + std::to_string(i); }

// One account file for the run: kMaxClients accounts with one actor each, under a
// password made for this run.
struct Accounts {
    std::filesystem::path dir;
    std::string password;
    Accounts() {
        char pattern[] = "/tmp/server-bench-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir = pattern;
        password = loopback::toHex(loopback::randomBytes(12));
        loopback::AccountStore store;
        for (int i = 0; i < kMaxClients; ++i) {
            loopback::AccountOptions o;
            o.hashIterations = hashIterations();
            loopback::ActorInfo a;
            a.name = "Runner" + std::to_string(i);
            o.actors = {a};
            store.add(accountName(i), password, o);
        }
        store.save((dir / "accounts.txt").string());
    }
    ~Accounts() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    std::string file() const { return (dir / "accounts.txt").string(); }
};

const Accounts& accounts() {
    static Accounts a;
    return a;
}

// A loopback_server child process serving a copy of the account file.
class ServerProcess {
public:
    ServerProcess(const std::string& binary, const std::string& tag) {
        const auto& a = accounts();
        copy_ = a.dir / ("accounts-" + tag + ".txt");
        portFile_ = a.dir / ("port-" + tag + ".txt");
        std::error_code ec;
        std::filesystem::copy_file(a.file(), copy_, std::filesystem::copy_options::overwrite_existing, ec);
        std::filesystem::remove(portFile_, ec);
        pid_ = fork();
        if (pid_ == 0) {
            // The program's own lines would interleave with the table.
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, STDOUT_FILENO);
            std::string accountsArg = copy_.string(), portArg = portFile_.string();
            execl(binary.c_str(), binary.c_str(), "--accounts", accountsArg.c_str(), "--port-file", portArg.c_str(),
                  "--queue-interval", "10", "--quiet", static_cast<char*>(nullptr));
            _exit(127);
        }
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (pid_ > 0 && Clock::now() < deadline) {
            std::ifstream in(portFile_);
            unsigned p = 0;
            if (in >> p && p) {
                port_ = uint16_t(p);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    uint16_t port() const { return port_; }
    // VmRSS and VmHWM of the process, in MiB.
    double memoryMiB(const char* key) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::strlen(key), nullptr) / 1024.0;
        return 0;
    }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::filesystem::path copy_, portFile_;
};

// The program built with this tree, and the baseline's when named.
std::string newServer() { return LOOPBACK_SERVER_BIN; }
std::string baselineServer() {
    const char* v = std::getenv("SERVER_BENCH_BASELINE");
    return v ? v : "";
}

struct Wave {
    std::vector<double> latencies;  // ms, the clients that reached the game
    int failed = 0;
    double seconds = 0;
};

// n clients started together, each on its own account.
Wave runWave(uint16_t port, int n) {
    std::vector<loopback::LoadClient::Result> results(static_cast<size_t>(n));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (!go) std::this_thread::yield();
            results[size_t(i)] = loopback::LoadClient::run(port, accountName(i), accounts().password, 30000);
        });
    while (ready < n) std::this_thread::yield();
    const auto start = Clock::now();
    go = true;
    for (auto& t : threads) t.join();
    Wave w;
    w.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto& r : results) {
        if (r.inGame)
            w.latencies.push_back(r.totalMs);
        else
            ++w.failed;
    }
    return w;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t k = size_t(p * double(v.size() - 1) + 0.5);
    return v[std::min(k, v.size() - 1)];
}

void logins(benchmark::State& state, const std::string& binary, const char* which) {
    if (binary.empty()) {
        state.SkipWithError("SERVER_BENCH_BASELINE names no loopback_server program");
        return;
    }
    const int clients = int(state.range(0));
    ServerProcess server(binary, which);
    if (!server.port()) {
        state.SkipWithError("the server did not start");
        return;
    }
    std::vector<double> latencies;
    int failed = 0, done = 0;
    double seconds = 0;
    for (auto _ : state) {
        Wave w = runWave(server.port(), clients);
        state.SetIterationTime(w.seconds);
        latencies.insert(latencies.end(), w.latencies.begin(), w.latencies.end());
        failed += w.failed;
        done += int(w.latencies.size());
        seconds += w.seconds;
        // Let the closes of this wave settle before the next one.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    state.counters["logins_per_s"] = seconds > 0 ? double(done) / seconds : 0;
    state.counters["p50_ms"] = percentile(latencies, 0.50);
    state.counters["p90_ms"] = percentile(latencies, 0.90);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["failed"] = failed;
    state.counters["pbkdf2_iterations"] = hashIterations();
    state.SetLabel(std::string(which) + " server, PBKDF2 " + std::to_string(hashIterations()) + " iterations");
}

void BM_ServerLogins_New(benchmark::State& state) { logins(state, newServer(), "new"); }
void BM_ServerLogins_Baseline(benchmark::State& state) { logins(state, baselineServer(), "baseline"); }

// One wave per run is enough at 200: each client's road is one sample.
BENCHMARK(BM_ServerLogins_New)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerLogins_Baseline)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerLogins_New)->Arg(50)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerLogins_Baseline)->Arg(50)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerLogins_New)->Arg(200)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerLogins_Baseline)->Arg(200)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// The server's memory after state.range(0) frames of 64 KiB on one connection, and one
// honest login right after.
void flood(benchmark::State& state, const std::string& binary, const char* which) {
    if (binary.empty()) {
        state.SkipWithError("SERVER_BENCH_BASELINE names no loopback_server program");
        return;
    }
    ServerProcess server(binary, which);
    if (!server.port()) {
        state.SkipWithError("the server did not start");
        return;
    }
    loopback::ByteWriter m;
    m.u8(5).u8(1).u16(99).u16(1).zeros(64 * 1024 - 6);
    const loopback::Bytes frame = loopback::makeFrame(m.data());
    const double before = server.memoryMiB("VmRSS:");
    double loginMs = 0;
    for (auto _ : state) {
        loopback::LoadClient f;
        if (!f.connect(server.port())) {
            state.SkipWithError("no connection for the flood");
            return;
        }
        for (int64_t k = 0; k < state.range(0); ++k)
            if (!f.sendRaw(frame)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto r = loopback::LoadClient::run(server.port(), accountName(0), accounts().password, 60000);
        loginMs = r.inGame ? r.totalMs : -1;
    }
    state.counters["rss_before_mib"] = before;
    state.counters["rss_after_mib"] = server.memoryMiB("VmRSS:");
    state.counters["peak_rss_mib"] = server.memoryMiB("VmHWM:");
    state.counters["login_after_ms"] = loginMs;
    state.SetLabel(std::string(which) + " server, " + std::to_string(state.range(0)) + " frames of 64 KiB");
}

void BM_ServerFlood_New(benchmark::State& state) { flood(state, newServer(), "new"); }
void BM_ServerFlood_Baseline(benchmark::State& state) { flood(state, baselineServer(), "baseline"); }
BENCHMARK(BM_ServerFlood_New)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerFlood_Baseline)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
