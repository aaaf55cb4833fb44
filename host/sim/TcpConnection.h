// The stand-in's real server connection: TCP over a non-blocking socket,
// driven by poll() once per frame on the host's thread. Events reach the
// handler only from poll():
//   OnConnected      the connect completed;
//   OnError(code)    the connect was refused or failed (errno value), did not
//                    complete within the connect timeout (ETIMEDOUT), or the
//                    established connection broke (reset, timed out: errno);
//   OnDisconnected   the peer closed in order (0), or broke the framing (90);
//   OnRecv           one whole message at a time.
//
// Framing on the stream (host/README.md, hostcommon/StreamFraming.h): each
// message travels behind a u32 little-endian count of its bytes; send() adds
// the prefix, OnRecv gets the message without it. A poll reads what had
// arrived when it began, at most kReadPerPoll bytes, and hands out each
// message as it completes, so a peer that floods the connection waits in the
// kernel and the connection holds at most kMaxBuffered bytes of the incoming
// stream; an answer to what a handler sends during a poll is read by the next.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "client/INetConnection.h"
#include "host/morvek/StandIn.h"
#include "hostcommon/FrameReader.h"
#include "hostcommon/StreamFraming.h"

namespace standin {
class TcpConnection final : public INetConnection {
public:
    static constexpr uint32_t kPrefixSize = hostcommon::kFramePrefixSize;
    // Largest message either way; a peer that announces more is cut off.
    static constexpr uint32_t kMaxMessage = hostcommon::kMaxFrameMessage;
    // Reason of OnDisconnected when the peer broke the framing.
    static constexpr uint32_t kReasonBadFrame = 90;  // EMSGSIZE
    // A connect not completed after this long on the host's clock fails with ETIMEDOUT.
    static constexpr uint32_t kConnectTimeoutMs = 10000;
    // Bytes taken from the socket at a time, and at most in one poll.
    static constexpr uint32_t kReadChunk = 16 * 1024;
    static constexpr uint32_t kReadPerPoll = 256 * 1024;
    // The most the connection holds of the incoming stream: a partial message and one chunk.
    static constexpr uint32_t kMaxBuffered = kPrefixSize + kMaxMessage + kReadChunk;
    // Bytes queued and not yet taken by the socket beyond which send() refuses.
    static constexpr uint32_t kMaxUnsent = 4u << 20;

    TcpConnection() = default;
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Starts a connect to a numeric IPv4 address ("localhost" is 127.0.0.1);
    // false when the address is not one or no socket could be made. A
    // connection already open is closed first, without an event.
    bool connect(const char* address, uint16_t port) override;
    // Queues one framed message; false unless connected, when too long, when
    // the connection broke or too much is waiting to be sent.
    bool send(const void* bytes, uint32_t length, uint32_t flags) override;
    // Closes at once; no event follows.
    void disconnect() override;
    void setEventHandler(qen::IConnectionEventHandler* handler) override {
        noteHostCall(handler ? "connection handler set" : "connection handler none");
        handler_ = handler;
    }
    bool isConnected() override { return state_ == kConnected; }
    // The peer of the last connection that came up, also after it ended, until the next connect.
    bool getRemoteAddress(std::string& address, uint16_t& port) override;

    // Completes a connect, writes what is queued, reads, raises the events.
    void poll();

    // For tests: the connect timeout in milliseconds of the host's clock (0: none).
    void setConnectTimeoutMs(uint32_t ms) { connectTimeoutMs_ = ms; }
    uint32_t connectTimeoutMs() const { return connectTimeoutMs_; }
    bool isConnecting() const { return state_ == kConnecting; }
    qen::IConnectionEventHandler* eventHandler() const { return handler_; }
    // Incoming bytes read and not handed out yet, and the memory that holds them.
    size_t bufferedBytes() const { return in_.buffered(); }
    size_t heldBytes() const { return in_.held(); }
    size_t unsentBytes() const { return out_.size(); }

private:
    enum State { kClosed, kConnecting, kConnected };
    void close();
    // Writes what the socket takes now; a hard error is kept for the next poll.
    void flush();
    // The error to report from the next poll, for a connect that failed at once.
    void failLater(int error);
    // Hands out every whole message read so far; false once the handler's
    // calls or a broken frame ended this connection.
    bool deliver(std::vector<uint8_t>& message);

    int fd_ = -1;
    State state_ = kClosed;
    int pendingError_ = 0;  // of a connect that failed at once
    int sendError_ = 0;     // of a send that found the connection broken
    uint32_t connectStartMs_ = 0;
    uint32_t connectTimeoutMs_ = kConnectTimeoutMs;
    uint64_t generation_ = 0;  // changes at every close, so poll notices a handler's disconnect
    qen::IConnectionEventHandler* handler_ = nullptr;
    hostcommon::FrameReader in_;
    std::vector<uint8_t> out_;
    std::string remoteAddress_;
    uint16_t remotePort_ = 0;
    bool hasRemote_ = false;
};
}  // namespace standin
