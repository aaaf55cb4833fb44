/*
 * Real UDP sockets on the loopback address, driven by polling. A created socket is bound, then
 * entered in a shared registry; pollUdpSockets walks a copy of that registry and drains each
 * socket, handing datagrams and errors to its handler on the polling thread. The registry lock is
 * never held while a handler runs, so handlers may create and close sockets. Closing takes a
 * socket out of the registry at once, but its deletion waits if its own handler is running.
 */
#include "host/morvek/UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>

namespace standin {
namespace {
class UdpSocket;

struct Registry {
    std::mutex mutex;
    std::vector<UdpSocket*> sockets;
};

// Never destroyed: a socket closed during the process's exit must still find it.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// Only compares the pointer and never follows it, because a socket from an older snapshot may
// already be deleted.
bool isLive(UdpSocket* s) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto& v = registry().sockets;
    return std::find(v.begin(), v.end(), s) != v.end();
}

class UdpSocket final : public qen::IUDPSocket {
public:
    UdpSocket(int fd, uint16_t port, qen::IUDPHandler* handler) : fd_(fd), port_(port), handler_(handler) {}

    bool sendTo(const char* address, uint16_t port, const void* bytes, uint32_t length, uint32_t) override {
        if (fd_ < 0 || !address || (!bytes && length != 0)) return false;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        // Dotted IPv4 text only: no name is looked up.
        if (::inet_pton(AF_INET, address, &to.sin_addr) != 1) return false;
        to.sin_port = htons(port);
        // MSG_NOSIGNAL makes a failure come back as -1 instead of raising a signal; -1 never
        // equals the length, so it answers false. An empty datagram succeeds with 0 == 0.
        const ssize_t n =
            ::sendto(fd_, bytes, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        return n == static_cast<ssize_t>(length);
    }

    uint16_t getPort() override { return port_; }

    // Leaves the registry first, so that no later poll picks the socket up. Outside a delivery the
    // object is gone when this returns.
    void close() override {
        {
            std::lock_guard<std::mutex> lock(registry().mutex);
            auto& v = registry().sockets;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
        }
        // Closed by its own handler: the handler may still read our buffer,
        // so the socket dies when the delivery returns.
        if (delivering_) {
            closed_ = true;
            return;
        }
        delete this;
    }

    // Delivers what is waiting, at most kDatagramsPerPoll; false when the
    // socket was closed meanwhile.
    bool drain() {
        // Marks the time a handler is running. Each guard's scope ends before closedDuringDelivery
        // is called, since its destructor writes to the socket and must not run after the delete.
        struct Delivering {
            UdpSocket* s;
            explicit Delivering(UdpSocket* socket) : s(socket) { s->delivering_ = true; }
            ~Delivering() { s->delivering_ = false; }
        };
        // The cap keeps one busy socket from holding up the others; what is left waits in the
        // kernel for the next poll. An interrupted receive is retried without counting.
        for (uint32_t delivered = 0; delivered < kDatagramsPerPoll;) {
            sockaddr_in from{};
            socklen_t len = sizeof(from);
            const ssize_t n =
                ::recvfrom(fd_, buffer_, sizeof(buffer_), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
                if (errno == EINTR) continue;
                // errno is saved before the handler runs, as calls made there may change it. Any
                // other error ends this drain after one report.
                const uint32_t error = static_cast<uint32_t>(errno);
                if (handler_) {
                    Delivering d(this);
                    handler_->OnError(this, error);
                }
                return !closedDuringDelivery();
            }
            // Zero bytes is a valid empty datagram, not an end of stream, so it counts and is
            // delivered with length 0.
            ++delivered;
            if (handler_) {
                char sender[INET_ADDRSTRLEN] = {};
                if (!::inet_ntop(AF_INET, &from.sin_addr, sender, sizeof sender)) sender[0] = 0;
                Delivering d(this);
                handler_->OnRecv(this, buffer_, static_cast<uint32_t>(n), sender, ntohs(from.sin_port));
            }
            // After false the object no longer exists: return without touching a member.
            if (closedDuringDelivery()) return false;
        }
        return true;
    }

    // Deletes the socket when its handler closed it during a delivery.
    bool closedDuringDelivery() {
        if (!closed_) return false;
        delete this;
        return true;
    }

    ~UdpSocket() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_;
    uint16_t port_;
    qen::IUDPHandler* handler_;
    bool delivering_ = false;
    bool closed_ = false;
    // 65536 bytes hold the largest UDP payload over IPv4 (65507), so no datagram is cut. The
    // handler gets a pointer into this buffer, and the next receive overwrites it.
    uint8_t buffer_[64 * 1024];
};
}  // namespace

// Answers null without a handler, or when the socket cannot be made or bound; the descriptor is
// closed on each failure after it was opened.
qen::IUDPSocket* createUdpSocketImpl(uint16_t port, qen::IUDPHandler* handler) {
    if (!handler) return nullptr;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(port);
    // No address reuse: a port that another socket holds is busy.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) != 0) {
        ::close(fd);
        return nullptr;
    }
    // Reads the bound address back, so that port 0, where the system picks a free port, still
    // gives getPort the real number.
    socklen_t len = sizeof(at);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len);
    auto* s = new (std::nothrow) UdpSocket(fd, ntohs(at.sin_port), handler);
    if (!s) {
        ::close(fd);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().sockets.push_back(s);
    return s;
}

void pollUdpSockets() {
    std::vector<UdpSocket*> snapshot;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        snapshot = registry().sockets;
    }
    // A handler may close sockets that come later in the snapshot, so each is checked again just
    // before its turn. Sockets created during the poll wait for the next one.
    for (UdpSocket* s : snapshot) {
        if (isLive(s)) s->drain();
    }
}

// One line for each socket not yet closed, in order of creation; one closed by its own handler is
// already missing here.
std::vector<std::string> liveUdpSockets() {
    std::vector<std::string> out;
    std::lock_guard<std::mutex> lock(registry().mutex);
    for (UdpSocket* s : registry().sockets) out.push_back("udp socket on port " + std::to_string(s->getPort()));
    return out;
}
}  // namespace standin
