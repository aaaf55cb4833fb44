// The gateway client (module 5, the UDP link between clients) and the ping
// replies, against the stand-in host and a scripted UDP network.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "EventArgs.h"
#include "EventSet.h"
#include "FormBase.h"
#include "FormManager.h"
#include "GatewayClient.h"
#include "IFormManager.h"
#include "PingReplyer.h"
#include "ProcessState.h"
#include "SMsgHead.h"
#include "host/morvek/StandIn.h"
#include "support/HostFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------- byte helpers

void put16(Bytes& b, uint16_t v) {
    // Low byte first, the order of the header fields, ids and lengths in these messages: 0x1234
    // goes out as 34 12.
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void putBE16(Bytes& b, uint16_t v) {
    // High byte first, used for ports in peer entries and in redirects: 5001 (0x1389) goes out as
    // 13 89.
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void putBE32(Bytes& b, uint32_t v) {
    for (int k = 3; k >= 0; --k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A message as a server sends it: header (source 1, destination 5) and body.
Bytes serverMessage(uint16_t module, uint16_t action, const Bytes& body) {
    // Both ids take one byte and module and action two each, so the header is 6 bytes and the body
    // starts at offset 6. Tests that cut or strip messages rely on that offset.
    Bytes b{1, 5};
    put16(b, module);
    put16(b, action);
    append(b, body);
    return b;
}

// A request as the client sends it (source 5, destination 2 for module 5).
Bytes gatewayRequest(uint16_t action, const Bytes& body) {
    // The last two bytes are module 5 with its low byte first, which puts the action at offsets 4
    // and 5.
    Bytes b{5, 2, 5, 0};
    put16(b, action);
    append(b, body);
    return b;
}

struct OrderPeer {
    uint32_t peerId;
    uint32_t ipv4;
    uint16_t port;
};

// Builds the body of a broadcast order: 4 bytes of packet id, a one-byte peer count, 10 bytes per
// peer, then the payload up to the end. With one peer the payload starts at 5 + 10 = 15. The count
// is narrowed to a byte, so a list passed here must stay below 256 peers.
Bytes broadcastOrder(uint32_t packetId, const std::vector<OrderPeer>& peers, const Bytes& payload) {
    Bytes b;
    put32(b, packetId);
    b.push_back(static_cast<uint8_t>(peers.size()));
    for (const OrderPeer& p : peers) {
        put32(b, p.peerId);
        put32(b, p.ipv4);
        putBE16(b, p.port);
    }
    append(b, payload);
    return b;
}

// Builds the datagram that carries a payload between clients: type, packet id, recipient address
// and a 16-bit length, 11 bytes before the payload. lengthDelta falsifies only the length field
// and leaves the payload whole, so +1 on the 9-byte kWorldPayload announces 10 bytes while 9
// follow.
Bytes dataDatagram(uint32_t packetId, uint32_t recipientIp, const Bytes& payload, int lengthDelta = 0) {
    Bytes b{P2P_DATA};
    put32(b, packetId);
    put32(b, recipientIp);
    put16(b, static_cast<uint16_t>(payload.size() + lengthDelta));
    append(b, payload);
    return b;
}

// An acknowledgement is 9 bytes: type, packet id and the address the data datagram named as its
// recipient. It has no payload and no length field.
Bytes ackDatagram(uint32_t packetId, uint32_t recipientIp) {
    Bytes b{P2P_ACK};
    put32(b, packetId);
    put32(b, recipientIp);
    return b;
}

constexpr uint32_t kPeerA = 0x0A000001;  // 10.0.0.1
constexpr uint32_t kPeerB = 0x0A000002;  // 10.0.0.2
constexpr const char* kPeerAText = "10.0.0.1";
constexpr const char* kPeerBText = "10.0.0.2";
// Differs from both peer addresses on purpose of the checks: an acknowledgement delivered from
// here can be matched only by the address written inside it.
constexpr const char* kSender = "192.168.1.9";

// ---------------------------------------------------------------- scripted UDP

// Sockets of the tests: each port can be made busy; every datagram sent is
// recorded; a test hands datagrams to a socket's handler as received.
class FakeUdpNet {
public:
    // One recorded send. fromPort is the sending socket's own port, while address and port are the
    // destination.
    struct Datagram {
        uint16_t fromPort;
        Bytes bytes;
        std::string address;
        uint16_t port;
        uint32_t flags;
    };

    // A socket without a network: sends go into the net's record, and receiving happens when a
    // test calls the handler through deliver(). It is made with new and frees itself in close(),
    // so a pointer to it must not be used after that call.
    class Socket final : public qen::IUDPSocket {
    public:
        Socket(FakeUdpNet* net, uint16_t port, qen::IUDPHandler* handler) : net_(net), port_(port), handler_(handler) {}
        bool sendTo(const char* address, uint16_t port, const void* bytes, uint32_t length, uint32_t flags) override {
            const auto* p = static_cast<const uint8_t*>(bytes);
            // Bytes and address are copied because the caller's buffers need not outlive the call.
            // A null address is recorded as text, since building a std::string from a null pointer
            // is undefined.
            net_->sent.push_back(Datagram{port_, Bytes(p, p + length), address ? address : "<null>", port, flags});
            return true;
        }
        uint16_t getPort() override { return port_; }
        void close() override {
            // The set entry goes first, while net_ can still be read. After the delete no member
            // of this object may be touched.
            net_->live.erase(this);
            delete this;
        }
        qen::IUDPHandler* handler() const { return handler_; }

    private:
        FakeUdpNet* net_;
        uint16_t port_;
        qen::IUDPHandler* handler_;
    };

    void install() {
        standin::setUdpSocketFactory([this](uint16_t port, qen::IUDPHandler* handler) -> qen::IUDPSocket* {
            // Noted before the busy check, so that refused ports also show up in attempts and a
            // test can see the whole search.
            attempts.push_back(port);
            if (busy.count(port)) return nullptr;
            auto* s = new Socket(this, port, handler);
            live.insert(s);
            return s;
        });
    }
    ~FakeUdpNet() {
        standin::setUdpSocketFactory(nullptr);
        // Walks a copy of the set, because close() erases the socket from live and would
        // invalidate the iterator of a loop over live itself.
        for (Socket* s : std::set<Socket*>(live)) s->close();
    }

    // Gives null both for no socket and for more than one, so a test cannot deliver to an
    // arbitrary one of several.
    Socket* only() const { return live.size() == 1 ? *live.begin() : nullptr; }
    // A datagram arriving at the one live socket.
    void deliver(const Bytes& bytes, const char* fromAddress = kSender, uint16_t fromPort = 6000) {
        Socket* s = only();
        // A failed ASSERT here leaves only deliver(), not the calling test, which carries on with
        // a recorded failure.
        ASSERT_NE(s, nullptr) << "no socket to receive on";
        // The handler runs inside this call, so its effects can be checked as soon as deliver()
        // returns.
        s->handler()->OnRecv(s, bytes.data(), static_cast<uint32_t>(bytes.size()), fromAddress, fromPort);
    }

    std::set<uint16_t> busy;
    std::vector<uint16_t> attempts;
    std::set<Socket*> live;
    std::vector<Datagram> sent;
};

// Records the messages of the modules it is registered for.
class ProbeHandler final : public IMessageHandler {
public:
    struct Seen {
        uint16_t module;
        uint32_t action;
        Bytes body;
    };
    void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) override {
        const auto* p = static_cast<const uint8_t*>(body);
        // The body is copied because it may lie in a buffer that ends with the dispatch, such as
        // the local message in fromServer(). A missing header is recorded as module 0.
        seen.push_back(Seen{head ? head->module : uint16_t{0}, action, Bytes(p, p + bodyLength)});
    }
    std::vector<Seen> seen;
};

// ---------------------------------------------------------------- fixture

class GatewayTest : public HostFixture {
protected:
    // The base sets up the host first. The socket factory and machine id must be in place before a
    // test starts the client, because start() binds a port and sends the id.
    void SetUp() override {
        HostFixture::SetUp();
        net_.install();
        standin::setMachineId("MACHINE-0042");
    }
    void TearDown() override {
        // The dispatcher holds a plain pointer to probe_, so each registration is withdrawn while
        // the host still exists.
        for (uint16_t m : probedModules_) host().getMessageDispatcher()->unregisterHandler(m);
        HostFixture::TearDown();
        // Checked after the base teardown, which unloads the client, and before net_ is destroyed,
        // since its destructor would close leftover sockets without a word.
        EXPECT_TRUE(net_.live.empty()) << "a UDP socket outlived the unload";
    }

    // Fetched on each use rather than stored, because resetProcessState() destroys the instance
    // and a kept reference would dangle.
    GatewayClient& gw() { return GatewayClient::getInstance(); }
    // One probe serves all the modules a test asks for; Seen::module tells their messages apart.
    // The list lets TearDown() undo each registration.
    void probe(uint16_t module) {
        host().getMessageDispatcher()->registerHandler(module, &probe_);
        probedModules_.push_back(module);
    }
    // A module-5 message as the server's connection hands it to the dispatcher.
    void fromServer(uint16_t action, const Bytes& body) {
        const Bytes m = serverMessage(kGatewayModule, action, body);
        host().getMessageDispatcher()->dispatch(m.data(), static_cast<uint32_t>(m.size()));
    }
    std::vector<Bytes> sentBytes() const {
        std::vector<Bytes> out;
        // The const_cast is needed only because host() is not a const method; nothing is changed
        // through it. Every call also checks that each message sent so far carried flags 0.
        for (const standin::SentMessage& m : const_cast<GatewayTest*>(this)->host().sentMessages()) {
            EXPECT_EQ(m.flags, 0u);
            out.push_back(m.bytes);
        }
        return out;
    }
    // Starts the client and drops the traces of the start, namely the NAT report and the port
    // attempts. A later check for no sent messages then speaks only of what the test itself
    // caused.
    void startClean() {
        gw().start();
        host().clearRecords();
        net_.attempts.clear();
    }
    // The NAT report the client should send.
    static Bytes natReport(uint8_t nated, uint16_t port, const std::string& machine, uint32_t token) {
        // The body is one flag byte, a 2-byte port, 24 bytes of machine id and the 4-byte token,
        // 31 bytes in all.
        Bytes body{nated};
        put16(body, port);
        Bytes name(24, 0);
        // At most 23 characters are copied into the zero-filled field, so a zero byte always ends
        // it. An id of 40 characters gives 23 of them and one zero; the 12 of MACHINE-0042 leave
        // 12 zeros.
        std::copy_n(machine.begin(), std::min<std::size_t>(machine.size(), 23), name.begin());
        append(body, name);
        put32(body, token);
        return gatewayRequest(MSG_GATEWAY_NAT_INFO, body);
    }
    size_t traceCount(uint32_t level, const std::string& utf8) const {
        size_t n = 0;
        // Trace lines hold GBK text, so the search text is converted before comparing. Plain ASCII
        // is the same in both encodings.
        const std::string needle = standin::utf8ToGbk(utf8);
        for (const standin::TraceLine& l : standin::traceLines())
            if (l.level == level && l.text.find(needle) != std::string::npos) ++n;
        return n;
    }

    FakeUdpNet net_;
    ProbeHandler probe_;
    std::vector<uint16_t> probedModules_;
};

// A payload as the gateway would send it over the connection: module 33.
const Bytes kWorldPayload = serverMessage(33, 7, Bytes{0xAA, 0xBB, 0xCC});

// ---------------------------------------------------------------- start and stop

TEST_F(GatewayTest, FirstStartBindsTheFirstPortArmsTheTimerTakesModuleFiveAndReports) {
    writeFile("config.ini", "[Network]\nip=127.0.0.1\nport=17000\n");  // no EnableUDP, no is_nated
    // A non-zero token makes it visible both that the report carries it and that sending clears
    // it.
    gResumeToken = 0x11223344;

    gw().start();

    // One attempt also shows that a missing EnableUDP counts as on.
    EXPECT_EQ(net_.attempts, (std::vector<uint16_t>{7278}));
    ASSERT_NE(gw().socket(), nullptr);
    EXPECT_EQ(gw().udpPort(), 7278);
    ASSERT_EQ(host().timers().size(), 1u);
    const standin::TimerEntry& t = host().timers()[0];
    EXPECT_EQ(t.id, 0u);
    EXPECT_EQ(t.intervalMs, 300u);
    EXPECT_EQ(t.handler, static_cast<qen::TimerHandler*>(&gw()));
    EXPECT_EQ(t.remaining, qen::kTimerEndless);
    EXPECT_EQ(host().messageHandler(5), static_cast<IMessageHandler*>(&gw()));
    // is_nated missing reads as 255, so the client counts as behind a NAT.
    EXPECT_EQ(sentBytes(), (std::vector<Bytes>{natReport(1, 7278, "MACHINE-0042", 0x11223344)}));
    EXPECT_EQ(gResumeToken, 0u) << "the token goes with one report only";
    EXPECT_EQ(host().sentMessages()[0].bytes.size(), 6u + GatewayClient::kNatInfoSize);
}

TEST_F(GatewayTest, NatReportTakesIsNatedAndCutsALongMachineId) {
    struct Case {
        const char* isNated;
        uint8_t expected;
    };
    // Any value other than 0 reports as behind a NAT, including a negative one: -3 goes out as 1.
    for (const Case& c : {Case{"0", 0}, Case{"1", 1}, Case{"-3", 1}}) {
        SCOPED_TRACE(c.isNated);
        writeFile("config.ini", std::string("[Network]\nEnableUDP=1\nis_nated=") + c.isNated + "\n");
        const std::string longId(40, 'm');
        standin::setMachineId(longId);
        host().clearRecords();
        gw().sendNatInfo();
        // The client was never started here, so there is no socket and the report names port 7277
        // even though UDP is turned on.
        EXPECT_EQ(sentBytes(), (std::vector<Bytes>{natReport(c.expected, 7277, longId, 0)}));
    }
}

TEST_F(GatewayTest, BusyPortsAreSkippedInRisingOrder) {
    net_.busy = {7278, 7279};
    gw().start();
    // The search stops at the first port that binds: 7278 and 7279 are refused, 7280 is taken and
    // nothing above it is tried.
    EXPECT_EQ(net_.attempts, (std::vector<uint16_t>{7278, 7279, 7280}));
    EXPECT_EQ(gw().udpPort(), 7280);
    ASSERT_EQ(sentBytes().size(), 1u);
    EXPECT_EQ(sentBytes()[0], natReport(0, 7280, "MACHINE-0042", 0));
}

TEST_F(GatewayTest, NoFreePortReportsTheUnboundPortAndStillTakesTimerAndModule) {
    // Both ends count, so this blocks 7378 - 7278 + 1 = 101 ports, the whole range the client
    // tries.
    for (uint16_t p = 7278; p <= 7378; ++p) net_.busy.insert(p);
    gw().start();
    ASSERT_EQ(net_.attempts.size(), 101u);
    EXPECT_EQ(net_.attempts.front(), 7278);
    EXPECT_EQ(net_.attempts.back(), 7378);
    EXPECT_EQ(gw().socket(), nullptr);
    EXPECT_EQ(gw().udpPort(), GatewayClient::kUnboundPort);
    // 7277, one below the range, stands for having no socket, so the server is still sent a report
    // and can tell the two cases apart.
    EXPECT_EQ(sentBytes(), (std::vector<Bytes>{natReport(0, 7277, "MACHINE-0042", 0)}));
    EXPECT_TRUE(host().hasTimer(0, &gw()));
    EXPECT_EQ(host().messageHandler(5), static_cast<IMessageHandler*>(&gw()));

    // The next connection tries the same range again, not beyond it.
    net_.attempts.clear();
    net_.busy.erase(7300);
    gw().start();
    // From 7278 up to the freed 7300 makes 23 attempts, which shows that the search begins again
    // at the bottom instead of going on from where it ended.
    ASSERT_EQ(net_.attempts.size(), 23u);
    EXPECT_EQ(net_.attempts.back(), 7300);
    EXPECT_EQ(gw().udpPort(), 7300);
}

TEST_F(GatewayTest, UdpTurnedOffMakesNoSocketAndReportsTheUnboundPort) {
    writeFile("config.ini", "[Network]\nEnableUDP=0\nis_nated=0\n");
    gw().start();
    EXPECT_TRUE(net_.attempts.empty());
    EXPECT_EQ(gw().socket(), nullptr);
    EXPECT_EQ(sentBytes(), (std::vector<Bytes>{natReport(0, 7277, "MACHINE-0042", 0)}));
}

TEST_F(GatewayTest, SecondStartWithASocketOnlyReportsAgain) {
    gw().start();
    qen::IUDPSocket* first = gw().socket();
    gw().start();
    EXPECT_EQ(gw().socket(), first);
    EXPECT_EQ(net_.attempts.size(), 1u);
    EXPECT_EQ(net_.live.size(), 1u);
    // Two reports against one bind and one timer: the second start neither replaces the socket nor
    // arms another timer.
    EXPECT_EQ(sentBytes().size(), 2u);
    EXPECT_EQ(host().timers().size(), 1u);
}

TEST_F(GatewayTest, StopClosesTheSocketKillsTheTimerAndGivesModuleFiveBack) {
    gw().start();
    gw().stop();
    EXPECT_TRUE(net_.live.empty());
    EXPECT_EQ(gw().socket(), nullptr);
    EXPECT_EQ(gw().udpPort(), GatewayClient::kUnboundPort);
    EXPECT_FALSE(host().hasTimer(0, &gw()));
    EXPECT_EQ(host().messageHandler(5), nullptr);
    // A stop without a start, or a second one, is harmless.
    gw().stop();
    EXPECT_TRUE(host().leftoverRegistrations().empty());
}

TEST_F(GatewayTest, NoResumeIsSetByTheServerAndClearedByTheNextBind) {
    gw().start();
    // The server sets the flag with an empty body. What clears it is binding a socket, not the
    // call to start() as such, hence the two different starts below.
    fromServer(MSG_GATEWAY_NO_RESUME, {});
    EXPECT_TRUE(gw().noResume());
    gw().start();  // the socket exists: only a report
    EXPECT_TRUE(gw().noResume());
    gw().stop();
    gw().start();
    EXPECT_FALSE(gw().noResume());
}

// ---------------------------------------------------------------- broadcasts

TEST_F(GatewayTest, BroadcastToTwoPeersWithOneAckResendsThenRelaysNamingOnlyTheOther) {
    probe(33);
    startClean();
    fromServer(MSG_GATEWAY_BROADCAST, broadcastOrder(77, {{1, kPeerA, 5001}, {2, kPeerB, 5002}}, kWorldPayload));

    // Dispatched to this client as if it had come over the connection.
    ASSERT_EQ(probe_.seen.size(), 1u);
    EXPECT_EQ(probe_.seen[0].module, 33);
    EXPECT_EQ(probe_.seen[0].action, 7u);
    EXPECT_EQ(probe_.seen[0].body, (Bytes{0xAA, 0xBB, 0xCC}));
    // One datagram per peer, naming the peer's own address.
    ASSERT_EQ(net_.sent.size(), 2u);
    // The address inside the datagram is the recipient's own. The peer copies it into its
    // acknowledgement, and that is how the sender knows which peer to strike off the record.
    EXPECT_EQ(net_.sent[0].bytes, dataDatagram(77, kPeerA, kWorldPayload));
    EXPECT_EQ(net_.sent[0].address, kPeerAText);
    EXPECT_EQ(net_.sent[0].port, 5001);
    EXPECT_EQ(net_.sent[0].flags, 0u);
    EXPECT_EQ(net_.sent[1].bytes, dataDatagram(77, kPeerB, kWorldPayload));
    EXPECT_EQ(net_.sent[1].address, kPeerBText);
    EXPECT_EQ(net_.sent[1].port, 5002);

    net_.deliver(ackDatagram(77, kPeerA), kPeerAText, 5001);
    ASSERT_NE(gw().pendingRecord(77), nullptr);
    // Only peer A is struck off; the record stays as long as one peer is missing.
    EXPECT_EQ(gw().pendingRecord(77)->peers.size(), 1u);

    host().advance(800);  // ticks at 300 and 600: not yet overdue
    EXPECT_EQ(net_.sent.size(), 2u);
    host().advance(100);  // tick at 900: one resend, to the peer still missing
    ASSERT_EQ(net_.sent.size(), 3u);
    EXPECT_EQ(net_.sent[2].bytes, dataDatagram(77, kPeerB, kWorldPayload));
    EXPECT_EQ(net_.sent[2].address, kPeerBText);
    EXPECT_TRUE(host().sentMessages().empty());

    host().advance(300);  // tick at 1200: the gateway relays
    // The relay request names the packet id, a count and then only the ids of the missing peers,
    // without address or port, followed by the full payload. Here that is 77, one peer, peer 2 and
    // the 9 payload bytes.
    Bytes relay;
    put32(relay, 77);
    relay.push_back(1);
    put32(relay, 2);
    append(relay, kWorldPayload);
    EXPECT_EQ(sentBytes(), (std::vector<Bytes>{gatewayRequest(MSG_GATEWAY_BROADCAST_RELAY, relay)}));
    EXPECT_EQ(gw().pendingRecord(77), nullptr);

    // Ten more timer periods pass to show that the relay ended the broadcast: no further resend
    // and no second relay.
    host().advance(3000);
    EXPECT_EQ(net_.sent.size(), 3u);
    EXPECT_EQ(sentBytes().size(), 1u);
}

TEST_F(GatewayTest, AckOfEveryPeerEndsTheBroadcast) {
    startClean();
    fromServer(MSG_GATEWAY_BROADCAST, broadcastOrder(5, {{1, kPeerA, 5001}, {2, kPeerB, 5002}}, kWorldPayload));
    // Delivered from kSender and port 6000, which belong to neither peer. It still counts for peer
    // B, because the match is by packet id and the address inside the acknowledgement, not by
    // where it came from.
    net_.deliver(ackDatagram(5, kPeerB));
    net_.deliver(ackDatagram(5, 0x01020304));  // names no peer of the record
    net_.deliver(ackDatagram(99, kPeerA));     // no such broadcast
    EXPECT_EQ(gw().pendingCount(), 1u);
    net_.deliver(ackDatagram(5, kPeerA));
    EXPECT_EQ(gw().pendingCount(), 0u);
    // Runs past 900 and 1200, the ticks at which an open broadcast would be resent and relayed.
    host().advance(2000);
    EXPECT_EQ(net_.sent.size(), 2u);
    EXPECT_TRUE(host().sentMessages().empty());
}

TEST_F(GatewayTest, WithoutASocketTheBroadcastGoesByRelayOnly) {
    for (uint16_t p = 7278; p <= 7378; ++p) net_.busy.insert(p);
    probe(33);
    startClean();
    fromServer(MSG_GATEWAY_BROADCAST, broadcastOrder(8, {{4, kPeerA, 5001}}, kWorldPayload));
    EXPECT_EQ(probe_.seen.size(), 1u);
    // At 900 the resend falls due but there is no socket to send on. The relay still waits for the
    // next tick, at 1200, so the timing is the same as with a socket.
    host().advance(900);
    EXPECT_TRUE(host().sentMessages().empty());
    host().advance(300);
    ASSERT_EQ(sentBytes().size(), 1u);
    // Offset 4 is the low byte of the action, after the two ids and the 2-byte module.
    EXPECT_EQ(sentBytes()[0][4], MSG_GATEWAY_BROADCAST_RELAY);
}

TEST_F(GatewayTest, APayloadTooLongForADatagramGoesByRelayOnly) {
    probe(33);
    startClean();
    // With its 6-byte header the payload is 70006 bytes, above the 65535 that a 16-bit length can
    // express.
    const Bytes big = serverMessage(33, 9, Bytes(70000, 0x42));
    fromServer(MSG_GATEWAY_BROADCAST, broadcastOrder(12, {{6, kPeerA, 5001}}, big));
    EXPECT_EQ(probe_.seen.size(), 1u);
    EXPECT_TRUE(net_.sent.empty()) << "its length does not fit the datagram's u16";
    host().advance(1200);
    EXPECT_TRUE(net_.sent.empty());
    ASSERT_EQ(sentBytes().size(), 1u);
    const Bytes relay = sentBytes()[0];
    // The parts are the header (6), packet id (4), peer count (1), one peer id (4) and the
    // payload.
    ASSERT_EQ(relay.size(), 6u + 4 + 1 + 4 + big.size());
    // The payload is the tail of the request, so it is compared by counting back from the end; it
    // must arrive uncut.
    EXPECT_TRUE(std::equal(big.begin(), big.end(), relay.end() - static_cast<std::ptrdiff_t>(big.size())));
}

TEST_F(GatewayTest, PendingBroadcastsSurviveAStopAndAreResentAfterTheNextStart) {
    startClean();
    fromServer(MSG_GATEWAY_BROADCAST, broadcastOrder(3, {{1, kPeerA, 5001}}, kWorldPayload));
    gw().stop();
    // Time goes on while the client is stopped, so the record is long overdue by the next start.
    host().advance(5000);  // no timer while stopped
    EXPECT_EQ(net_.sent.size(), 1u);
    gw().start();
    net_.sent.clear();
    host().clearRecords();
    // The first tick after the restart already resends, where a fresh order waits until its third.
    // The wait is measured by elapsed time, not by ticks counted.
    host().advance(300);
    ASSERT_EQ(net_.sent.size(), 1u);
    EXPECT_EQ(net_.sent[0].bytes, dataDatagram(3, kPeerA, kWorldPayload));
    // One more tick and the gateway relays, the same single period after the resend as in an
    // uninterrupted run.
    host().advance(300);
    ASSERT_EQ(sentBytes().size(), 1u);
    EXPECT_EQ(gw().pendingCount(), 0u);
}

TEST_F(GatewayTest, ADuplicateOrderKeepsTheFirstRecordAndFreesItsOwnPayload) {
    probe(33);
    // Taken before the start, so the comparison at the end covers everything the client allocates,
    // not only the two payloads.
    const int64_t blocksBefore = standin::allocCounters().blocksLive;
    startClean();
    fromServer(MSG_GATEWAY_BROADCAST, broadcastOrder(9, {{1, kPeerA, 5001}}, kWorldPayload));
    const Bytes other = serverMessage(33, 8, Bytes(40, 0x55));
    // Same packet id 9 but another peer and another payload, so the kept record shows which of the
    // two orders won.
    fromServer(MSG_GATEWAY_BROADCAST, broadcastOrder(9, {{2, kPeerB, 5002}}, other));
    EXPECT_EQ(probe_.seen.size(), 2u) << "each order is dispatched to this client";
    ASSERT_EQ(gw().pendingCount(), 1u);
    const GatewayClient::BroadcastRecord* kept = gw().pendingRecord(9);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Bytes(kept->payload.begin(), kept->payload.end()), kWorldPayload);
    ASSERT_EQ(kept->peers.size(), 1u);
    EXPECT_EQ(kept->peers[0].peerId, 1u);

    // Unloading frees the one kept record. The block count can return to its old value only if the
    // second order's payload was freed as well.
    resetProcessState();
    EXPECT_EQ(standin::allocCounters().blocksLive, blocksBefore);
}

TEST_F(GatewayTest, ShortOrMalformedBroadcastOrdersAreDropped) {
    probe(33);
    startClean();
    // Shorter than 15 bytes: ignored without a line.
    fromServer(MSG_GATEWAY_BROADCAST, Bytes(14, 0));
    fromServer(MSG_GATEWAY_BROADCAST, {});
    EXPECT_TRUE(standin::traceLines().empty());
    // A peer entry cut short by the end of the body.
    Bytes cut = broadcastOrder(11, {{1, kPeerA, 5001}}, {});
    // Offset 4 is the peer count. Two peers need 5 + 20 = 25 bytes, but the body is made 20 long,
    // so the second entry has only 5 of its 10 bytes. The length passes the 15-byte minimum, and
    // only the check against the count can catch it.
    cut[4] = 2;
    cut.resize(20);
    fromServer(MSG_GATEWAY_BROADCAST, cut);
    EXPECT_EQ(traceCount(8, "ERROR: 错误的P2P广播包"), 1u);
    EXPECT_TRUE(probe_.seen.empty());
    EXPECT_TRUE(net_.sent.empty());
    EXPECT_EQ(gw().pendingCount(), 0u);
    EXPECT_TRUE(standin::assertRecords().empty()) << "lengths are checked before reading";
}

TEST_F(GatewayTest, ABroadcastInsideABroadcastIsDroppedWithALine) {
    probe(33);
    startClean();
    // Each level an order whose payload is the next level's order, as one server message.
    Bytes nested = kWorldPayload;
    // Each level adds 6 header bytes and 15 of order, so the whole reaches 9 + 200 * 21 = 4209
    // bytes. Every level has its own packet id, so none can be dropped as a duplicate.
    for (uint32_t level = 0; level < 200; ++level)
        nested = serverMessage(kGatewayModule, MSG_GATEWAY_BROADCAST,
                               broadcastOrder(1000 + level, {{1, kPeerA, 5001}}, nested));
    // fromServer() puts its own header in front, so the outermost 6 bytes are taken off and only
    // the order's body is passed on.
    const Bytes outer(nested.begin() + 6, nested.end());
    fromServer(MSG_GATEWAY_BROADCAST, outer);
    // One line for 200 levels: the order is refused at the first inner broadcast instead of being
    // unpacked level by level.
    EXPECT_EQ(traceCount(8, "a broadcast order inside a broadcast order"), 1u);
    EXPECT_TRUE(probe_.seen.empty()) << "nothing of it reaches this client";
    EXPECT_TRUE(net_.sent.empty()) << "nor the peers";
    EXPECT_EQ(gw().pendingCount(), 0u);
    host().advance(2000);
    EXPECT_TRUE(host().sentMessages().empty()) << "nothing to relay";

    // A flat order beside it still goes through.
    fromServer(MSG_GATEWAY_BROADCAST, broadcastOrder(7, {{1, kPeerA, 5001}}, kWorldPayload));
    EXPECT_EQ(probe_.seen.size(), 1u);
    EXPECT_EQ(gw().pendingCount(), 1u);
}

TEST_F(GatewayTest, AFailedAllocationWhileKeepingAnOrderSendsNothing) {
    probe(33);
    startClean();
    // Taken after the start, so the client's own blocks are part of the baseline and only what a
    // failed order leaves behind would show.
    const standin::AllocCounters before = standin::allocCounters();
    // Makes the first allocation fail, then the second and so on, until the order gets through.
    // Each step that allocates is thereby tried as the point of failure, without the test knowing
    // how many there are.
    for (uint64_t failAt = 1;; ++failAt) {
        SCOPED_TRACE(failAt);
        standin::clearRecords();
        net_.sent.clear();
        probe_.seen.clear();
        standin::failAllocationAfter(failAt);
        fromServer(MSG_GATEWAY_BROADCAST, broadcastOrder(40, {{1, kPeerA, 5001}}, kWorldPayload));
        // Zero turns the failure off again before the checks, whose own allocations must succeed.
        standin::failAllocationAfter(0);
        // The order was kept, so this round ran without a harmful failure and the checks for a
        // failed round do not apply. Packet id 40 can be reused in each round because a failed one
        // leaves no record that would make it a duplicate.
        if (gw().pendingCount() == 1u) break;
        EXPECT_TRUE(probe_.seen.empty()) << "not dispatched";
        EXPECT_TRUE(net_.sent.empty()) << "not sent";
        EXPECT_EQ(standin::allocCounters().blocksLive, before.blocksLive) << "nothing leaked";
        EXPECT_EQ(traceCount(8, "GatewayClient::onMessage"), 1u) << "the failure is logged";
        // Ends the test if the order is still not kept by round 20; without it the loop would have
        // no bound.
        ASSERT_LT(failAt, 20u);
    }
    EXPECT_EQ(probe_.seen.size(), 1u);
    EXPECT_EQ(net_.sent.size(), 1u);
}

// ---------------------------------------------------------------- datagrams from peers

TEST_F(GatewayTest, ADataDatagramIsDispatchedAndAcknowledgedOnce) {
    probe(33);
    startClean();
    net_.deliver(dataDatagram(500, 0x7F000001, kWorldPayload), kSender, 6001);
    ASSERT_EQ(probe_.seen.size(), 1u);
    EXPECT_EQ(probe_.seen[0].body, (Bytes{0xAA, 0xBB, 0xCC}));
    ASSERT_EQ(net_.sent.size(), 1u);
    EXPECT_EQ(net_.sent[0].bytes, ackDatagram(500, 0x7F000001));
    // The acknowledgement goes back to the sender's address as the socket gave it.
    EXPECT_EQ(net_.sent[0].address, kSender);
    EXPECT_EQ(net_.sent[0].port, 6001);
    EXPECT_EQ(net_.sent[0].flags, 0u);

    // The same packet again: neither dispatched nor acknowledged, and no line.
    standin::clearRecords();
    net_.deliver(dataDatagram(500, 0x7F000001, kWorldPayload), kSender, 6001);
    EXPECT_EQ(probe_.seen.size(), 1u);
    EXPECT_EQ(net_.sent.size(), 1u);
    EXPECT_TRUE(standin::traceLines().empty());
}

TEST_F(GatewayTest, ForgedPeerDatagramsAreNeverDispatched) {
    probe(12);
    // Modules 12 and 33 are both probed, so a payload that slipped through to either would be
    // seen. Module 5 stays with the client itself and is checked through the token and the connect
    // requests.
    probe(33);
    gw().start();
    ASSERT_EQ(host().messageHandler(5), static_cast<IMessageHandler*>(&gw()));
    net_.sent.clear();

    Bytes token;
    put32(token, 0xDEADBEEF);
    Bytes redirect;
    putBE32(redirect, 0x01020304);
    putBE16(redirect, 80);
    struct Case {
        const char* what;
        Bytes payload;
    };
    // Every datagram built from these has a correct header and length, so the payload alone is the
    // reason for refusal: a message for module 5 or 12, or one of fewer than the 6 header bytes.
    const std::vector<Case> cases = {
        {"gateway resume token", serverMessage(5, MSG_GATEWAY_RESUME_TOKEN, token)},
        {"gateway redirect", serverMessage(5, MSG_GATEWAY_REDIRECT, redirect)},
        {"login server switch state", serverMessage(12, 2, Bytes{3, 0, 0, 0})},
        {"shorter than a header", Bytes{1, 5, 33, 0, 7}},
        {"empty", Bytes{}},
    };
    uint32_t id = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standin::clearRecords();
        // A new packet id for each case, since a repeated one could be skipped as already received
        // and would prove nothing about the payload.
        net_.deliver(dataDatagram(++id, kPeerA, c.payload));
        EXPECT_TRUE(probe_.seen.empty());
        EXPECT_TRUE(net_.sent.empty()) << "not acknowledged";
        EXPECT_EQ(traceCount(8, "ERROR: Recieved an invalid P2P broadcast data package."), 1u);
    }
    EXPECT_EQ(gResumeToken, 0u);
    EXPECT_TRUE(host().connectRequests().empty());
    // The ids of refused datagrams are not remembered; only accepted packets enter the received
    // set.
    EXPECT_EQ(gw().receivedIdCount(), 0u);
}

TEST_F(GatewayTest, InvalidDatagramsAreLoggedAndDropped) {
    probe(33);
    startClean();
    struct Case {
        const char* what;
        Bytes datagram;
        const char* line;
    };
    Bytes shortHeader{P2P_DATA, 1, 0, 0, 0, 2, 0, 0, 0, 3};  // 10 bytes: the length field cut
    // Two lines are told apart: anything wrong with a data datagram gives the data package line,
    // while an empty one, an unknown type or a cut acknowledgement gives the general line. Neither
    // text contains the other, so a search for one cannot match the other.
    const std::vector<Case> cases = {
        {"empty", {}, "ERROR: Recieved an invalid P2P broadcast package."},
        {"unknown type", {0x14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "ERROR: Recieved an invalid P2P broadcast package."},
        {"data header cut", shortHeader, "ERROR: Recieved an invalid P2P broadcast data package."},
        {"length above the bytes", dataDatagram(1, kPeerA, kWorldPayload, +1),
         "ERROR: Recieved an invalid P2P broadcast data package."},
        {"length below the bytes", dataDatagram(2, kPeerA, kWorldPayload, -1),
         "ERROR: Recieved an invalid P2P broadcast data package."},
        {"ack cut", {P2P_ACK, 1, 0, 0, 0, 2, 0, 0}, "ERROR: Recieved an invalid P2P broadcast package."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standin::clearRecords();
        net_.deliver(c.datagram);
        EXPECT_EQ(traceCount(8, c.line), 1u);
        // Together with the count above, this shows that the expected line is the only one
        // written.
        EXPECT_EQ(standin::traceLines().size(), 1u);
        EXPECT_TRUE(standin::assertRecords().empty());
    }
    EXPECT_TRUE(probe_.seen.empty());
    EXPECT_TRUE(net_.sent.empty());
}

TEST_F(GatewayTest, MoreThanAThousandReceivedIdsAreForgottenAtTheNextTick) {
    probe(33);
    startClean();
    // One more than the limit of a thousand. The clock stands still during the loop, so no tick
    // can clear the ids in between.
    for (uint32_t id = 1; id <= 1001; ++id) net_.deliver(dataDatagram(id, kPeerA, kWorldPayload));
    EXPECT_EQ(gw().receivedIdCount(), 1001u);
    host().advance(300);
    EXPECT_EQ(gw().receivedIdCount(), 0u);
    net_.deliver(dataDatagram(1, kPeerA, kWorldPayload));
    EXPECT_EQ(probe_.seen.size(), 1002u) << "a forgotten id is taken again";

    // At most a thousand are kept across ticks.
    host().advance(300);
    // Below the limit a tick leaves the ids alone, so duplicates are still recognised after it.
    EXPECT_EQ(gw().receivedIdCount(), 1u);
}

// ---------------------------------------------------------------- resume values

TEST_F(GatewayTest, ResumeValuesAreSetOnlyFromWholeBodies) {
    gw().start();
    Bytes token;
    put32(token, 0x01020304);
    // Three of the four token bytes: a short body leaves the old value in place instead of setting
    // part of it.
    fromServer(MSG_GATEWAY_RESUME_TOKEN, Bytes(token.begin(), token.begin() + 3));
    EXPECT_EQ(gResumeToken, 0u);
    fromServer(MSG_GATEWAY_RESUME_TOKEN, token);
    EXPECT_EQ(gResumeToken, 0x01020304u);

    fromServer(MSG_GATEWAY_NO_RESUME_FLAG, {});
    EXPECT_FALSE(gResumeBarred);
    // Any non-zero byte bars the resume, hence 2 and not just 1; a zero byte lifts the bar again.
    fromServer(MSG_GATEWAY_NO_RESUME_FLAG, Bytes{2});
    EXPECT_TRUE(gResumeBarred);
    fromServer(MSG_GATEWAY_NO_RESUME_FLAG, Bytes{0});
    EXPECT_FALSE(gResumeBarred);

    // The token goes out with the next report.
    host().clearRecords();
    gw().sendNatInfo();
    EXPECT_EQ(sentBytes(), (std::vector<Bytes>{natReport(0, 7278, "MACHINE-0042", 0x01020304)}));
    EXPECT_EQ(gResumeToken, 0u);
}

TEST_F(GatewayTest, UnloadFreesEverythingWhileTheHostStillExists) {
    const int64_t blocksBefore = standin::allocCounters().blocksLive;
    startClean();
    // The two orders have different ids and payload sizes, so two separate records are waiting
    // when the unload comes.
    fromServer(MSG_GATEWAY_BROADCAST, broadcastOrder(1, {{1, kPeerA, 5001}}, Bytes(600, 0x11)));
    fromServer(MSG_GATEWAY_BROADCAST, broadcastOrder(2, {{1, kPeerA, 5001}}, kWorldPayload));
    net_.deliver(dataDatagram(70, kPeerA, kWorldPayload));
    // Set to a non-zero value so that the check for 0 at the end shows the unload reset it.
    gResumeToken = 5;
    ASSERT_EQ(gw().pendingCount(), 2u);

    resetProcessState();
    // Asks for the pointer instead of calling gw(), so the check does not go through the accessor
    // that hands out an instance.
    EXPECT_EQ(GatewayClient::getInstancePtr(), nullptr);
    EXPECT_TRUE(net_.live.empty());
    EXPECT_TRUE(host().leftoverRegistrations().empty());
    EXPECT_EQ(standin::allocCounters().blocksLive, blocksBefore);
    EXPECT_EQ(gResumeToken, 0u);
}

// ---------------------------------------------------------------- ping replies

class PingTest : public GatewayTest {
protected:
    void SetUp() override {
        GatewayTest::SetUp();
        // Made after the base setup, when the host it works with exists, and deleted in TearDown()
        // before that host goes.
        replyer_ = new PingReplyer;
    }
    void TearDown() override {
        delete replyer_;
        GatewayTest::TearDown();
    }
    // The reply's body is the host's clock in milliseconds as 4 bytes, low byte first.
    Bytes pingReply(uint32_t clock) {
        Bytes body;
        put32(body, clock);
        return gatewayRequest(MSG_GATEWAY_PING_REPLY, body);
    }
    PingReplyer* replyer_ = nullptr;
};

TEST_F(PingTest, AFiveBytePingSetsTheValueAndIsAnsweredWithTheClock) {
    startClean();
    // A fixed clock makes the reply predictable; each byte differs, so a wrong byte order would
    // show.
    standin::setTickMs(0x00ABCDEF);
    Bytes ping;
    put32(ping, 187);
    // The fifth byte is separate from the value: 187 goes to the replyer, 9 is passed on to the
    // host.
    ping.push_back(9);
    fromServer(MSG_GATEWAY_PING, ping);
    EXPECT_EQ(replyer_->getLastValue(), 187u);
    EXPECT_EQ(standin::pingBytes(), (std::vector<uint8_t>{9}));
    EXPECT_EQ(sentBytes(), (std::vector<Bytes>{pingReply(0x00ABCDEF)}));
}

TEST_F(PingTest, APingOfAnyOtherLengthKeepsTheValueButIsAnswered) {
    startClean();
    Bytes ping;
    put32(ping, 50);
    ping.push_back(1);
    fromServer(MSG_GATEWAY_PING, ping);
    // Lengths on both sides of 5. Four bytes would hold a whole value and still leave the old one
    // in place, because only exactly 5 counts.
    for (size_t length : {0u, 4u, 6u}) {
        SCOPED_TRACE(length);
        host().clearRecords();
        // A different clock in each round (1000, 1004, 1006) shows that every reply reads the
        // clock anew.
        standin::setTickMs(static_cast<uint32_t>(1000 + length));
        fromServer(MSG_GATEWAY_PING, Bytes(length, 0x77));
        EXPECT_EQ(replyer_->getLastValue(), 50u);
        EXPECT_EQ(sentBytes(), (std::vector<Bytes>{pingReply(static_cast<uint32_t>(1000 + length))}));
    }
    // Only the first, 5-byte ping handed its extra byte to the host.
    EXPECT_EQ(standin::pingBytes().size(), 1u);
}

TEST_F(PingTest, OtherActionsReachTheReplyerButAreNotAnswered) {
    startClean();
    // The body has the right length for a ping, so the action alone keeps it from setting the
    // value.
    fromServer(99, Bytes(5, 1));
    fromServer(MSG_GATEWAY_PING_REPLY, Bytes(4, 1));
    EXPECT_TRUE(host().sentMessages().empty());
    EXPECT_EQ(replyer_->getLastValue(), 0u);
}

// ---------------------------------------------------------------- with the form manager

class GatewayFormTest : public GatewayTest {
protected:
    void SetUp() override {
        GatewayTest::SetUp();
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        manager_->switchToLoginForm();
        // Creating the manager and switching forms leaves records of its own; they are dropped so
        // that the tests count only what follows.
        standin::clearRecords();
        host().clearRecords();
    }
    void TearDown() override {
        // Released only while the global is still set, so a manager that is already gone is not
        // released again.
        if (gFormManager) manager_->release();
        GatewayTest::TearDown();
    }
    Bytes redirectBody(uint32_t ipv4, uint16_t port) {
        Bytes b;
        putBE32(b, ipv4);
        putBE16(b, port);
        return b;
    }
    IFormManager* manager_ = nullptr;
};

TEST_F(GatewayFormTest, ConnectingStartsTheClientThroughTheForm) {
    // Nothing here calls start() or stop(); the login form does it in answer to the host's connect
    // and disconnect events.
    host().raiseConnected();
    EXPECT_EQ(host().messageHandler(5), static_cast<IMessageHandler*>(&gw()));
    EXPECT_NE(gw().socket(), nullptr);
    ASSERT_FALSE(host().sentMessages().empty());
    EXPECT_EQ(host().sentMessages()[0].bytes, natReport(0, 7278, "MACHINE-0042", 0));
    host().raiseDisconnected(0);
    EXPECT_EQ(host().messageHandler(5), nullptr);
    EXPECT_TRUE(net_.live.empty());
}

TEST_F(GatewayFormTest, ARedirectMovesTheLoginConnection) {
    FormBase* login = gFormManager->getCurrentForm();
    ASSERT_NE(login, nullptr);
    host().raiseConnected();
    host().clearRecords();
    // Read after the first connection, so the rise by one below belongs to the redirect alone.
    const size_t filtersBefore = standin::netFiltersCreated();

    fromServer(MSG_GATEWAY_REDIRECT, redirectBody(0x7F000002, 17001));

    EXPECT_EQ(host().disconnectCount(), 1u);
    ASSERT_EQ(host().connectRequests().size(), 1u);
    EXPECT_EQ(host().connectRequests()[0].address, "127.0.0.2");
    EXPECT_EQ(host().connectRequests()[0].port, 17001);
    EXPECT_EQ(standin::netFiltersCreated(), filtersBefore + 1);
    ASSERT_EQ(host().netFilters().size(), 1u);
    EXPECT_EQ(host().connectionHandler(), static_cast<qen::IConnectionEventHandler*>(login));
    // The client stopped; the new connection starts it again.
    EXPECT_EQ(host().messageHandler(5), nullptr);
    EXPECT_TRUE(net_.live.empty());
    host().raiseConnected();
    EXPECT_EQ(host().messageHandler(5), static_cast<IMessageHandler*>(&gw()));
}

TEST_F(GatewayFormTest, ARedirectIsIgnoredWhenShortOrWhenTheLoginFormIsNotCurrent) {
    host().raiseConnected();
    host().clearRecords();
    const Bytes whole = redirectBody(0x7F000002, 17001);
    // Five of the six bytes: the port is cut, so the redirect is ignored and the connection stays.
    fromServer(MSG_GATEWAY_REDIRECT, Bytes(whole.begin(), whole.begin() + 5));
    EXPECT_TRUE(host().connectRequests().empty());
    EXPECT_EQ(host().disconnectCount(), 0u);

    gFormManager->switchToSelectActorForm();
    fromServer(MSG_GATEWAY_REDIRECT, whole);
    EXPECT_TRUE(host().connectRequests().empty());
    EXPECT_EQ(host().disconnectCount(), 0u);
    // The ignored redirect also leaves the client running, where an accepted one stops it.
    EXPECT_EQ(host().messageHandler(5), static_cast<IMessageHandler*>(&gw()));
}

TEST_F(GatewayFormTest, ResumeOkFiresReconnectSuccessWithAnEmptyText) {
    std::vector<std::string> texts;
    gFormManager->addEvent("OnReconnectSuccess");
    // The functor holds texts by reference, so the event must fire only while this test body is
    // running.
    gFormManager->subscribeEvent("OnReconnectSuccess", SubscriberSlot::fromFunctor([&texts](const EventArgs& args) {
                                     const auto* info = dynamic_cast<const InfoEventArgs*>(&args);
                                     // A wrong argument type is stored as a marker text, so it
                                     // fails the comparison below instead of being read through a
                                     // null pointer.
                                     texts.push_back(info ? info->text : "<not an InfoEventArgs>");
                                     return true;
                                 }));
    host().raiseConnected();
    fromServer(MSG_GATEWAY_RESUME_OK, {});
    // Exactly one entry, so the event fired once.
    EXPECT_EQ(texts, (std::vector<std::string>{""}));
}

TEST_F(GatewayFormTest, ThePingValueReachesTheHost) {
    host().raiseConnected();
    Bytes ping;
    put32(ping, 321);
    // Without this fifth byte the ping would be answered but its value ignored.
    ping.push_back(0);
    fromServer(MSG_GATEWAY_PING, ping);
    // No replyer is made in this test; the value gets here through the form manager's own handling
    // of pings.
    EXPECT_EQ(manager_->getPingValue(), 321u);
}

}  // namespace
