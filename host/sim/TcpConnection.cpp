#include "host/sim/TcpConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/morvek/StandIn.h"

namespace standin {
TcpConnection::~TcpConnection() { close(); }

void TcpConnection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    state_ = kClosed;
    pendingError_ = 0;
    sendError_ = 0;
    in_.reset();
    std::vector<uint8_t>().swap(out_);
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
    hasRemote_ = false;
    remoteAddress_.clear();
    remotePort_ = 0;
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
    connectStartMs_ = tickMs();
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0) return true;  // done: poll reports it
    if (errno != EINPROGRESS) failLater(errno);
    return true;
}

bool TcpConnection::getRemoteAddress(std::string& address, uint16_t& port) {
    if (!hasRemote_) return false;
    address = remoteAddress_;
    port = remotePort_;
    return true;
}

bool TcpConnection::send(const void* bytes, uint32_t length, uint32_t flags) {
    if (state_ != kConnected || sendError_ || (!bytes && length != 0) || length > kMaxMessage) return false;
    if (out_.size() + kPrefixSize + length > kMaxUnsent) return false;
    hostcommon::appendFrame(out_, bytes, length);
    // Written now when the socket takes it; the rest goes at the next poll.
    // A send that found the connection broken did not go (the next poll reports it).
    flush();
    return sendError_ == 0;
}

void TcpConnection::disconnect() { close(); }

void TcpConnection::flush() {
    size_t done = 0;
    while (done < out_.size()) {
        const ssize_t n = ::send(fd_, out_.data() + done, out_.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        sendError_ = n < 0 ? errno : EPIPE;
        break;
    }
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(done));
}

bool TcpConnection::deliver(std::vector<uint8_t>& message) {
    const uint64_t generation = generation_;
    for (;;) {
        switch (in_.next(message)) {
            case hostcommon::FrameReader::kNone:
                return true;
            case hostcommon::FrameReader::kBad:
                close();
                if (qen::IConnectionEventHandler* h = handler_) h->OnDisconnected(this, kReasonBadFrame);
                return false;
            case hostcommon::FrameReader::kMessage:
                if (qen::IConnectionEventHandler* h = handler_)
                    h->OnRecv(this, message.data(), static_cast<uint32_t>(message.size()));
                // The handler may have sent, disconnected or connected again.
                if (generation != generation_) return false;
                break;
        }
    }
}

void TcpConnection::poll() {
    if (state_ == kConnecting) {
        int error = pendingError_;
        if (!error) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 0) <= 0) {
                // Still on its way: the host gives up after its timeout, long
                // before the kernel would.
                if (connectTimeoutMs_ == 0 || tickMs() - connectStartMs_ < connectTimeoutMs_) return;
                error = ETIMEDOUT;
            } else {
                socklen_t len = sizeof(error);
                if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
            }
        }
        if (error) {
            close();
            if (qen::IConnectionEventHandler* h = handler_) h->OnError(this, static_cast<uint32_t>(error));
            return;
        }
        state_ = kConnected;
        sockaddr_in peer{};
        socklen_t len = sizeof(peer);
        char text[INET_ADDRSTRLEN] = {};
        if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &len) == 0 &&
            ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text)) {
            remoteAddress_ = text;
            remotePort_ = ntohs(peer.sin_port);
            hasRemote_ = true;
        }
        const uint64_t generation = generation_;
        if (qen::IConnectionEventHandler* h = handler_) h->OnConnected(this);
        if (generation != generation_) return;
    }
    if (state_ != kConnected) return;
    if (!out_.empty() && !sendError_) flush();

    // Read what had arrived when the poll began, at most kReadPerPoll, and
    // hand out each message as it completes. Answers to what the handler
    // sends meanwhile wait for the next poll, so one frame never runs a
    // whole exchange. With nothing waiting, one read learns of an end.
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0 || waiting < 0) waiting = 0;
    const uint32_t quota = waiting > 0 ? std::min<uint32_t>(static_cast<uint32_t>(waiting), kReadPerPoll) : kReadChunk;
    std::vector<uint8_t> message;
    uint32_t readNow = 0;
    int broken = 0;
    bool ended = false;
    while (readNow < quota) {
        uint8_t chunk[kReadChunk];
        const size_t want = std::min<size_t>(sizeof chunk, quota - readNow);
        const ssize_t n = ::recv(fd_, chunk, want, 0);
        if (n > 0) {
            readNow += static_cast<uint32_t>(n);
            in_.feed(chunk, static_cast<size_t>(n));
            if (!deliver(message)) return;
            continue;
        }
        if (n == 0) {
            ended = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        broken = errno;
        break;
    }
    // A send may have been the first to learn of a reset (the kernel reports
    // it once); a send that found the stream closed after the peer's orderly
    // end is that end.
    if (!broken && sendError_ && !(ended && sendError_ == EPIPE)) broken = sendError_;
    if (broken) {
        close();
        if (qen::IConnectionEventHandler* h = handler_) h->OnError(this, static_cast<uint32_t>(broken));
    } else if (ended) {
        close();
        if (qen::IConnectionEventHandler* h = handler_) h->OnDisconnected(this, 0);
    }
}
}  // namespace standin
