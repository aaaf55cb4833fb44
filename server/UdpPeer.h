// A client peer for the gateway's broadcasts: a UDP socket on 127.0.0.1 that logs the
// datagrams it receives, acknowledges data datagrams when told to, and sends any
// datagram a test scripts (forged ones included). Runs its own thread; thread-safe.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "WireBytes.h"

namespace loopback {

constexpr uint8_t kP2pData = 0x12;  // u32 packetId; u32 recipientIp; u16 payloadLength; payload
constexpr uint8_t kP2pAck = 0x13;   // u32 packetId; u32 recipientIp

struct PeerDatagram {
    Bytes raw;
    uint16_t fromPort = 0;
    uint8_t type = 0;
    bool wellFormed = false;  // the type's layout is whole (data: payloadLength matches)
    uint32_t packetId = 0;
    uint32_t recipientIp = 0;
    uint16_t payloadLength = 0;
    Bytes payload;
};

class UdpPeer {
public:
    explicit UdpPeer(bool autoAck = true);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool running() const { return running_.load(); }
    uint16_t port() const { return port_; }
    void setAutoAck(bool on);

    bool sendRaw(uint16_t toPort, const Bytes& datagram);
    bool sendData(uint16_t toPort, uint32_t packetId, uint32_t recipientIp, const Bytes& payload);
    bool sendAck(uint16_t toPort, uint32_t packetId, uint32_t recipientIp);

    std::vector<PeerDatagram> received() const;
    // The n-th (0-based) datagram received, waiting at most timeoutMs.
    std::optional<PeerDatagram> waitForDatagram(size_t nth, uint32_t timeoutMs) const;

    static PeerDatagram decode(const uint8_t* data, size_t length);

private:
    void loop();

    mutable std::mutex mu_;
    mutable std::condition_variable changed_;
    std::vector<PeerDatagram> received_;
    bool autoAck_;
    int fd_ = -1;
    int wakeFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace loopback
