// The stand-in's UDP sockets on 127.0.0.1: a datagram each way between two
// sockets, delivered on the polling thread; a busy port gives no socket.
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
constexpr uint32_t kLoopback = 0x7F000001;

struct Received {
    Bytes bytes;
    uint32_t from;
    uint16_t fromPort;
};

struct Handler final : qen::IUDPHandler {
    std::vector<Received> received;
    std::vector<uint32_t> errors;
    bool releaseOnRecv = false;
    void OnRecv(qen::IUDPSocket* socket, const void* bytes, uint32_t length, uint32_t from, uint16_t port) override {
        const auto* p = static_cast<const uint8_t*>(bytes);
        received.push_back(Received{Bytes(p, p + length), from, port});
        if (releaseOnRecv) socket->release();
    }
    void OnError(qen::IUDPSocket*, uint32_t code) override { errors.push_back(code); }
};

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
    void TearDown() override {
        const std::vector<std::string> left = standin::liveUdpSockets();
        EXPECT_TRUE(left.empty()) << (left.empty() ? "" : left[0]);
    }
};

TEST_F(UdpSocketTest, DatagramEachWay) {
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
    ASSERT_TRUE(a->sendTo(ping.data(), static_cast<uint32_t>(ping.size()), kLoopback, b->getPort()));
    // Nothing is delivered before the host polls.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(hb.received.empty());
    ASSERT_TRUE(pollUntil([&] { return !hb.received.empty(); }));
    ASSERT_EQ(hb.received.size(), 1u);
    EXPECT_EQ(hb.received[0].bytes, ping);
    EXPECT_EQ(hb.received[0].from, kLoopback);
    EXPECT_EQ(hb.received[0].fromPort, a->getPort());

    ASSERT_TRUE(b->sendTo(pong.data(), 1, hb.received[0].from, hb.received[0].fromPort));
    ASSERT_TRUE(pollUntil([&] { return !ha.received.empty(); }));
    EXPECT_EQ(ha.received[0].bytes, pong);
    EXPECT_EQ(ha.received[0].fromPort, b->getPort());
    EXPECT_TRUE(ha.errors.empty());
    a->release();
    b->release();
    EXPECT_TRUE(standin::liveUdpSockets().empty());
}

TEST_F(UdpSocketTest, BusyPortGivesNoSocket) {
    Handler h;
    qen::IUDPSocket* a = standin::createUdpSocketImpl(0, &h);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(standin::createUdpSocketImpl(a->getPort(), &h), nullptr);
    const uint16_t port = a->getPort();
    a->release();
    // Free again once released.
    qen::IUDPSocket* again = standin::createUdpSocketImpl(port, &h);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getPort(), port);
    again->release();
    EXPECT_EQ(standin::createUdpSocketImpl(0, nullptr), nullptr);
}

TEST_F(UdpSocketTest, HandlerMayReleaseItsSocket) {
    Handler ha, hb;
    qen::IUDPSocket* a = standin::createUdpSocketImpl(0, &ha);
    qen::IUDPSocket* b = standin::createUdpSocketImpl(0, &hb);
    ASSERT_TRUE(a && b);
    hb.releaseOnRecv = true;
    const uint8_t x = 1;
    a->sendTo(&x, 1, kLoopback, b->getPort());
    a->sendTo(&x, 1, kLoopback, b->getPort());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(pollUntil([&] { return !hb.received.empty(); }));
    standin::pollUdpSockets();
    EXPECT_EQ(hb.received.size(), 1u);  // released in the first callback
    EXPECT_EQ(standin::liveUdpSockets().size(), 1u);
    a->release();
}
}  // namespace
