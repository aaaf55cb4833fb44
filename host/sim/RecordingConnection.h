// The one server connection, recording only: connect requests, sent bytes and
// disconnects are kept; the host's driver raises the connection's events.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "client/INetConnection.h"
#include "host/morvek/StandIn.h"
#include "host/sim/StandInHost.h"

namespace standin {
class RecordingConnection final : public INetConnection {
public:
    bool connect(const char* address, uint16_t port) override;
    bool send(const void* bytes, uint32_t length, uint32_t flags) override;
    void disconnect() override;
    void setEventHandler(qen::IConnectionEventHandler* handler) override {
        noteHostCall(handler ? "connection handler set" : "connection handler none");
        handler_ = handler;
    }
    bool isConnected() override { return connected_; }
    // The address of the last connect request once raiseConnected() brought
    // it up (or the one a test set), kept after the connection ends, until
    // the next connect.
    bool getRemoteAddress(std::string& address, uint16_t& port) override;
    void setRemoteAddress(const std::string& address, uint16_t port);
    void clearRemoteAddress() { hasRemote_ = false; }

    qen::IConnectionEventHandler* eventHandler() const { return handler_; }

    // Events as the network would raise them, to the handler of the moment.
    void raiseConnected();
    void raiseDisconnected(uint32_t reason);
    void raiseError(uint32_t code);
    void receive(const std::vector<uint8_t>& bytes);

    const std::vector<ConnectRequest>& connectRequests() const { return connects_; }
    const std::vector<SentMessage>& sentMessages() const { return sent_; }
    uint32_t disconnectCount() const { return disconnects_; }
    void clearRecords();

private:
    qen::IConnectionEventHandler* handler_ = nullptr;
    bool connected_ = false;
    std::vector<ConnectRequest> connects_;
    std::vector<SentMessage> sent_;
    uint32_t disconnects_ = 0;
    std::string remoteAddress_;
    uint16_t remotePort_ = 0;
    bool hasRemote_ = false;
};
}  // namespace standin
