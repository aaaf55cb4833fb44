// The loopback server under load and against hostile peers: many clients at once, a
// burst of connects, connections that send nothing or half a frame, a burst of bogus
// logins, a flood of the largest frames, and slow password checks. Clients are the
// minimal LoadClient (raw sockets on 127.0.0.1); every wait is bounded.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LoadClient.h"
#include "LoginServer.h"

namespace {

using loopback::Bytes;
using loopback::LoadClient;
using loopback::LoginServer;
using loopback::LoginServerOptions;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Accounts user0..user{n-1} with one actor each; the password is the account's name
// backwards so that no two share one.
std::string passwordOf(const std::string& account) { return std::string(account.rbegin(), account.rend()) + "-pw"; }

void addUsers(LoginServer& server, int n, uint32_t iterations) {
    for (int i = 0; i < n; ++i) {
        loopback::AccountOptions o;
        o.hashIterations = iterations;
        loopback::ActorInfo a;
        a.name = "Hero" + std::to_string(i);
        a.mapId = 3;
        o.actors = {a};
        const std::string name = "user" + std::to_string(i);
        ASSERT_TRUE(server.addAccount(name, passwordOf(name), o)) << server.lastError();
    }
}

// A login request with an account nobody has, framed, in the clear (the server
// deciphers it with the connection's key, so it reads as a stranger's login).
Bytes bogusLoginFrame(int k) {
    loopback::ByteWriter body;
    body.u8(5).u8(3).u16(12).u16(25);
    body.u32(555).fixedText("nobody" + std::to_string(k), 32).fixedText("guess", 32).fixedText("M", 24).u32(0);
    return loopback::makeFrame(body.data());
}

// A frame of the largest size the framing allows, of a module the server ignores.
Bytes largestFrame() {
    loopback::ByteWriter m;
    m.u8(5).u8(1).u16(99).u16(1);
    m.zeros(64 * 1024 - 6);
    return loopback::makeFrame(m.data());
}

// Opens n connections at once with non-blocking connects; the fds of those that connected.
std::vector<int> connectBurst(uint16_t port, int n) {
    std::vector<int> fds;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    for (int i = 0; i < n; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        int r = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        if (r != 0 && errno != EINPROGRESS) {
            close(fd);
            continue;
        }
        fds.push_back(fd);
    }
    return fds;
}

// Reads from every fd until each has received at least `bytes` bytes, or the time is up;
// the number of fds that did.
int waitForBytes(const std::vector<int>& fds, size_t bytes, int timeoutMs) {
    std::vector<size_t> got(fds.size(), 0);
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int done = 0;
    while (done < int(fds.size()) && Clock::now() < deadline) {
        std::vector<pollfd> p;
        std::vector<size_t> index;
        for (size_t i = 0; i < fds.size(); ++i)
            if (got[i] < bytes) {
                p.push_back({fds[i], POLLIN, 0});
                index.push_back(i);
            }
        if (poll(p.data(), nfds_t(p.size()), 50) <= 0) continue;
        for (size_t k = 0; k < p.size(); ++k) {
            if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            uint8_t buf[512];
            ssize_t n = recv(fds[index[k]], buf, sizeof buf, 0);
            if (n <= 0) {
                got[index[k]] = SIZE_MAX;  // ended: counted as not served below
                continue;
            }
            got[index[k]] += size_t(n);
            if (got[index[k]] >= bytes) ++done;
        }
    }
    return done;
}

LoginServerOptions loadOptions() {
    LoginServerOptions o;
    o.queueIntervalMs = 10;
    return o;
}

// ---------------------------------------------------------------- many clients and hostile peers

TEST(ServerLoad, FiftyClientsGetInWhileSilentPeersABogusBurstAndAFloodGoOn) {
    LoginServerOptions o = loadOptions();
    o.maxLogBytes = 2 * 1024 * 1024;  // small enough that the flood must evict
    o.passwordWorkers = 2;
    LoginServer server(o);
    ASSERT_TRUE(server.running()) << server.lastError();
    constexpr int kHonest = 50;
    addUsers(server, kHonest, 20000);

    // 64 connections that never send a byte.
    std::vector<std::unique_ptr<LoadClient>> silent;
    for (int i = 0; i < 64; ++i) {
        silent.push_back(std::make_unique<LoadClient>());
        ASSERT_TRUE(silent.back()->connect(server.port()));
    }
    // One connection sends 160 bogus logins in a single burst.
    LoadClient burst;
    ASSERT_TRUE(burst.connect(server.port()));
    Bytes burstBytes;
    for (int k = 0; k < 160; ++k) {
        Bytes f = bogusLoginFrame(k);
        burstBytes.insert(burstBytes.end(), f.begin(), f.end());
    }
    ASSERT_GE(burstBytes.size(), 16u * 1024);
    ASSERT_TRUE(burst.sendRaw(burstBytes));
    // One floods frames of 64 KiB until the honest clients are done.
    std::atomic<bool> stopFlood{false};
    std::atomic<size_t> flooded{0};
    std::thread flooder([&] {
        LoadClient f;
        if (!f.connect(server.port())) return;
        const Bytes frame = largestFrame();
        while (!stopFlood && f.sendRaw(frame)) ++flooded;
    });

    std::vector<LoadClient::Result> results(kHonest);
    std::vector<std::thread> honest;
    const auto start = Clock::now();
    for (int i = 0; i < kHonest; ++i)
        honest.emplace_back([&, i] {
            const std::string name = "user" + std::to_string(i);
            results[size_t(i)] = LoadClient::run(server.port(), name, passwordOf(name), 20000);
        });
    for (auto& t : honest) t.join();
    const double allInMs = msSince(start);
    // The flood has kept going while the clients got in (200 frames would leave 25 MiB in
    // a log without a byte cap); memory stays within the caps.
    while (flooded < 200 && msSince(start) < 20000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const size_t held = server.heldBytes();
    stopFlood = true;
    flooder.join();

    for (int i = 0; i < kHonest; ++i)
        EXPECT_TRUE(results[size_t(i)].inGame) << "client " << i << ": " << results[size_t(i)].failure;
    EXPECT_LT(allInMs, 20000.0);
    EXPECT_GE(flooded.load(), 200u) << "the flood did not run alongside";
    // Three logs of at most 2 MiB each, and next to nothing in the connections' buffers.
    EXPECT_LE(server.logBytes(), 3u * 2 * 1024 * 1024);
    EXPECT_LT(held, 8u * 1024 * 1024);
    // The burst is answered for as many refusals as the cap allows, then closed.
    int refusals = 0;
    while (auto m = burst.next(10000))
        if (m->module == 12 && m->action == 1) ++refusals;
    EXPECT_TRUE(burst.closedByPeer(0));
    EXPECT_EQ(refusals, 5);
    for (auto& s : silent) EXPECT_FALSE(s->closedByPeer(0)) << "a silent peer was dropped before its timeout";
}

// 200 clients at once is the benchmark's (bench/server_bench.cpp); here a burst of 200
// connects: each gets its handshake, none is refused or closed.
TEST(ServerLoad, ABurstOf200ConnectsIsAcceptedWhole) {
    LoginServer server(loadOptions());
    ASSERT_TRUE(server.running()) << server.lastError();
    std::vector<int> fds = connectBurst(server.port(), 200);
    ASSERT_EQ(fds.size(), 200u);
    // A handshake is 4 + 6 + 2 + 16 bytes.
    EXPECT_EQ(waitForBytes(fds, 28, 10000), 200);
    EXPECT_EQ(server.acceptedConnections(), 200u);
    EXPECT_EQ(server.closedConnections(), 0u);
    for (int fd : fds) close(fd);
}

TEST(ServerLoad, ConnectionsBeyondTheCapAreClosedAtOnce) {
    LoginServerOptions o = loadOptions();
    o.maxConnections = 4;
    LoginServer server(o);
    ASSERT_TRUE(server.running()) << server.lastError();
    std::vector<std::unique_ptr<LoadClient>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<LoadClient>());
        ASSERT_TRUE(clients.back()->connect(server.port()));
        ASSERT_TRUE(server.waitForConnections(size_t(i + 1), 2000));
    }
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(clients[size_t(i)]->expect(12, 18, 2000)) << i;
    EXPECT_TRUE(clients[4]->closedByPeer(2000));
    bool said = false;
    for (const auto& line : server.transcript())
        said = said || line == "conn 5: accepted and closed at once: 4 connections open";
    EXPECT_TRUE(said);
}

// ---------------------------------------------------------------- password checks off the loop

TEST(ServerLoad, ASlowPasswordCheckStallsNeitherOtherLoginsNorTheLoop) {
    LoginServerOptions o = loadOptions();
    o.passwordWorkers = 2;
    LoginServer server(o);
    ASSERT_TRUE(server.running()) << server.lastError();
    loopback::AccountOptions slow, fast;
    slow.hashIterations = 2000000;  // about a second
    fast.hashIterations = 1000;
    loopback::ActorInfo a;
    a.name = "Slowpoke";
    slow.actors = {a};
    a.name = "Quick";
    fast.actors = {a};
    ASSERT_TRUE(server.addAccount("slow", "slow-pw", slow));
    ASSERT_TRUE(server.addAccount("fast", "fast-pw", fast));

    LoadClient s;
    ASSERT_TRUE(s.connect(server.port()));
    LoadClient::Result slowResult;
    double slowDoneMs = 0;
    const auto start = Clock::now();
    std::thread slowLogin([&] {
        slowResult = s.enterGame("slow", "slow-pw", 30000);
        slowDoneMs = msSince(start);
    });
    // The slow login follows its handshake at once; give it a moment to reach the worker.
    ASSERT_TRUE(server.waitForSent(12, 18, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto fastResult = LoadClient::run(server.port(), "fast", "fast-pw", 10000);
    const double fastDoneMs = msSince(start);
    slowLogin.join();
    ASSERT_TRUE(fastResult.inGame) << fastResult.failure;
    ASSERT_TRUE(slowResult.inGame) << slowResult.failure;
    EXPECT_LT(fastDoneMs, slowDoneMs) << "the quick login waited for the slow check";
}

TEST(ServerLoad, WithOneWorkerBusyTheLoopStillAnswers) {
    LoginServerOptions o = loadOptions();
    o.passwordWorkers = 1;
    LoginServer server(o);
    ASSERT_TRUE(server.running()) << server.lastError();
    loopback::AccountOptions slow;
    slow.hashIterations = 2000000;
    ASSERT_TRUE(server.addAccount("slow", "slow-pw", slow));
    LoadClient s;
    ASSERT_TRUE(s.connect(server.port()));
    std::thread slowLogin([&] { s.enterGame("slow", "slow-pw", 30000); });
    ASSERT_TRUE(server.waitForSent(12, 18, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // While the only worker hashes: a new connection gets its handshake, and a ping reply
    // and a malformed login (refused without a hash) are handled at once.
    const auto start = Clock::now();
    LoadClient other;
    ASSERT_TRUE(other.connect(server.port()));
    EXPECT_TRUE(other.expect(12, 18, 2000));
    ASSERT_TRUE(other.send(12, 25, Bytes(10, 0)));
    EXPECT_TRUE(other.expect(12, 1, 2000));
    ASSERT_TRUE(other.send(5, 14, Bytes{1, 2, 3, 4}));
    EXPECT_TRUE(server.waitForRequest(5, 14, 2000));
    const double answeredMs = msSince(start);
    const bool slowStillChecking = !server.waitForRequest(12, 25, 0, 1);
    slowLogin.join();
    EXPECT_TRUE(slowStillChecking) << "the slow check ended too soon to show anything";
    EXPECT_LT(answeredMs, 1000.0);
}

TEST(ServerLoad, TooManyRefusedLoginsCloseTheConnection) {
    LoginServerOptions o = loadOptions();
    o.maxLoginFailures = 3;
    LoginServer server(o);
    ASSERT_TRUE(server.running()) << server.lastError();
    addUsers(server, 1, 1000);
    LoadClient c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.expect(12, 18));
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(c.sendRaw(bogusLoginFrame(k)));
        EXPECT_TRUE(c.expect(12, 1, 5000)) << k;
    }
    EXPECT_FALSE(c.closedByPeer(200)) << "closed before the cap";
    ASSERT_TRUE(c.sendRaw(bogusLoginFrame(2)));
    EXPECT_TRUE(c.expect(12, 1, 5000));
    EXPECT_TRUE(c.closedByPeer(5000));
    // A right login after the refusals is still possible on a new connection.
    EXPECT_TRUE(LoadClient::run(server.port(), "user0", passwordOf("user0")).inGame);
}

// ---------------------------------------------------------------- hostile bytes

// Random requests of every module the server reads, at every step of the dialogue, with
// bodies around the sizes each message has; the server keeps serving (and, in the
// sanitizer build, reads nothing it should not).
TEST(ServerHostile, RandomRequestsOfEveryModuleLeaveItServing) {
    LoginServerOptions o = loadOptions();
    o.maxLoginFailures = 0;
    LoginServer server(o);
    ASSERT_TRUE(server.running()) << server.lastError();
    addUsers(server, 4, 1000);
    server.addNpcActiveCard("CARD");
    std::mt19937 random(1405);
    auto pick = [&](std::initializer_list<int> values) {
        return *(values.begin() + std::uniform_int_distribution<size_t>(0, values.size() - 1)(random));
    };
    const std::initializer_list<int> sizes = {0,  1,  3,  4,  5,  13, 14, 15, 30, 31,  32,  39,  40, 41,
                                              42, 43, 44, 63, 64, 65, 95, 96, 97, 131, 132, 133, 300};
    for (int round = 0; round < 8; ++round) {
        LoadClient c;
        ASSERT_TRUE(c.connect(server.port()));
        // Half the rounds play from inside the game, the others from before the login.
        if (round % 2) {
            const std::string name = "user" + std::to_string(round % 4);
            ASSERT_TRUE(c.enterGame(name, passwordOf(name)).inGame);
        }
        for (int k = 0; k < 300; ++k) {
            const uint16_t module = uint16_t(pick({1, 5, 12, 33, 99}));
            uint16_t action = uint16_t(pick({1, 2, 4, 5, 8, 9, 13, 14, 15, 17, 18, 25, 28, 29, 30, 31, 41, 47, 60}));
            Bytes body(size_t(pick(sizes)));
            for (auto& b : body) b = uint8_t(random());
            if (module == 12 && action == 31 && body.size() >= 4) body[0] = uint8_t(pick({0, 1, 2, 3, 9}));
            if (module == 12 && action == 31 && body.size() >= 4) body[1] = body[2] = body[3] = 0;
            ASSERT_TRUE(c.send(module, action, body));
        }
        // Frames shorter than a header, between the others.
        ASSERT_TRUE(c.sendRaw(Bytes{0, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3}));
        // A ping reply of a clock of its own: once it is logged, the round was read.
        const std::string mark = std::to_string(0xC0DE0000u + uint32_t(round));
        ASSERT_TRUE(c.send(5, 14, loopback::ByteWriter().u32(0xC0DE0000u + uint32_t(round)).take()));
        bool seen = false;
        for (auto start = Clock::now(); !seen && msSince(start) < 10000;) {
            for (const auto& r : server.requests())
                seen = seen || (r.module == 5 && r.action == 14 && r.field("clock") == mark);
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(seen) << round;
        while (c.next(20)) {
        }
    }
    EXPECT_TRUE(server.running());
    EXPECT_TRUE(LoadClient::run(server.port(), "user0", passwordOf("user0")).inGame);
}

// ---------------------------------------------------------------- timeouts

TEST(ServerTimeouts, SilentAndHalfFramedConnectionsAreClosedAfterTheLoginTimeout) {
    LoginServerOptions o = loadOptions();
    o.loginTimeoutMs = 400;
    LoginServer server(o);
    ASSERT_TRUE(server.running()) << server.lastError();
    const auto start = Clock::now();
    LoadClient silent, half;
    ASSERT_TRUE(silent.connect(server.port()));
    ASSERT_TRUE(half.connect(server.port()));
    ASSERT_TRUE(half.sendRaw(Bytes{100, 0, 0, 0, 5, 3, 12, 0}));  // announces 100 bytes, sends 4
    EXPECT_TRUE(silent.closedByPeer(5000));
    EXPECT_TRUE(half.closedByPeer(5000));
    EXPECT_GE(msSince(start), 350.0);
    size_t lines = 0;
    for (const auto& line : server.transcript())
        if (line.find("no login within 400 ms, closed") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 2u);
}

TEST(ServerTimeouts, ALoggedInConnectionIsPingedAndClosedOnlyWhenItStopsAnswering) {
    LoginServerOptions o = loadOptions();
    o.loginTimeoutMs = 300;
    o.keepAliveMs = 150;
    o.idleTimeoutMs = 600;
    LoginServer server(o);
    ASSERT_TRUE(server.running()) << server.lastError();
    addUsers(server, 2, 1000);
    // One answers every ping: it outlives the login and idle timeouts several times.
    LoadClient answering;
    ASSERT_TRUE(answering.connect(server.port()));
    ASSERT_TRUE(answering.enterGame("user0", passwordOf("user0")).inGame);
    // One stops answering, as a peer that vanished would.
    LoadClient mute;
    ASSERT_TRUE(mute.connect(server.port()));
    ASSERT_TRUE(mute.enterGame("user1", passwordOf("user1")).inGame);
    const auto start = Clock::now();
    int pings = 0;
    while (msSince(start) < 1500) {
        auto m = answering.next(100);
        if (m && m->module == 5 && m->action == 13) {
            ++pings;
            ASSERT_TRUE(answering.send(5, 14, Bytes{0, 0, 0, 0}));
        }
    }
    EXPECT_GE(pings, 3);
    EXPECT_TRUE(mute.expect(5, 13, 1000)) << "the silent one is pinged first";
    EXPECT_TRUE(mute.closedByPeer(2000));
    EXPECT_FALSE(answering.closedByPeer(100));
    // Still served: back to the actor selection.
    ASSERT_TRUE(answering.send(12, 31, Bytes{1, 0, 0, 0}));
    EXPECT_TRUE(answering.expect(12, 27, 2000));
}

// ---------------------------------------------------------------- bounded logs

TEST(ServerLogs, TheRequestLogKeepsTheLatestWithinItsCaps) {
    LoginServerOptions o = loadOptions();
    o.maxLogEntries = 100;
    LoginServer server(o);
    ASSERT_TRUE(server.running()) << server.lastError();
    LoadClient c;
    ASSERT_TRUE(c.connect(server.port()));
    for (uint32_t k = 0; k < 150; ++k) {
        loopback::ByteWriter w;
        w.u32(k);
        ASSERT_TRUE(c.send(5, 14, w.data()));
    }
    auto last = server.waitForRequest(5, 14, 5000, 149);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->field("clock"), "149");
    EXPECT_EQ(server.requests().size(), 100u);
    EXPECT_FALSE(server.waitForRequest(5, 14, 0, 0)) << "the oldest went";
    auto middle = server.waitForRequest(5, 14, 0, 50);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->field("clock"), "50");
    EXPECT_LE(server.transcript().size(), 100u);
}

TEST(ServerLogs, LargeFramesAreCappedByBytes) {
    LoginServerOptions o = loadOptions();
    o.maxLogBytes = 1024 * 1024;
    LoginServer server(o);
    ASSERT_TRUE(server.running()) << server.lastError();
    LoadClient c;
    ASSERT_TRUE(c.connect(server.port()));
    const Bytes frame = largestFrame();
    for (int k = 0; k < 40; ++k) ASSERT_TRUE(c.sendRaw(frame));
    ASSERT_TRUE(server.waitForRequest(99, 1, 5000, 39));
    EXPECT_LE(server.logBytes(), 3u * 1024 * 1024);
    const auto kept = server.requests();
    ASSERT_FALSE(kept.empty());
    EXPECT_LT(kept.size(), 40u);
    EXPECT_EQ(kept.back().body.size(), 64u * 1024 - 6);
}

}  // namespace
