#include "host/sim/TcpConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace standin {
namespace {
uint32_t u32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
}  // namespace

TcpConnection::~TcpConnection() { close(); }

void TcpConnection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    state_ = kClosed;
    pendingError_ = 0;
    in_.clear();
    out_.clear();
    ++generation_;
}

void TcpConnection::failLater(int error) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    state_ = kConnecting;  // the failure is reported by the next poll
    pendingError_ = error ? error : ECONNREFUSED;
}

bool TcpConnection::connect(const char* address, uint16_t port) {
    close();
    if (!address) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    const char* numeric = std::strcmp(address, "localhost") == 0 ? "127.0.0.1" : address;
    if (::inet_pton(AF_INET, numeric, &to.sin_addr) != 1) return false;
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    state_ = kConnecting;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0) return true;  // done: poll reports it
    if (errno != EINPROGRESS) failLater(errno);
    return true;
}

bool TcpConnection::send(const void* bytes, uint32_t length, uint32_t flags) {
    if (state_ != kConnected || (!bytes && length != 0) || length > kMaxMessage) return false;
    const uint8_t prefix[kPrefixSize] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                         static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    out_.insert(out_.end(), prefix, prefix + kPrefixSize);
    const auto* p = static_cast<const uint8_t*>(bytes);
    out_.insert(out_.end(), p, p + length);
    // Written now when the socket takes it; the rest goes at the next poll.
    return flush() || state_ == kConnected;
}

void TcpConnection::disconnect() { close(); }

bool TcpConnection::flush() {
    size_t done = 0;
    while (done < out_.size()) {
        const ssize_t n = ::send(fd_, out_.data() + done, out_.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(done));
        return false;  // the read side reports the broken connection
    }
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(done));
    return out_.empty();
}

void TcpConnection::poll() {
    if (state_ == kConnecting) {
        int error = pendingError_;
        if (!error) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 0) <= 0) return;  // still on its way
            socklen_t len = sizeof(error);
            if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
        }
        if (error) {
            close();
            if (qen::IConnectionEventHandler* h = handler_) h->OnError(this, static_cast<uint32_t>(error));
            return;
        }
        state_ = kConnected;
        const uint64_t generation = generation_;
        if (qen::IConnectionEventHandler* h = handler_) h->OnConnected(this);
        if (generation != generation_) return;
    }
    if (state_ != kConnected) return;
    if (!out_.empty()) flush();

    // Read what is there.
    uint32_t reason = 0;
    bool ended = false;
    for (;;) {
        uint8_t chunk[16 * 1024];
        const ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
        if (n > 0) {
            in_.insert(in_.end(), chunk, chunk + n);
            continue;
        }
        if (n == 0) {
            ended = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        ended = true;
        reason = static_cast<uint32_t>(errno);
        break;
    }

    // Hand over every whole message, one at a time.
    const uint64_t generation = generation_;
    size_t at = 0;
    while (in_.size() - at >= kPrefixSize) {
        const uint32_t length = u32At(in_.data() + at);
        if (length > kMaxMessage) {
            close();
            if (qen::IConnectionEventHandler* h = handler_) h->OnDisconnected(this, kReasonBadFrame);
            return;
        }
        if (in_.size() - at - kPrefixSize < length) break;
        // A copy: the handler may send, disconnect or connect again meanwhile.
        const std::vector<uint8_t> message(in_.begin() + static_cast<std::ptrdiff_t>(at + kPrefixSize),
                                           in_.begin() + static_cast<std::ptrdiff_t>(at + kPrefixSize + length));
        at += kPrefixSize + length;
        if (qen::IConnectionEventHandler* h = handler_)
            h->OnRecv(this, message.data(), static_cast<uint32_t>(message.size()));
        if (generation != generation_) return;
    }
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(at));

    if (ended) {
        close();
        if (qen::IConnectionEventHandler* h = handler_) h->OnDisconnected(this, reason);
    }
}
}  // namespace standin
