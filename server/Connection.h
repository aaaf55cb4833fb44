// One accepted TCP connection: its socket, its buffers and timers (the transport's
// part) and its session (the modules' part).
#pragma once

#include <cstddef>
#include <cstdint>

#include "LoginFraming.h"
#include "Session.h"
#include "WireBytes.h"

namespace loopback {

struct Connection {
    uint64_t id = 0;
    int fd = -1;
    FrameCutter in;
    Bytes out;
    size_t outSent = 0;    // bytes at the front of out already written
    bool closing = false;  // close once the output is written
    bool dead = false;     // close now
    bool reset = false;    // close with a reset (linger 0) instead of a FIN
    uint64_t acceptedMs = 0;
    uint64_t lastInputMs = 0;
    uint64_t lastKeepAliveMs = 0;
    // A password check of this connection runs on a worker: its input waits, so that its
    // requests are still handled in the order they came, and its timeouts do not run.
    bool checking = false;
    bool authenticated = false;  // logged in or resumed: the login timeout is over
    Session session;

    size_t unsent() const { return out.size() - outSent; }
    bool open() const { return !dead && !closing; }
};

}  // namespace loopback
