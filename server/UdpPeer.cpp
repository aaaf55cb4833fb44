/*
 * Exchanges datagrams through one non-blocking loopback socket. The constructor binds it and
 * starts a thread whose loop drains the socket, decodes each datagram, appends it to a log and
 * acknowledges well-formed data when auto-ack is on. The mutex guards the log and the auto-ack
 * flag, and each arrival signals the condition variable that waitForDatagram sleeps on. Sends go
 * straight to the socket from the calling thread, without the mutex.
 */
#include "UdpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace loopback {
namespace {

constexpr size_t kMaxDatagrams = 10000;

sockaddr_in loopbackAddress(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

}  // namespace

// A failure returns early with running() false and port() 0; the destructor still closes whichever
// descriptor was opened. Binding to port 0 lets the system choose, so getsockname has to read the
// real port back.
UdpPeer::UdpPeer(bool autoAck) : autoAck_(autoAck) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd_ < 0 || wakeFd_ < 0) return;
    sockaddr_in a = loopbackAddress(0);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    running_ = true;
    thread_ = std::thread([this] { loop(); });
}

UdpPeer::~UdpPeer() {
    stop_ = true;
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        ssize_t r = write(wakeFd_, &one, sizeof one);
        (void)r;
    }
    // Joined before the descriptors are closed, so the loop can't poll or read a closed one.
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    if (wakeFd_ >= 0) close(wakeFd_);
}

void UdpPeer::setAutoAck(bool on) {
    std::lock_guard<std::mutex> l(mu_);
    autoAck_ = on;
}

PeerDatagram UdpPeer::decode(const uint8_t* data, size_t length) {
    PeerDatagram d;
    d.raw.assign(data, data + length);
    if (length == 0) return d;
    ByteReader r(data + 1, length - 1);
    d.type = data[0];
    if (d.type == kP2pData) {
        d.packetId = r.u32();
        d.recipientIp = r.u32();
        d.payloadLength = r.u16();
        // A 3-byte payload makes a datagram of 1 + 4 + 4 + 2 + 3 = 14 bytes. A header cut short
        // leaves both remaining() and payloadLength at 0, which would match, so ok() is tested
        // too.
        d.wellFormed = r.ok() && r.remaining() == d.payloadLength;
        if (d.wellFormed) d.payload = r.rest();
    } else if (d.type == kP2pAck) {
        d.packetId = r.u32();
        d.recipientIp = r.u32();
        d.wellFormed = r.ok();
    }
    return d;
}

void UdpPeer::loop() {
    uint8_t buf[65536];
    while (!stop_) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(fds, 2, 50) < 0) continue;
        // At most 64 datagrams per wake-up, so steady traffic can't keep the loop from seeing
        // stop_.
        for (int round = 0; round < 64; ++round) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0) break;
            PeerDatagram d = decode(buf, size_t(n));
            d.fromPort = ntohs(from.sin_port);
            bool ack;
            {
                std::lock_guard<std::mutex> l(mu_);
                ack = autoAck_ && d.type == kP2pData && d.wellFormed;
                // Once the log is full, later datagrams are left out of it but still acknowledged.
                if (received_.size() < kMaxDatagrams) received_.push_back(d);
            }
            changed_.notify_all();
            if (ack) sendAck(d.fromPort, d.packetId, d.recipientIp);
        }
    }
    running_ = false;
    changed_.notify_all();
}

bool UdpPeer::sendRaw(uint16_t toPort, const Bytes& datagram) {
    if (fd_ < 0) return false;
    sockaddr_in to = loopbackAddress(toPort);
    return sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           ssize_t(datagram.size());
}

bool UdpPeer::sendData(uint16_t toPort, uint32_t packetId, uint32_t recipientIp, const Bytes& payload) {
    // A longer payload would wrap the u16 length: 65536 would be written as 0.
    if (payload.size() > 0xFFFF) return false;
    ByteWriter w;
    w.u8(kP2pData).u32(packetId).u32(recipientIp).u16(uint16_t(payload.size())).bytes(payload);
    return sendRaw(toPort, w.data());
}

bool UdpPeer::sendAck(uint16_t toPort, uint32_t packetId, uint32_t recipientIp) {
    ByteWriter w;
    w.u8(kP2pAck).u32(packetId).u32(recipientIp);
    return sendRaw(toPort, w.data());
}

std::vector<PeerDatagram> UdpPeer::received() const {
    std::lock_guard<std::mutex> l(mu_);
    return received_;
}

std::optional<PeerDatagram> UdpPeer::waitForDatagram(size_t nth, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(mu_);
    // The predicate is tested before sleeping, so a datagram already logged is returned at once.
    if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return received_.size() > nth; }))
        return std::nullopt;
    return received_[nth];
}

}  // namespace loopback
