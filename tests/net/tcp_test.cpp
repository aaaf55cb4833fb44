// The stand-in's TCP connection against a loopback peer on 127.0.0.1: connect,
// one message each way (framed as the host's documentation says), a refused
// connect, a peer that closes, a peer that breaks the framing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/sim/TcpConnection.h"
#include "hostcommon/FrameReader.h"
#include "hostcommon/StreamFraming.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// A listening socket on 127.0.0.1 with a port of the system's choice.
class Listener {
public:
    // Port 0 lets the kernel choose, and getsockname reads the choice back. After a failed step
    // port_ stays 0.
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd_, 4) != 0) return;
        socklen_t len = sizeof(a);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() {
        if (fd_ >= 0) ::close(fd_);
    }
    uint16_t port() const { return port_; }
    // One connection, or -1 after timeoutMs.
    int acceptOne(int timeoutMs) {
        // Waiting in poll keeps the server thread from blocking for good in accept. The descriptor
        // returned belongs to the caller.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return -1;
        return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A port on 127.0.0.1 where nobody listens.
uint16_t closedPort() {
    // Binding first gives a port that was free a moment ago. The return value is copied before the
    // destructor closes the socket, so a connect to it finds no listener.
    Listener l;
    return l.port();  // closed when l goes
}

// Waits until the peer closes (recv gives 0), at most timeoutMs.
bool waitForClose(int fd, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t byte;
    while (Clock::now() < deadline) {
        // Polls in slices of 50 ms so that the deadline is kept with a silent peer. Bytes that
        // still arrive are read one at a time and dropped, and a recv error counts as a close as
        // well.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0 && ::recv(fd, &byte, 1, 0) <= 0) return true;
    }
    return false;
}

// Keeps every callback as text, in order, and each message's bytes beside it.
struct Recorder final : qen::IConnectionEventHandler {
    std::vector<std::string> events;
    std::vector<Bytes> messages;
    std::function<void(INetConnection*)> onRecv;
    void OnAccept(INetConnection*, uint32_t value) override { events.push_back("accept " + std::to_string(value)); }
    void OnConnected(INetConnection*) override { events.push_back("connected"); }
    void OnDisconnected(INetConnection*, uint32_t reason) override {
        events.push_back("disconnected " + std::to_string(reason));
    }
    void OnRecv(INetConnection* c, const void* bytes, uint32_t length) override {
        const auto* p = static_cast<const uint8_t*>(bytes);
        // A copy, so that the bytes can be compared after the callback has returned. An empty
        // message gives an empty entry.
        messages.emplace_back(p, p + length);
        events.push_back("recv " + std::to_string(length));
        // Called after the event is written down, so a message is on record even when the callback
        // closes the connection.
        if (onRecv) onRecv(c);
    }
    void OnError(INetConnection*, uint32_t code) override { events.push_back("error " + std::to_string(code)); }
};

// Polls once per "frame" until the condition holds, at most timeoutMs.
bool pump(standin::TcpConnection& c, const std::function<bool()>& done, int timeoutMs = 3000) {
    // Events arise in c.poll(), so the handler runs on the test's own thread and Recorder needs no
    // lock. The condition gets a last look after the deadline.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        c.poll();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// The server takes one request and answers with three messages cut in awkward ways: one split
// across two writes, then two joined in a single write. The client must still see three whole
// messages, the empty one included.
TEST(TcpConnectionTest, ConnectsAndExchangesWholeMessages) {
    Listener listener;
    ASSERT_NE(listener.port(), 0);
    // Written by the server thread and read by the test only after join(), which is what makes the
    // plain variables sound to share.
    Bytes fromClient;
    bool sawClose = false;
    const Bytes reply = {0x05, 0x03, 0x0C, 0x00, 0x12, 0x00, 0x02, 0x01, 0xAB};
    std::thread server([&] {
        const int fd = listener.acceptOne(3000);
        if (fd < 0) return;
        // Hands back the message without its length prefix, so it can be compared directly with
        // the request.
        hostcommon::recvFrame(fd, fromClient, 3000);
        // The reply cut in two writes, then two messages in one write.
        Bytes frame;
        // The frame is 4 + 9 = 13 bytes. The first write takes 3 of them, so the cut falls inside
        // the length prefix and the client cannot even know the size yet.
        hostcommon::appendFrame(frame, reply.data(), static_cast<uint32_t>(reply.size()));
        ::send(fd, frame.data(), 3, MSG_NOSIGNAL);
        // Gives the client time to read the first 3 bytes on their own, before the other 10 can
        // join them.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ::send(fd, frame.data() + 3, frame.size() - 3, MSG_NOSIGNAL);
        Bytes two;
        const uint8_t a[] = {1, 2};
        hostcommon::appendFrame(two, a, 2);
        // An empty message is a prefix of zero and nothing more, so the single write carries 6 + 4
        // = 10 bytes.
        hostcommon::appendFrame(two, nullptr, 0);
        ::send(fd, two.data(), two.size(), MSG_NOSIGNAL);
        // Waits for the client to disconnect, so that the server's own close cannot add an event,
        // and records that the client's close reached the peer.
        sawClose = waitForClose(fd, 3000);
        ::close(fd);
    });

    standin::TcpConnection connection;
    Recorder recorder;
    connection.setEventHandler(&recorder);
    const uint8_t early[] = {1};
    EXPECT_FALSE(connection.send(early, 1, 0));  // not connected yet
    ASSERT_TRUE(connection.connect("127.0.0.1", listener.port()));
    EXPECT_TRUE(pump(connection, [&] { return connection.isConnected(); }));
    const Bytes request = {0x05, 0x03, 0x0C, 0x00, 0x19, 0x00, 'h', 'i'};
    EXPECT_TRUE(connection.send(request.data(), static_cast<uint32_t>(request.size()), 0));
    EXPECT_TRUE(pump(connection, [&] { return recorder.messages.size() >= 3; }));
    connection.disconnect();
    server.join();

    EXPECT_EQ(fromClient, request);
    // Stops the test here if a message is missing, since the lines below index the list.
    ASSERT_EQ(recorder.messages.size(), 3u);
    EXPECT_EQ(recorder.messages[0], reply);
    EXPECT_EQ(recorder.messages[1], (Bytes{1, 2}));
    EXPECT_EQ(recorder.messages[2], Bytes{});
    // The 4-byte prefix is not counted in the lengths, and the client's own disconnect() leaves no
    // entry.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"connected", "recv 9", "recv 2", "recv 0"}));
    EXPECT_TRUE(sawClose);
    EXPECT_FALSE(connection.isConnected());
}

// A connect only begins the attempt, so it returns true even though nobody listens; the refusal
// arrives later through poll() as an error event carrying the errno value.
TEST(TcpConnectionTest, RefusedConnectIsAnError) {
    standin::TcpConnection connection;
    Recorder recorder;
    connection.setEventHandler(&recorder);
    ASSERT_TRUE(connection.connect("127.0.0.1", closedPort()));
    EXPECT_TRUE(pump(connection, [&] { return !recorder.events.empty(); }));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"error " + std::to_string(ECONNREFUSED)}));
    EXPECT_FALSE(connection.isConnected());
    EXPECT_FALSE(connection.isConnecting());
    // Nothing more follows.
    connection.poll();
    // The failed attempt is over after its one error: a further poll reports neither a second
    // error nor a disconnect.
    EXPECT_EQ(recorder.events.size(), 1u);
}

// The peer closes right after accepting. The client must still report "connected" first and the
// disconnect, with reason 0, after it, even if both are already known at its first poll.
TEST(TcpConnectionTest, PeerCloseIsADisconnect) {
    Listener listener;
    std::thread server([&] {
        const int fd = listener.acceptOne(3000);
        if (fd >= 0) ::close(fd);
    });
    standin::TcpConnection connection;
    Recorder recorder;
    connection.setEventHandler(&recorder);
    ASSERT_TRUE(connection.connect("127.0.0.1", listener.port()));
    EXPECT_TRUE(pump(connection, [&] { return recorder.events.size() >= 2; }));
    server.join();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"connected", "disconnected 0"}));
    EXPECT_FALSE(connection.isConnected());
}

// The server sends only a prefix and no message bytes, so the client has to judge by the announced
// length alone. It reports a disconnect with its own reason code, not an error and not a peer
// close.
TEST(TcpConnectionTest, OversizedFrameCutsTheConnection) {
    Listener listener;
    std::thread server([&] {
        const int fd = listener.acceptOne(3000);
        if (fd < 0) return;
        // Low byte first: 1 + 1 * 65536 = 65537.
        const uint8_t prefix[] = {0x01, 0x00, 0x01, 0x00};  // 65537 bytes announced
        ::send(fd, prefix, 4, MSG_NOSIGNAL);
        // The server does not close first, so the disconnect the client reports is its own doing.
        waitForClose(fd, 3000);
        ::close(fd);
    });
    standin::TcpConnection connection;
    Recorder recorder;
    connection.setEventHandler(&recorder);
    ASSERT_TRUE(connection.connect("127.0.0.1", listener.port()));
    EXPECT_TRUE(pump(connection, [&] { return recorder.events.size() >= 2; }));
    server.join();
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"connected",
                                        "disconnected " + std::to_string(standin::TcpConnection::kReasonBadFrame)}));
}

// Both messages leave in one write, so the second can already be buffered when the handler closes
// the connection at the first. It must then be dropped, and the close itself must raise no event.
TEST(TcpConnectionTest, DisconnectInsideOnRecvStopsTheEvents) {
    Listener listener;
    std::thread server([&] {
        const int fd = listener.acceptOne(3000);
        if (fd < 0) return;
        Bytes two;
        const uint8_t a[] = {7};
        hostcommon::appendFrame(two, a, 1);
        hostcommon::appendFrame(two, a, 1);
        ::send(fd, two.data(), two.size(), MSG_NOSIGNAL);
        waitForClose(fd, 3000);
        ::close(fd);
    });
    standin::TcpConnection connection;
    Recorder recorder;
    // Calls back into the connection while its poll() is still handing out messages, which the
    // connection has to withstand.
    recorder.onRecv = [](INetConnection* c) { c->disconnect(); };
    connection.setEventHandler(&recorder);
    ASSERT_TRUE(connection.connect("127.0.0.1", listener.port()));
    EXPECT_TRUE(pump(connection, [&] { return !recorder.messages.empty(); }));
    // Gives a message that was kept by mistake several chances to come out before the events are
    // compared.
    for (int i = 0; i < 5; ++i) connection.poll();
    server.join();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"connected", "recv 1"}));
}

// Here connect() itself returns false, unlike for a refused port, where it returns true and the
// error comes through the handler. No attempt is left pending, and a null address is turned down
// in the same way.
TEST(TcpConnectionTest, BadAddressIsRefusedAtOnce) {
    standin::TcpConnection connection;
    EXPECT_FALSE(connection.connect("no.such.host", 80));
    EXPECT_FALSE(connection.connect(nullptr, 80));
    EXPECT_FALSE(connection.isConnecting());
}

TEST(FramingTest, ReaderCutsTheStream) {
    Bytes stream;
    const uint8_t m[] = {9, 8, 7};
    hostcommon::appendFrame(stream, m, 3);
    // The prefix is the length of the message alone, in four bytes with the low byte first, and
    // does not count itself.
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 4), (Bytes{3, 0, 0, 0}));
    hostcommon::FrameReader reader;
    Bytes out;
    // Five bytes are the whole prefix and 1 of the 3 message bytes, so there is no message yet.
    // The reader keeps them and needs only the remaining 2.
    reader.feed(stream.data(), 5);
    EXPECT_EQ(reader.next(out), hostcommon::FrameReader::kNone);
    reader.feed(stream.data() + 5, stream.size() - 5);
    EXPECT_EQ(reader.next(out), hostcommon::FrameReader::kMessage);
    EXPECT_EQ(out, (Bytes{9, 8, 7}));
    // Announces 4294967295 bytes. The reader answers kBad from the prefix alone and does not wait
    // for data that far beyond its limit.
    const uint8_t bad[] = {0xFF, 0xFF, 0xFF, 0xFF};
    reader.feed(bad, 4);
    EXPECT_EQ(reader.next(out), hostcommon::FrameReader::kBad);
}

// A message may carry a password: once handed out, its bytes (prefix and all)
// are nowhere in the reader's memory, whatever the chunks the stream came in.
TEST(FramingTest, HandedOutMessagesLeaveNoCopyInTheReader) {
    const std::string first = "first-pa55word", second = "second-pa55word";
    Bytes stream;
    hostcommon::appendFrame(stream, reinterpret_cast<const uint8_t*>(first.data()), uint32_t(first.size()));
    hostcommon::appendFrame(stream, reinterpret_cast<const uint8_t*>(second.data()), uint32_t(second.size()));
    // The first frame is 4 + 14 = 18 bytes long. The cuts below thus fall at 2 (inside its
    // prefix), 9 (inside its text), 18 (right after it), 21 (inside the second prefix) and 28
    // (after 6 bytes of the second text).
    const size_t firstEnd = 4 + first.size();
    // Searches all the memory that room() exposes and not just the bytes still waiting, so a
    // leftover in the used-up part is found too.
    auto holds = [](const hostcommon::FrameReader& reader, const std::string& text) {
        auto room = reader.room();
        return std::search(room.begin(), room.end(), text.begin(), text.end()) != room.end();
    };
    // Stricter than the text search: it also catches a leftover prefix or a fragment of a message.
    auto zeroRoom = [](const hostcommon::FrameReader& reader) {
        for (uint8_t b : reader.room())
            if (b) return false;
        return true;
    };
    // Where the stream is cut: within the first frame, after it, within the second.
    for (size_t cut : {size_t(2), size_t(9), firstEnd, firstEnd + 3, firstEnd + 10}) {
        hostcommon::FrameReader reader;
        Bytes out;
        reader.feed(stream.data(), cut);
        // With a cut at 18 or later the first message is complete after one feed. It is checked
        // here, before the second feed could overwrite a leftover.
        if (cut >= firstEnd) {
            ASSERT_EQ(reader.next(out), hostcommon::FrameReader::kMessage) << cut;
            EXPECT_FALSE(holds(reader, first)) << cut;
        }
        // Nothing whole is left at this point: either the first frame is still incomplete or only
        // a part of the second has arrived.
        EXPECT_EQ(reader.next(out), hostcommon::FrameReader::kNone) << cut;
        reader.feed(stream.data() + cut, stream.size() - cut);
        // With an early cut the first message is completed by the second feed, which brings the
        // whole second frame along.
        if (cut < firstEnd) {
            ASSERT_EQ(reader.next(out), hostcommon::FrameReader::kMessage) << cut;
            EXPECT_FALSE(holds(reader, first)) << cut;
            // Also proves that the search works: the same helper that must not find the first text
            // does find one that is really there.
            EXPECT_TRUE(holds(reader, second)) << cut << ": the second message is still buffered";
        }
        ASSERT_EQ(reader.next(out), hostcommon::FrameReader::kMessage) << cut;
        EXPECT_EQ(std::string(out.begin(), out.end()), second) << cut;
        EXPECT_EQ(reader.buffered(), 0u) << cut;
        // With both messages handed out nothing is pending, so every byte of the reader's memory
        // must be zero.
        EXPECT_TRUE(zeroRoom(reader)) << cut;
    }
}
}  // namespace
