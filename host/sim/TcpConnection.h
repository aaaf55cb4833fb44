// The stand-in's real server connection: TCP over a non-blocking socket,
// driven by poll() once per frame on the host's thread. Events reach the
// handler only from poll(): OnConnected when the connect completes, OnError
// (errno value) when it is refused or fails, OnDisconnected (0 for an orderly
// close by the peer, else the errno value) when the connection ends, and
// OnRecv with one whole message at a time.
//
// Framing on the stream (host/README.md): each message travels behind a u32
// little-endian count of its bytes; send() adds the prefix, OnRecv gets the
// message without it.
#pragma once
#include <cstdint>
#include <vector>
#include "client/INetConnection.h"

namespace standin {
class TcpConnection final : public INetConnection {
public:
    static constexpr uint32_t kPrefixSize = 4;
    // Largest message either way; a peer that announces more is cut off.
    static constexpr uint32_t kMaxMessage = 64 * 1024;
    // Reason of OnDisconnected when the peer broke the framing.
    static constexpr uint32_t kReasonBadFrame = 90;  // EMSGSIZE

    TcpConnection() = default;
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Starts a connect to a numeric IPv4 address ("localhost" is 127.0.0.1);
    // false when the address is not one or no socket could be made. A
    // connection already open is closed first, without an event.
    bool connect(const char* address, uint16_t port) override;
    // Queues one framed message; false unless connected or when too long.
    bool send(const void* bytes, uint32_t length, uint32_t flags) override;
    // Closes at once; no event follows.
    void disconnect() override;
    void setEventHandler(qen::IConnectionEventHandler* handler) override { handler_ = handler; }
    bool isConnected() override { return state_ == kConnected; }

    // Completes a connect, writes what is queued, reads, raises the events.
    void poll();

    bool isConnecting() const { return state_ == kConnecting; }
    qen::IConnectionEventHandler* eventHandler() const { return handler_; }

private:
    enum State { kClosed, kConnecting, kConnected };
    void close();
    bool flush();
    // The error to report from the next poll, for a connect that failed at once.
    void failLater(int error);

    int fd_ = -1;
    State state_ = kClosed;
    int pendingError_ = 0;
    uint64_t generation_ = 0;  // changes at every close, so poll notices a handler's disconnect
    qen::IConnectionEventHandler* handler_ = nullptr;
    std::vector<uint8_t> in_;
    std::vector<uint8_t> out_;
};
}  // namespace standin
