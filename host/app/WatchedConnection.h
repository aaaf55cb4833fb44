// The headless client's server connection as the transcript sees it: it
// stands between the library and the host's real connection, says each
// request sent and each answer received in a readable line (never a secret),
// and otherwise passes everything through unchanged.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include "client/INetConnection.h"
#include "morvek/Connection.h"

namespace headless {

// Which way a message went: sent, refused by the connection (nothing went), received.
enum class Direction { kSent, kRefused, kReceived };

// A readable line for one message (header and body); never holds a password,
// a card value or a key.
// mode: the cipher mode of the connection's handshake (0xFF before one).
std::string describeMessage(const uint8_t* bytes, uint32_t length, Direction direction, uint8_t mode);

class WatchedConnection final : public INetConnection, public qen::IConnectionEventHandler {
public:
    using Sink = std::function<void(const std::string&)>;
    // inner: the host's connection; it must outlive this one.
    WatchedConnection(INetConnection& inner, Sink sink) : inner_(inner), sink_(std::move(sink)) {}

    // --- INetConnection (the library's side)
    bool connect(const char* address, uint16_t port) override;
    bool send(const void* bytes, uint32_t length, uint32_t flags) override;
    void disconnect() override;
    void setEventHandler(qen::IConnectionEventHandler* handler) override;
    bool isConnected() override { return inner_.isConnected(); }
    bool getRemoteAddress(std::string& address, uint16_t& port) override {
        return inner_.getRemoteAddress(address, port);
    }

    // --- qen::IConnectionEventHandler (the host connection's side)
    void OnAccept(INetConnection* connection, uint32_t value) override;
    void OnConnected(INetConnection* connection) override;
    void OnDisconnected(INetConnection* connection, uint32_t reason) override;
    void OnRecv(INetConnection* connection, const void* bytes, uint32_t length) override;
    void OnError(INetConnection* connection, uint32_t errorCode) override;

private:
    void say(const std::string& line) {
        if (sink_) sink_(line);
    }

    INetConnection& inner_;
    Sink sink_;
    qen::IConnectionEventHandler* handler_ = nullptr;
    uint8_t mode_ = 0xFF;
};

}  // namespace headless
