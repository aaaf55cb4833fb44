// What the transport hands to the server's message handling; every call comes on the
// loop thread with the server's mutex held.
#pragma once

#include <cstdint>
#include <string>

#include "Connection.h"
#include "WireBytes.h"

namespace loopback {

class TransportHandler {
public:
    virtual ~TransportHandler() = default;
    virtual void onAccepted(Connection& c) = 0;
    // One whole frame's message (header and body); it may be shorter than a header.
    virtual void onMessage(Connection& c, const Bytes& message) = 0;
    // The connection is about to close; its session is still there.
    virtual void onClosing(Connection& c) = 0;
    // Once per loop round, before the timers and timeouts.
    virtual void onRound(uint64_t nowMs) = 0;
    // A logged-in connection has been silent for the keep-alive time.
    virtual void onKeepAlive(Connection& c) = 0;
    virtual void onLine(const std::string& line) = 0;
};

}  // namespace loopback
