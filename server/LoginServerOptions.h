// What a loopback login server is told at start; most fields can also be changed while
// it runs (LoginServer's setters). The limits and timeouts are documented in
// server/README.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace loopback {

enum class Refusal : uint8_t {
    None,           // listen and serve
    NotListening,   // the port stays bound but does not listen: connects are refused
    CloseOnAccept,  // accept and close at once
};

// How a NAT report that carries a resume token is answered (a token of 0 is never
// answered: it is a fresh connection).
enum class ResumeAnswer : uint8_t {
    Auto,    // a token this server handed out and not used yet: resume ok, the new connection takes over
             // the session; any other token: switch state 0
    Accept,  // resume ok for any token (a known one still hands its session over)
    Refuse,  // switch state 0 for any token
    Ignore,  // logged only
};

struct LoginServerOptions {
    uint8_t cryptMode = 2;      // handshake mode; any value is sent as it is (0 and 2 are served)
    uint8_t keyLength = 16;     // length of the fresh random key of each connection (mode 2)
    bool autoHandshake = true;  // send the handshake when a connection is accepted
    uint32_t handshakeDelayMs = 0;
    uint32_t queueIntervalMs = 50;   // between two queue positions
    uint32_t requiredVersion = 0;    // 0: any client version
    uint32_t maxMatrixFailures = 3;  // wrong matrix answers before the client is sent back to login
    uint32_t pingIntervalMs = 0;     // 0: pings only on order
    uint32_t resumeTokenOnNat = 0;   // not 0: answer each NAT report with this resume token
    ResumeAnswer resumeAnswer = ResumeAnswer::Auto;
    uint32_t mapEntryAfter = 0;   // the map entry's u32 at offset 4
    uint32_t mapEntryBefore = 0;  // the map entry's u32 at offset 16
    bool recordSecrets = false;   // keep passwords, matrix answers, ID numbers and card codes in the request log
    Refusal refusal = Refusal::None;
    std::string accountFile;  // when set: loaded at start, written after every change

    // ---- limits
    uint32_t maxConnections = 512;          // open at once; further connects are accepted and closed
    int listenBacklog = 1024;               // the kernel caps it at net.core.somaxconn
    uint32_t maxLoginFailures = 5;          // refused logins on one connection before it is closed (0: no cap)
    size_t maxInputBytes = 256 * 1024;      // unread bytes of one connection (a frame is at most 64 KiB)
    size_t maxOutputBytes = 1024 * 1024;    // unsent bytes of one connection
    size_t maxLogEntries = 10000;           // per log (requests, sent messages, transcript): the oldest go
    size_t maxLogBytes = 16 * 1024 * 1024;  // per log, counting bodies and lines
    // Threads that check passwords, so that the loop never waits for a hash; 0: one per
    // two cores of the machine, 1 to 4.
    uint32_t passwordWorkers = 0;

    // ---- timeouts (0: none)
    uint32_t loginTimeoutMs = 30000;  // from accept until a login (or a resume) is accepted
    uint32_t idleTimeoutMs = 120000;  // nothing received for this long
    uint32_t keepAliveMs = 30000;     // a logged-in connection silent for this long is pinged (module 5, 13)
};

}  // namespace loopback
