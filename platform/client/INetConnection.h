// The one server connection of the host.
#pragma once
#include <cstdint>
#include <string>
#include "morvek/Connection.h"

class INetConnection {
public:
    virtual bool connect(const char* address, uint16_t port) = 0;
    virtual bool send(const void* bytes, uint32_t length, uint32_t flags) = 0;
    virtual void disconnect() = 0;
    // One handler at a time; null drops it.
    virtual void setEventHandler(qen::IConnectionEventHandler* handler) = 0;
    virtual bool isConnected() = 0;
    // The address and port of the connection's peer: true once a connection
    // came up, also after it broke (so it can be made again), until the next
    // connect.
    virtual bool getRemoteAddress(std::string& address, uint16_t& port) = 0;

protected:
    ~INetConnection() = default;
};
