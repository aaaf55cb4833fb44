// The stand-in's UDP sockets on 127.0.0.1: a datagram each way between two
// sockets, delivered on the polling thread, a bounded number per poll; a busy
// port gives no socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/morvek/UdpSocket.h"

namespace {
using Bytes = std::vector<uint8_t>;
constexpr const char* kLoopback = "127.0.0.1";

struct Received {
    Bytes bytes;
    std::string from;
    uint16_t fromPort;
};

// Stores each datagram with its sender and counts errors apart. All of it happens inside
// pollUdpSockets(), so no lock is needed.
struct Handler final : qen::IUDPHandler {
    std::vector<Received> received;
    std::vector<uint32_t> errors;
    bool closeOnRecv = false;
    void OnRecv(qen::IUDPSocket* socket, const uint8_t* bytes, uint32_t length, const char* from,
                uint16_t port) override {
        // Copies the bytes for checks made after the callback. A null sender is stored as a marker
        // text, because a std::string must not be built from a null pointer.
        received.push_back(Received{Bytes(bytes, bytes + length), from ? from : "<null>", port});
        // Comes after the datagram is stored, so the test can still see what led to the close.
        if (closeOnRecv) socket->close();
    }
    void OnError(qen::IUDPSocket*, uint32_t code) override { errors.push_back(code); }
};

// pollUdpSockets() takes no argument and serves all live sockets, so one loop moves both ends of
// an exchange.
bool pollUntil(const std::function<bool()>& done, int timeoutMs = 2000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        standin::pollUdpSockets();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

class UdpSocketTest : public ::testing::Test {
protected:
    // Runs after every test and fails it if a socket was left open, so each test must close what
    // it creates. The failure message shows the first one left.
    void TearDown() override {
        const std::vector<std::string> left = standin::liveUdpSockets();
        EXPECT_TRUE(left.empty()) << (left.empty() ? "" : left[0]);
    }
};

TEST_F(UdpSocketTest, DatagramEachWay) {
    // Port 0 asks the system for a free port, so the tests do not depend on fixed numbers.
    Handler ha, hb;
    qen::IUDPSocket* a = standin::createUdpSocketImpl(0, &ha);
    qen::IUDPSocket* b = standin::createUdpSocketImpl(0, &hb);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->getPort(), 0);
    EXPECT_NE(a->getPort(), b->getPort());
    EXPECT_EQ(standin::liveUdpSockets().size(), 2u);

    const Bytes ping = {1, 2, 3, 4, 5};
    const Bytes pong = {9};
    ASSERT_TRUE(a->sendTo(kLoopback, b->getPort(), ping.data(), static_cast<uint32_t>(ping.size()), 0));
    // Nothing is delivered before the host polls.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // By now the datagram has long reached the receiver's queue; only the missing poll keeps it
    // from the handler.
    EXPECT_TRUE(hb.received.empty());
    ASSERT_TRUE(pollUntil([&] { return !hb.received.empty(); }));
    ASSERT_EQ(hb.received.size(), 1u);
    EXPECT_EQ(hb.received[0].bytes, ping);
    EXPECT_EQ(hb.received[0].from, "127.0.0.1");
    // The receiver sees the port that the sender is bound to, which is what makes an answer
    // possible.
    EXPECT_EQ(hb.received[0].fromPort, a->getPort());

    // The sender's address comes as text and goes back as text.
    ASSERT_TRUE(b->sendTo(hb.received[0].from.c_str(), hb.received[0].fromPort, pong.data(), 1, 0));
    ASSERT_TRUE(pollUntil([&] { return !ha.received.empty(); }));
    EXPECT_EQ(ha.received[0].bytes, pong);
    EXPECT_EQ(ha.received[0].fromPort, b->getPort());
    EXPECT_TRUE(ha.errors.empty());
    a->close();
    b->close();
    EXPECT_TRUE(standin::liveUdpSockets().empty());
}

// Refused are a host name, addresses with too few or too many parts, a part above 255 and a null
// pointer. sendTo() reports each by its return value.
TEST_F(UdpSocketTest, AnAddressThatIsNoDottedIpv4IsRefused) {
    Handler ha, hb;
    qen::IUDPSocket* a = standin::createUdpSocketImpl(0, &ha);
    qen::IUDPSocket* b = standin::createUdpSocketImpl(0, &hb);
    ASSERT_TRUE(a && b);
    const uint8_t x = 7;
    for (const char* address : {"localhost", "127.0.0", "127.0.0.1.5", "256.0.0.1", ""})
        EXPECT_FALSE(a->sendTo(address, b->getPort(), &x, 1, 0)) << address;
    EXPECT_FALSE(a->sendTo(nullptr, b->getPort(), &x, 1, 0));
    // A good datagram goes last. Had one of the refused calls sent something, it would be in the
    // queue as well and the count below would be more than 1.
    ASSERT_TRUE(a->sendTo(kLoopback, b->getPort(), &x, 1, 0));
    ASSERT_TRUE(pollUntil([&] { return !hb.received.empty(); }));
    EXPECT_EQ(hb.received.size(), 1u) << "only the datagram with a real address arrived";
    a->close();
    b->close();
}

TEST_F(UdpSocketTest, BusyPortGivesNoSocket) {
    Handler h;
    qen::IUDPSocket* a = standin::createUdpSocketImpl(0, &h);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(standin::createUdpSocketImpl(a->getPort(), &h), nullptr);
    // Read before the close, since the socket is not to be used after it.
    const uint16_t port = a->getPort();
    a->close();
    // Free again once closed.
    qen::IUDPSocket* again = standin::createUdpSocketImpl(port, &h);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getPort(), port);
    again->close();
    // A socket without a handler would have nobody to deliver to, so a null handler gives no
    // socket either.
    EXPECT_EQ(standin::createUdpSocketImpl(0, nullptr), nullptr);
}

TEST_F(UdpSocketTest, APollHandsOutAtMostItsShareOfDatagramsAndTheNextPollTheRest) {
    Handler ha, hb;
    qen::IUDPSocket* a = standin::createUdpSocketImpl(0, &ha);
    qen::IUDPSocket* b = standin::createUdpSocketImpl(0, &hb);
    ASSERT_TRUE(a && b);
    // A datagram on 127.0.0.1 is in the receiver's queue when sendTo returns.
    const uint32_t sent = standin::kDatagramsPerPoll + 10;
    for (uint32_t i = 0; i < sent; ++i) {
        // Each datagram carries the low 8 bits of its index as its mark: number 3 carries 3,
        // number 256 would carry 0 again. The order check below casts in the same way.
        const uint8_t byte = static_cast<uint8_t>(i);
        ASSERT_TRUE(a->sendTo(kLoopback, b->getPort(), &byte, 1, 0)) << i;
    }
    standin::pollUdpSockets();
    // Exactly the share, not merely at most: the queue held 10 more, so the poll stopped because
    // of its limit.
    ASSERT_EQ(hb.received.size(), standin::kDatagramsPerPoll);
    standin::pollUdpSockets();
    ASSERT_EQ(hb.received.size(), sent);
    // In the order they were sent, none lost across the polls.
    for (uint32_t i = 0; i < sent; ++i) EXPECT_EQ(hb.received[i].bytes, Bytes{static_cast<uint8_t>(i)}) << i;
    a->close();
    b->close();
}

// Two datagrams are waiting when the handler closes the socket at the first. The poll must then
// leave the socket alone and drop the second.
TEST_F(UdpSocketTest, HandlerMayCloseItsSocket) {
    Handler ha, hb;
    qen::IUDPSocket* a = standin::createUdpSocketImpl(0, &ha);
    qen::IUDPSocket* b = standin::createUdpSocketImpl(0, &hb);
    ASSERT_TRUE(a && b);
    hb.closeOnRecv = true;
    const uint8_t x = 1;
    a->sendTo(kLoopback, b->getPort(), &x, 1, 0);
    a->sendTo(kLoopback, b->getPort(), &x, 1, 0);
    // Lets both datagrams reach the queue before the first poll, so that the close happens with
    // one still waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(pollUntil([&] { return !hb.received.empty(); }));
    // Another poll after the close must not reach the closed socket or its handler.
    standin::pollUdpSockets();
    EXPECT_EQ(hb.received.size(), 1u);  // closed in the first callback
    // Only the sender is left. The receiver closed itself in its callback, so the test closes just
    // the one.
    EXPECT_EQ(standin::liveUdpSockets().size(), 1u);
    a->close();
}
}  // namespace
