// The gateway client: message module 5 of the server connection and the UDP
// link between clients.
//
// On every new connection it reports the NAT state, its UDP port, the machine
// id and the resume token. Broadcasts that the gateway orders are dispatched
// to this client and sent to each named peer over UDP; a peer that does not
// acknowledge within 800 ms gets one resend, and the peers still missing a
// tick later are handed back to the gateway for relaying.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>
#include "ModuleAlloc.h"
#include "client/IMessageDispatcher.h"
#include "morvek/Connection.h"
#include "morvek/Singleton.h"
#include "morvek/Timer.h"

// The resume values: they outlive the client (the game form reads them when
// the connection is lost).
// The token of the server for a resume, 0 for none; sent with the next NAT
// report and then forgotten.
extern uint32_t gResumeToken;
// The server forbids a resume.
extern bool gResumeBarred;

// Module 5, the gateway's messages.
constexpr uint16_t kGatewayModule = 5;
constexpr uint32_t MSG_GATEWAY_PING = 13;
constexpr uint32_t MSG_GATEWAY_PING_REPLY = 14;
constexpr uint32_t MSG_GATEWAY_NAT_INFO = 15;
constexpr uint32_t MSG_GATEWAY_BROADCAST = 16;
constexpr uint32_t MSG_GATEWAY_BROADCAST_RELAY = 17;
constexpr uint32_t MSG_GATEWAY_RESUME_TOKEN = 20;
constexpr uint32_t MSG_GATEWAY_NO_RESUME_FLAG = 21;
constexpr uint32_t MSG_GATEWAY_REDIRECT = 22;
constexpr uint32_t MSG_GATEWAY_NO_RESUME = 23;
constexpr uint32_t MSG_GATEWAY_RESUME_OK = 24;

// First byte of a datagram between clients.
constexpr uint8_t P2P_DATA = 0x12;
constexpr uint8_t P2P_ACK = 0x13;

class GatewayClient final : public qen::IUDPHandler,
                            public qen::TimerHandler,
                            public IMessageHandler,
                            public qen::Singleton<GatewayClient, 1>,
                            public ModuleAlloc {
public:
    // Forgets the resume token and the bar (an unload of the library).
    static void forgetResumeValues() noexcept;

    static constexpr uint16_t kUnboundPort = 7277;
    static constexpr uint16_t kLastPort = 7378;
    static constexpr uint32_t kTimerId = 0;
    static constexpr uint32_t kTimerPeriodMs = 300;
    static constexpr uint32_t kResendAfterMs = 800;
    static constexpr std::size_t kMaxReceivedIds = 1000;
    static constexpr uint32_t kNatInfoSize = 31;
    static constexpr uint32_t kBroadcastOrderMin = 15;

    struct BroadcastPeer {
        uint32_t peerId;
        uint32_t ipv4;  // first octet in the most significant byte
        uint16_t port;  // host order
    };
    using Bytes = std::vector<uint8_t, ModuleAllocator<uint8_t>>;
    using PeerList = std::vector<BroadcastPeer, ModuleAllocator<BroadcastPeer>>;
    // A broadcast this client sent and that not every peer acknowledged yet.
    struct BroadcastRecord {
        uint32_t packetId = 0;
        uint32_t sendTick = 0;  // the tick count when it was first sent
        int32_t resends = 0;
        Bytes payload;
        PeerList peers;
    };

    GatewayClient() noexcept;
    // At unload: the socket is closed, the timer killed, module 5 given back
    // and every pending payload freed, while the host still exists.
    ~GatewayClient();
    GatewayClient(const GatewayClient&) = delete;
    GatewayClient& operator=(const GatewayClient&) = delete;

    // On every new connection: binds a UDP port (unless one is bound or UDP is
    // turned off), arms the timer, takes module 5, then reports the NAT state.
    void start() noexcept;
    // The connection is gone: closes the socket, kills the timer, gives
    // module 5 back. Pending broadcasts and the received ids stay.
    void stop() noexcept;
    void sendNatInfo() noexcept;

    // qen::IUDPHandler
    void OnRecv(qen::IUDPSocket* socket, const uint8_t* bytes, uint32_t length, const char* senderAddress,
                uint16_t senderPort) override;
    void OnError(qen::IUDPSocket* socket, uint32_t errorCode) override;
    // qen::TimerHandler
    void OnTimer(uint32_t timerId) override;
    // IMessageHandler, module 5
    void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) override;

    // --- state, for the game form and the tests
    uint16_t udpPort() const noexcept { return udpPort_; }
    qen::IUDPSocket* socket() const noexcept { return socket_; }
    bool noResume() const noexcept { return noResume_; }
    std::size_t pendingCount() const noexcept { return pending_.size(); }
    const BroadcastRecord* pendingRecord(uint32_t packetId) const noexcept;
    std::size_t receivedIdCount() const noexcept { return receivedIds_.size(); }
    // How often start and stop were asked for.
    uint32_t startCount() const noexcept { return starts_; }
    uint32_t stopCount() const noexcept { return stops_; }

private:
    void onBroadcastData(const uint8_t* bytes, uint32_t length, const char* senderAddress, uint16_t senderPort);
    void onBroadcastAck(const uint8_t* bytes, uint32_t length);
    void sendAck(uint32_t packetId, uint32_t recipientIp, const char* toAddress, uint16_t toPort);
    void onBroadcastOrder(const void* body, uint32_t length);
    void sendToPeers(const BroadcastRecord& record);
    void relayThroughServer(const BroadcastRecord& record);
    void redirect(uint32_t ipv4, uint16_t port);
    void closeSocket() noexcept;
    void releaseHostRegistrations() noexcept;

    using PendingMap = std::map<uint32_t, BroadcastRecord, std::less<uint32_t>,
                                ModuleAllocator<std::pair<const uint32_t, BroadcastRecord>>>;
    using IdSet = std::set<uint32_t, std::less<uint32_t>, ModuleAllocator<uint32_t>>;

    uint16_t udpPort_ = kUnboundPort;
    qen::IUDPSocket* socket_ = nullptr;
    PendingMap pending_;
    IdSet receivedIds_;
    bool noResume_ = false;
    bool timerArmed_ = false;
    bool moduleTaken_ = false;
    uint32_t starts_ = 0;
    uint32_t stops_ = 0;
};
