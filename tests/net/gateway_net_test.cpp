// The gateway client over real UDP sockets on the loopback address: the
// stand-in host's sockets on one side, the loopback servers' client peers on
// the other.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "GatewayClient.h"
#include "ProcessState.h"
#include "SMsgHead.h"
#include "UdpPeer.h"
#include "host/morvek/StandIn.h"
#include "host/morvek/UdpSocket.h"
#include "support/HostFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The loopback address as a host-order number. order() writes it low byte first through put32, so
// it goes out as 01 00 00 7F.
constexpr uint32_t kLoopback = 0x7F000001;

void put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Builds one unframed message: the bytes 1 and 5, module and action low byte first, then the body.
// Module 33, action 7 and body 1 2 3 4 give 01 05 21 00 07 00 01 02 03 04. There is no length
// prefix, because the result goes straight to the dispatcher or into a datagram.
Bytes serverMessage(uint16_t module, uint16_t action, const Bytes& body) {
    Bytes b{1, 5};
    put16(b, module);
    put16(b, action);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

class ProbeHandler final : public IMessageHandler {
public:
    void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) override {
        const auto* p = static_cast<const uint8_t*>(body);
        // Copies the body, so the record stays valid after the sender's buffer is gone. Action and
        // head are ignored; tests tell messages apart by body alone.
        seen.emplace_back(p, p + bodyLength);
    }
    std::vector<Bytes> seen;
};

// A UDP socket of the test holding a port on 127.0.0.1.
class HeldPort {
public:
    // Failure is reported through held() rather than by an exception, so a caller can step through
    // ports until one binds.
    explicit HeldPort(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(port);
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~HeldPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

class GatewayNetTest : public HostFixture {
protected:
    // The handlers go first because probe_ is a member of this fixture and must not stay
    // registered once the fixture is destroyed. The socket check comes last, so it also covers
    // whatever the base teardown closes.
    void TearDown() override {
        host().getMessageDispatcher()->unregisterHandler(33);
        host().getMessageDispatcher()->unregisterHandler(12);
        HostFixture::TearDown();
        EXPECT_TRUE(standin::liveUdpSockets().empty());
    }
    GatewayClient& gw() { return GatewayClient::getInstance(); }
    // Hands a gateway message directly to the dispatcher, without a server connection. Only the
    // UDP side of these tests uses real sockets.
    void fromServer(uint16_t action, const Bytes& body) {
        const Bytes m = serverMessage(kGatewayModule, action, body);
        host().getMessageDispatcher()->dispatch(m.data(), static_cast<uint32_t>(m.size()));
    }
    // Polls the host's sockets until the condition holds (at most two seconds).
    bool pollUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            // The host reads its sockets only when polled here, so a condition that depends on an
            // incoming datagram needs this call before the check.
            host().pollNetwork();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Body of a broadcast order: packet id, a one-byte peer count, ten bytes per peer, then the
    // payload up to the end. The port goes high byte first, unlike the other numbers: 7278 is 1C
    // 6E.
    static Bytes order(uint32_t packetId, const std::vector<std::pair<uint32_t, uint16_t>>& peers,
                       const Bytes& payload) {
        Bytes b;
        put32(b, packetId);
        b.push_back(static_cast<uint8_t>(peers.size()));
        for (const auto& [peerId, port] : peers) {
            put32(b, peerId);
            put32(b, kLoopback);
            b.push_back(static_cast<uint8_t>(port >> 8));
            b.push_back(static_cast<uint8_t>(port));
        }
        b.insert(b.end(), payload.begin(), payload.end());
        return b;
    }

    ProbeHandler probe_;
};

// A complete message of ten bytes with its own header, so a peer that receives it as payload can
// dispatch it to module 33.
const Bytes kWorldPayload = serverMessage(33, 7, Bytes{1, 2, 3, 4});

TEST_F(GatewayNetTest, BindsAFreePortPastATakenOneAndReportsIt) {
    // Hold the first port the client would take.
    uint16_t taken = 7278;
    std::unique_ptr<HeldPort> hold;
    for (; taken <= 7378; ++taken) {
        // A failed HeldPort keeps no descriptor, so replacing it frees nothing. The loop ends on
        // the first port that binds, or with an unheld object once 7378 has been tried.
        hold = std::make_unique<HeldPort>(taken);
        if (hold->held()) break;
    }
    ASSERT_TRUE(hold && hold->held()) << "no port of the range is free";

    gw().start();
    ASSERT_NE(gw().socket(), nullptr);
    const uint16_t bound = gw().udpPort();
    // Another process on the machine may hold ports of the range as well (or
    // let one go meanwhile); ours must be skipped whatever the others do.
    EXPECT_NE(bound, taken);
    // If 7278 itself was held here, the client must land above it. If the held port is higher, the
    // ones below were busy a moment ago but may be free by now, so only the range can be checked.
    if (taken == 7278) {
        EXPECT_GT(bound, taken);
    }
    EXPECT_GE(bound, 7278);
    EXPECT_LE(bound, 7378);
    EXPECT_EQ(gw().socket()->getPort(), bound);
    EXPECT_EQ(standin::liveUdpSockets(), (std::vector<std::string>{"udp socket on port " + std::to_string(bound)}));
    ASSERT_EQ(host().sentMessages().size(), 1u);
    const Bytes& nat = host().sentMessages()[0].bytes;
    ASSERT_EQ(nat.size(), 37u);
    // The port follows the six-byte header and a one-byte flag, low byte first. The 37 bytes are 6
    // + 1 + 2 + 24 + 4.
    EXPECT_EQ(nat[7] | nat[8] << 8, bound);

    gw().stop();
    EXPECT_TRUE(standin::liveUdpSockets().empty());
}

TEST_F(GatewayNetTest, BroadcastWithOneAckResendsToTheOtherThenRelaysIt) {
    loopback::UdpPeer acking(true);
    loopback::UdpPeer silent(false);
    ASSERT_TRUE(acking.running() && silent.running());
    gw().start();
    ASSERT_NE(gw().socket(), nullptr);
    // Drops the report sent by start(), so the later checks on sent messages count only what the
    // broadcast causes.
    host().clearRecords();

    fromServer(MSG_GATEWAY_BROADCAST, order(41, {{1, acking.port()}, {2, silent.port()}}, kWorldPayload));
    const auto first = acking.waitForDatagram(0, 2000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, loopback::kP2pData);
    EXPECT_TRUE(first->wellFormed);
    EXPECT_EQ(first->packetId, 41u);
    EXPECT_EQ(first->recipientIp, kLoopback);
    EXPECT_EQ(first->payload, kWorldPayload);
    // The data must leave from the bound port, since the peer's acknowledgement has to come back
    // to the socket the host polls.
    EXPECT_EQ(first->fromPort, gw().udpPort());
    // The first copy must be in before time moves on; the resend is then awaited as datagram 1 of
    // this peer.
    ASSERT_TRUE(silent.waitForDatagram(0, 2000));

    // The acknowledgement arrives through the host's socket.
    ASSERT_TRUE(pollUntil([&] {
        const GatewayClient::BroadcastRecord* r = gw().pendingRecord(41);
        // The record starts with two peers, and the acknowledgement removes the one that sent it,
        // leaving peer 2.
        return r && r->peers.size() == 1;
    }));
    EXPECT_EQ(gw().pendingRecord(41)->peers[0].peerId, 2u);

    // After 900 the client has resent to the silent peer but not yet told the server. A further
    // 300, 1200 in total, makes it relay through the server and drop the record.
    host().advance(900);
    const auto resent = silent.waitForDatagram(1, 2000);
    ASSERT_TRUE(resent);
    EXPECT_EQ(resent->packetId, 41u);
    EXPECT_EQ(resent->payload, kWorldPayload);
    EXPECT_TRUE(host().sentMessages().empty());

    host().advance(300);
    ASSERT_EQ(host().sentMessages().size(), 1u);
    // The expected relay to the server: header with module 5 and action 17, packet id 41, one
    // remaining peer, its id 2, then the unchanged payload.
    Bytes relay{5, 2, 5, 0, 17, 0};
    put32(relay, 41);
    relay.push_back(1);
    put32(relay, 2);
    relay.insert(relay.end(), kWorldPayload.begin(), kWorldPayload.end());
    EXPECT_EQ(host().sentMessages()[0].bytes, relay);
    EXPECT_EQ(gw().pendingRecord(41), nullptr);
    EXPECT_EQ(acking.received().size(), 1u);
}

TEST_F(GatewayNetTest, PeerDataIsDispatchedAndAcknowledgedButForgedModulesAreDropped) {
    host().getMessageDispatcher()->registerHandler(33, &probe_);
    // The same probe listens on module 12, so a forged login message that got through would show
    // up as an extra entry in seen.
    host().getMessageDispatcher()->registerHandler(12, &probe_);
    loopback::UdpPeer peer(false);
    ASSERT_TRUE(peer.running());
    gw().start();
    const uint16_t port = gw().udpPort();
    ASSERT_NE(gw().socket(), nullptr);

    Bytes token;
    put32(token, 0xCAFEF00D);
    ASSERT_TRUE(peer.sendData(port, 1, kLoopback, serverMessage(5, MSG_GATEWAY_RESUME_TOKEN, token)));
    ASSERT_TRUE(peer.sendData(port, 2, kLoopback, serverMessage(12, 2, Bytes{3, 0, 0, 0})));
    ASSERT_TRUE(peer.sendData(port, 3, kLoopback, kWorldPayload));
    // Datagrams of one sender arrive in order on loopback: once the last is
    // dispatched, the forged ones have been seen.
    ASSERT_TRUE(pollUntil([&] { return !probe_.seen.empty(); }));
    EXPECT_EQ(probe_.seen, (std::vector<Bytes>{Bytes{1, 2, 3, 4}}));
    // The forged token message carried a nonzero value, so a zero here shows that it did not reach
    // the gateway's own handling.
    EXPECT_EQ(gResumeToken, 0u);

    const auto ack = peer.waitForDatagram(0, 2000);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->type, loopback::kP2pAck);
    EXPECT_TRUE(ack->wellFormed);
    EXPECT_EQ(ack->packetId, 3u);
    EXPECT_EQ(ack->recipientIp, kLoopback);
    EXPECT_EQ(peer.received().size(), 1u) << "the forged datagrams are not acknowledged";
}

TEST_F(GatewayNetTest, TheUnloadClosesTheSocket) {
    gw().start();
    ASSERT_EQ(standin::liveUdpSockets().size(), 1u);
    // stop() is left out on purpose: the reset alone has to close the socket and remove the
    // registrations.
    resetProcessState();
    EXPECT_TRUE(standin::liveUdpSockets().empty());
    EXPECT_TRUE(host().leftoverRegistrations().empty());
}

}  // namespace
