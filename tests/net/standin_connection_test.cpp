// The stand-in's TCP connection as a host's socket behaves: bounded reads
// under a flood, a connect that is never answered timing out, a broken
// connection reported as an error and an orderly close as a disconnect, the
// peer's address; and the login form's road over it when a server stalls,
// resets or closes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/morvek/StandIn.h"
#include "host/sim/TcpConnection.h"
#include "hostcommon/StreamFraming.h"
#include "morvek/Lua.h"
#include "support/LoopbackFixture.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// A listening socket on 127.0.0.1 with a port of the system's choice.
class Listener {
public:
    // Binds to port 0, which the zeroed address already holds, so the kernel picks a free port;
    // getsockname then reads it back. If a step fails, the constructor returns early and port_
    // stays 0, so a test can check port() to see whether the listener works.
    explicit Listener(int backlog = 4) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd_, backlog) != 0)
            return;
        socklen_t len = sizeof(a);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    // The listener owns its own socket and the filler clients, so a filled accept queue stays
    // filled for as long as the object lives.
    ~Listener() {
        for (int fd : fillers_) ::close(fd);
        if (fd_ >= 0) ::close(fd_);
    }
    uint16_t port() const { return port_; }
    // Polls before accepting, so that a server thread gives up after timeoutMs instead of hanging
    // in accept when no client comes. Gives -1 on timeout; otherwise the caller owns the
    // descriptor and must close it.
    int acceptOne(int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return -1;
        return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    // Fills the accept queue of a listener of backlog 0 with a connection
    // nobody accepts: the kernel then drops further connection requests, so
    // a connect stays unanswered (as to a host that is gone).
    bool fillAcceptQueue() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        // Recorded before the connect, so that the destructor closes it even when the connect
        // fails.
        fillers_.push_back(fd);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port_);
        // A blocking connect: the kernel finishes the handshake without an accept, so success
        // means that the connection now sits in the queue.
        return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::vector<int> fillers_;
};

// Reads and throws away whatever arrives until recv gives 0 (orderly end) or -1 (error); both
// count as closed. Each poll waits at most 50 ms, so the deadline is looked at again even when the
// peer is silent.
bool waitForClose(int fd, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t byte[4096];
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0 && ::recv(fd, byte, sizeof byte, 0) <= 0) return true;
    }
    return false;
}

// Writes the callbacks down as text, so that a test can compare their whole order in one step.
// When onRecv is set it replaces the "recv" entry, so a test with its own receiver sees only the
// other events in the list.
struct Recorder final : qen::IConnectionEventHandler {
    std::vector<std::string> events;
    std::function<void(INetConnection*, const uint8_t*, uint32_t)> onRecv;
    void OnAccept(INetConnection*, uint32_t value) override { events.push_back("accept " + std::to_string(value)); }
    void OnConnected(INetConnection*) override { events.push_back("connected"); }
    void OnDisconnected(INetConnection*, uint32_t reason) override {
        events.push_back("disconnected " + std::to_string(reason));
    }
    void OnRecv(INetConnection* c, const void* bytes, uint32_t length) override {
        if (onRecv)
            onRecv(c, static_cast<const uint8_t*>(bytes), length);
        else
            events.push_back("recv " + std::to_string(length));
    }
    void OnError(INetConnection*, uint32_t code) override { events.push_back("error " + std::to_string(code)); }
};

// Drives the connection from the calling thread: poll, test the condition, sleep 1 ms. The
// condition is tested once more after the deadline, so a result reached at the last moment still
// counts.
bool pump(standin::TcpConnection& c, const std::function<bool()>& done, int timeoutMs = 5000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        c.poll();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// A message of the flood: u32 sequence number, then bytes that depend on it.
Bytes floodMessage(uint32_t n) {
    // Lengths run from 4 to kMaxMessage - 1 and vary from message to message, so frame borders
    // fall at changing places in the reads. Message 0 has 4 bytes, the sequence number alone.
    const uint32_t length = 4 + (n * 7919u) % (standin::TcpConnection::kMaxMessage - 4);
    Bytes m(length);
    // Low byte first: n = 258 gives 2, 1, 0, 0.
    for (int k = 0; k < 4; ++k) m[k] = static_cast<uint8_t>(n >> (8 * k));
    // The low 8 bits of n + i: message 1 has 5 at index 4, message 2 has 6 there. A byte that is
    // shifted or taken from a neighbouring message therefore shows up in the comparison.
    for (uint32_t i = 4; i < length; ++i) m[i] = static_cast<uint8_t>(n + i);
    return m;
}

TEST(StandInConnectionTest, AFloodIsReadInBoundedStepsAndEveryMessageArrivesWhole) {
    constexpr uint32_t kMessages = 800;  // about 26 MB
    Listener listener;
    ASSERT_NE(listener.port(), 0);
    // Shared with the server thread, which looks at it between messages and between writes so that
    // it can stop before the whole flood is sent.
    std::atomic<bool> done{false};
    std::thread server([&] {
        const int fd = listener.acceptOne(3000);
        if (fd < 0) return;
        // As fast as the client takes it, in large writes.
        Bytes stream;
        for (uint32_t n = 0; n < kMessages && !done; ++n) {
            const Bytes m = floodMessage(n);
            hostcommon::appendFrame(stream, m.data(), static_cast<uint32_t>(m.size()));
            // Gathers frames until at least 1 MiB is waiting, then writes them together. The
            // second half of the condition makes the last message flush whatever is left, however
            // little it is.
            if (stream.size() < (1u << 20) && n + 1 < kMessages) continue;
            size_t at = 0;
            while (at < stream.size() && !done) {
                // send may take only part of the buffer, hence the running offset. MSG_NOSIGNAL
                // turns a write to a closed connection into an error return; a SIGPIPE would end
                // the test process.
                const ssize_t w = ::send(fd, stream.data() + at, stream.size() - at, MSG_NOSIGNAL);
                if (w <= 0) break;
                at += static_cast<size_t>(w);
            }
            stream.clear();
        }
        // Keeps the socket open until the client has read everything and disconnects. Closing here
        // would add a "disconnected" event to the list compared at the end.
        waitForClose(fd, 5000);
        ::close(fd);
    });

    standin::TcpConnection connection;
    Recorder recorder;
    uint32_t next = 0;
    bool intact = true;
    size_t mostBuffered = 0, mostHeld = 0, mostInOnePoll = 0, thisPoll = 0;
    // Runs inside poll(), so the buffer sizes are sampled at each handed-out message, while the
    // reader is at work. Comparing with floodMessage(next) checks order, length and content at
    // once: a lost or doubled message makes the following ones differ too.
    recorder.onRecv = [&](INetConnection*, const uint8_t* bytes, uint32_t length) {
        mostBuffered = std::max(mostBuffered, connection.bufferedBytes());
        mostHeld = std::max(mostHeld, connection.heldBytes());
        thisPoll += length;
        if (Bytes(bytes, bytes + length) != floodMessage(next)) intact = false;
        ++next;
    };
    connection.setEventHandler(&recorder);
    ASSERT_TRUE(connection.connect("127.0.0.1", listener.port()));
    ASSERT_TRUE(pump(connection, [&] { return connection.isConnected(); }));
    // Let the flood fill the socket's buffers before the reads begin.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // Stops early when the connection breaks, so a failure is reported at once and not after 60
    // seconds.
    while (next < kMessages && Clock::now() < deadline && connection.isConnected()) {
        // Counted anew for every poll, since the limit checked below is for one poll and not for
        // the whole flood.
        thisPoll = 0;
        connection.poll();
        mostInOnePoll = std::max(mostInOnePoll, thisPoll);
    }
    // The order matters for the join: done ends the server's loops, and the disconnect wakes a
    // server that is blocked in send or waiting for the close.
    done = true;
    connection.disconnect();
    server.join();

    EXPECT_EQ(next, kMessages);
    EXPECT_TRUE(intact);
    EXPECT_LE(mostBuffered, standin::TcpConnection::kMaxBuffered);
    // A vector may hold up to twice what it holds.
    EXPECT_LE(mostHeld, 2u * standin::TcpConnection::kMaxBuffered);
    // One poll hands out what it read and the message it completed.
    EXPECT_LE(mostInOnePoll, standin::TcpConnection::kReadPerPoll + standin::TcpConnection::kMaxMessage);
    // Messages went to onRecv, so they are not listed. The list also shows that the client's own
    // disconnect() raises no event.
    EXPECT_EQ(recorder.events, std::vector<std::string>{"connected"});
}

// The timeout is measured on the host's tick, which the test sets by hand, so no real waiting is
// needed. The connect starts at tick 1000 with a limit of 3000: at 3999 only 2999 ms have passed
// and nothing may happen, at 4000 the error is due.
TEST(StandInConnectionTest, AConnectThatIsNeverAnsweredTimesOutOnTheHostClock) {
    Listener listener(0);
    ASSERT_NE(listener.port(), 0);
    ASSERT_TRUE(listener.fillAcceptQueue());
    // Pins the default limit; the test itself then sets a shorter one.
    EXPECT_EQ(standin::TcpConnection::kConnectTimeoutMs, 10000u);

    standin::TcpConnection connection;
    Recorder recorder;
    connection.setEventHandler(&recorder);
    connection.setConnectTimeoutMs(3000);
    // Set before the connect, because the waiting time is counted from the tick at which the
    // connect begins.
    standin::setTickMs(1000);
    ASSERT_TRUE(connection.connect("127.0.0.1", listener.port()));
    // Real time passes here while the tick stands still, so a timeout taken from the real clock
    // would not be held back by the tick.
    for (int i = 0; i < 5; ++i) {
        connection.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    standin::setTickMs(1000 + 2999);
    connection.poll();
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(recorder.events.empty()) << recorder.events.front();
    EXPECT_TRUE(connection.isConnecting());
    std::string address;
    uint16_t port = 0;
    // While the connect is pending there is no peer to name, and the same holds after it has
    // failed.
    EXPECT_FALSE(connection.getRemoteAddress(address, port));

    standin::setTickMs(1000 + 3000);
    connection.poll();
    EXPECT_EQ(recorder.events, std::vector<std::string>{"error " + std::to_string(ETIMEDOUT)});
    EXPECT_FALSE(connection.isConnecting());
    EXPECT_FALSE(connection.isConnected());
    EXPECT_FALSE(connection.getRemoteAddress(address, port));
    // One more poll shows that the timeout is reported once and not again on each frame.
    connection.poll();
    EXPECT_EQ(recorder.events.size(), 1u);
    // The tick is shared by the whole test program, so it is put back for the tests that follow.
    standin::setTickMs(0);
}

// How the peer ends an established connection, and what the handler hears.
struct Ending {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    bool reset;  // linger 0: the peer's kernel answers with a reset
    // The text that Recorder writes for the expected callback.
    std::string event;
};

class StandInConnectionEndTest : public ::testing::TestWithParam<Ending> {};

// The server holds the accepted socket until the test sets end, so the peer's address can be
// checked while the connection is surely up. Afterwards the same checks run again on the ended
// connection, and a new connect must wipe the old address.
TEST_P(StandInConnectionEndTest, BrokenIsAnErrorOrderlyIsADisconnectAndThePeerStaysKnown) {
    Listener listener;
    std::atomic<bool> accepted{false};
    std::atomic<bool> end{false};
    std::thread server([&] {
        const int fd = listener.acceptOne(3000);
        if (fd < 0) return;
        accepted = true;
        while (!end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (GetParam().reset) {
            // Linger switched on with 0 seconds makes close() drop the connection with a reset; a
            // plain close() ends it in order.
            const linger hard{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        ::close(fd);
    });
    standin::TcpConnection connection;
    Recorder recorder;
    connection.setEventHandler(&recorder);
    std::string address;
    uint16_t port = 0;
    EXPECT_FALSE(connection.getRemoteAddress(address, port));
    ASSERT_TRUE(connection.connect("127.0.0.1", listener.port()));
    // The kernel completes the handshake before the server calls accept, so isConnected() alone
    // does not show that the server holds the socket. The test waits for both.
    ASSERT_TRUE(pump(connection, [&] { return connection.isConnected() && accepted; }));
    ASSERT_TRUE(connection.getRemoteAddress(address, port));
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(port, listener.port());

    end = true;
    // After the join the peer's socket is closed for certain, so the pump only has to let the
    // client notice it.
    server.join();
    EXPECT_TRUE(pump(connection, [&] { return recorder.events.size() >= 2; }));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"connected", GetParam().event}));
    EXPECT_FALSE(connection.isConnected());
    const uint8_t one[] = {1};
    EXPECT_FALSE(connection.send(one, 1, 0));
    // The peer is still known, so that a resume can connect to it again.
    address.clear();
    // Both values are cleared, so the checks below can pass only if the call fills them in again.
    port = 0;
    ASSERT_TRUE(connection.getRemoteAddress(address, port));
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(port, listener.port());
    // Until the next connect.
    ASSERT_TRUE(connection.connect("127.0.0.1", listener.port()));
    // The connect has only begun, as no poll has run since, yet the former peer is already
    // forgotten.
    EXPECT_FALSE(connection.getRemoteAddress(address, port));
    connection.disconnect();
}

INSTANTIATE_TEST_SUITE_P(Endings, StandInConnectionEndTest,
                         ::testing::Values(Ending{"Close", false, "disconnected 0"},
                                           Ending{"Reset", true, "error " + std::to_string(ECONNRESET)}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// The server accepts but does not read. The kernel's buffers fill up first, then the connection's
// own unsent buffer grows until send() refuses a message that would pass kMaxUnsent.
TEST(StandInConnectionTest, SendsToAPeerThatDoesNotReadAreRefusedPastTheUnsentLimit) {
    Listener listener;
    std::atomic<bool> end{false};
    std::thread server([&] {
        // The thread waits for end even when no client came, and then closes only a valid
        // descriptor.
        const int fd = listener.acceptOne(3000);
        while (!end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (fd >= 0) ::close(fd);
    });
    standin::TcpConnection connection;
    Recorder recorder;
    connection.setEventHandler(&recorder);
    ASSERT_TRUE(connection.connect("127.0.0.1", listener.port()));
    ASSERT_TRUE(pump(connection, [&] { return connection.isConnected(); }));
    const Bytes message(standin::TcpConnection::kMaxMessage, 0x5A);
    uint32_t accepted = 0;
    while (accepted < 10000 && connection.send(message.data(), static_cast<uint32_t>(message.size()), 0)) ++accepted;
    // The loop's cap of 10000 makes an unlimited buffer fail here and not run on without end.
    EXPECT_LT(accepted, 10000u);
    EXPECT_LE(connection.unsentBytes(), standin::TcpConnection::kMaxUnsent);
    // The lower bound shows that the refusal did not come too early: less than one more message
    // was free. The 8 bytes leave room for the 4-byte length prefix of a frame.
    EXPECT_GT(connection.unsentBytes(), standin::TcpConnection::kMaxUnsent - message.size() - 8);
    EXPECT_TRUE(connection.isConnected());  // refused, not broken
    end = true;
    server.join();
    connection.disconnect();
}

// The login form over the stand-in's TCP connection.
class StandInConnectionLoginTest : public e2e::LoopbackFixture {
protected:
    // An ASSERT inside a helper returns only from that helper; the wrapper stops SetUp too when
    // one has failed.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(makeClientDir("ctrl-standin-conn"));
        ASSERT_NO_FATAL_FAILURE(startHost());
    }

    // Creates the form manager, so a test calls it once. Later logins in the same test run the Lua
    // call directly and reuse the manager.
    void login() {
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        manager_->switchToLoginForm();
        lua_State* L = host_->luaState();
        // A failed chunk leaves its error text on top of the Lua stack, which lua_tostring then
        // adds to the failure message.
        ASSERT_EQ(luaL_dostring(L, "UserLogin('alice', 'Op3n-Sesame')"), 0) << lua_tostring(L, -1);
    }

    // Frames with the host clock moving stepMs each, until done (at most 5 s of real time).
    bool runFrames(uint32_t stepMs, const std::function<bool()>& done) {
        // The limit is in real time while the host clock jumps. With steps of 500 ms, 20 frames
        // cover 10 seconds of host time and take little more than 40 ms of sleep.
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            host_->advance(stepMs);
            host_->tcp.poll();
            manager_->update();
            if (done()) return true;
            ::usleep(2000);
        }
        return false;
    }

    // The trace holds GBK text while the literals of this file are UTF-8, so the wanted text is
    // converted before the search.
    static bool traced(const std::string& utf8) { return traceHas(standin::utf8ToGbk(utf8)); }
};

// Runs two logins with different server lists; the addresses and ports are parallel lists, so
// entry n of one belongs to entry n of the other. With the stalled server alone the login fails
// and the updater is started; with a live server behind it the login goes through.
TEST_F(StandInConnectionLoginTest, AStalledServerTimesOutAndTheLoginFailsOverToTheNext) {
    Listener stalled(0);
    ASSERT_TRUE(stalled.fillAcceptQueue());
    loopback::AccountOptions account;
    account.hashIterations = 50;
    ASSERT_TRUE(server_.addAccount("alice", "Op3n-Sesame", account));
    // The stalled server is the only one of the first login.
    writeConfig("127.0.0.1,", std::to_string(stalled.port()) + ",");
    login();
    ASSERT_TRUE(runFrames(500, [&] { return traced("连接服务器失败:"); }));
    EXPECT_TRUE(traced("LoginForm::IConnectionEventHandler::OnError, error code: " + std::to_string(ETIMEDOUT)));
    ASSERT_EQ(standin::programRuns().size(), 1u);
    EXPECT_EQ(standin::programRuns()[0].program, "client_update.exe");
    // The host clock has moved by at least the full limit, so the failure is not an early error of
    // another kind.
    EXPECT_GE(standin::tickMs(), standin::TcpConnection::kConnectTimeoutMs);

    // Stalled first, the live one next: the timeout hands the login on.
    writeConfig("127.0.0.1,127.0.0.1,", std::to_string(stalled.port()) + "," + std::to_string(server_.port()) + ",");
    // Drops what the first login left in the records, so that it cannot be taken for the second
    // one's.
    standin::clearRecords();
    lua_State* L = host_->luaState();
    ASSERT_EQ(luaL_dostring(L, "UserLogin('alice', 'Op3n-Sesame')"), 0) << lua_tostring(L, -1);
    // The first server does not answer, so this form can be reached only by way of the second.
    ASSERT_TRUE(runFrames(500, [&] { return currentId() == FormManager::kSelectActorForm; }));
    EXPECT_TRUE(server_.waitForRequest(12, 25, 1000).has_value());
}

// Ends the connection in both ways, one after the other in the same client. Each way must leave
// its own trace line and not the other's, and only the connection error starts the updater.
TEST_F(StandInConnectionLoginTest, AResetIsAConnectionErrorAndAnOrderlyCloseALostConnection) {
    struct Case {
        bool reset;
        bool updater;
        const char* line;
    };
    const Case cases[] = {
        {true, true, "连接服务器失败:"},
        {false, false, "服务器断开连接:"},
    };
    // The first case creates the form manager through login(); the second must log in with the one
    // that exists.
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reset ? "reset" : "close");
        Listener peer;
        // Captures the case and the listener by reference, which is sound because the thread is
        // joined before the loop body ends.
        std::thread server([&] {
            const int fd = peer.acceptOne(3000);
            if (fd < 0) return;
            if (c.reset) {
                const linger hard{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            } else {
                // In order: the end of the stream, then whatever the client still sends is read.
                ::shutdown(fd, SHUT_WR);
                // Closing a socket with unread bytes makes the kernel send a reset, which would
                // turn this case into the other one. So the client's bytes are read until it
                // closes as well.
                waitForClose(fd, 3000);
            }
            ::close(fd);
        });
        writeConfig("127.0.0.1,", std::to_string(peer.port()) + ",");
        // Without this the first case's error line and program run would still be found in the
        // second, which expects neither.
        standin::clearRecords();
        if (first) {
            login();
            first = false;
        } else {
            lua_State* L = host_->luaState();
            ASSERT_EQ(luaL_dostring(L, "UserLogin('alice', 'Op3n-Sesame')"), 0) << lua_tostring(L, -1);
        }
        // Steps of 16 ms need 625 frames to reach the 10-second connect limit, so the peer's
        // ending is seen long before a timeout could be.
        EXPECT_TRUE(runFrames(16, [&] { return traced(c.line); }));
        server.join();
        const std::string errorLine =
            "LoginForm::IConnectionEventHandler::OnError, error code: " + std::to_string(ECONNRESET);
        // Comparing with c.reset checks both directions: the line must be there after a reset and
        // must be absent after an orderly close.
        EXPECT_EQ(traced(errorLine), c.reset);
        EXPECT_EQ(traced("LoginForm::IConnectionEventHandler::OnDisconnected, reason: 0"), !c.reset);
        EXPECT_EQ(standin::programRuns().size(), c.updater ? 1u : 0u);
        EXPECT_FALSE(host_->tcp.isConnected());
    }
}
}  // namespace
