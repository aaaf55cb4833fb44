// The base library's connection-event interface and UDP socket.
#pragma once
#include <cstdint>
#include "morvek/Export.h"

class INetConnection;

namespace qen {
class IConnectionEventHandler {
public:
    virtual void OnAccept(INetConnection* connection, uint32_t value) = 0;
    virtual void OnConnected(INetConnection* connection) = 0;
    virtual void OnDisconnected(INetConnection* connection, uint32_t reason) = 0;
    virtual void OnRecv(INetConnection* connection, const void* bytes, uint32_t length) = 0;
    virtual void OnError(INetConnection* connection, uint32_t errorCode) = 0;

protected:
    ~IConnectionEventHandler() = default;
};

class IUDPSocket;

// Callbacks of a UDP socket, on the host's thread.
class IUDPHandler {
public:
    // A datagram from senderAddress (IPv4 as dotted text) and senderPort.
    virtual void OnRecv(IUDPSocket* socket, const uint8_t* bytes, uint32_t length, const char* senderAddress,
                        uint16_t senderPort) = 0;
    virtual void OnError(IUDPSocket* socket, uint32_t errorCode) = 0;

protected:
    ~IUDPHandler() = default;
};

class IUDPSocket {
public:
    // address: IPv4 as dotted text; flags: 0. False when the address is no
    // address or the datagram did not leave whole.
    virtual bool sendTo(const char* address, uint16_t port, const void* bytes, uint32_t length, uint32_t flags) = 0;
    virtual uint16_t getPort() = 0;
    // Closes the socket and drops the handler; the object is gone afterwards.
    virtual void close() = 0;

protected:
    ~IUDPSocket() = default;
};

// A socket bound on the given port, or null (for example when the port is busy).
MORVEK_API IUDPSocket* createUdpSocket(uint16_t port, IUDPHandler* handler);
}  // namespace qen
