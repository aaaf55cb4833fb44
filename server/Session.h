// The login dialogue's state of one connection.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "WireBytes.h"

namespace loopback {

enum class Phase : uint8_t { AwaitLogin, MatrixCard, SelectActor, Unlock, Queue, Game };

struct Session {
    bool handshakeSent = false;
    uint8_t mode = 0;
    Bytes key;
    Phase phase = Phase::AwaitLogin;
    std::string account;                       // the account logged in on this connection
    bool unlocked = false;                     // the forced login of a locked account went through
    std::map<std::string, Bytes> sentRecords;  // the 105-byte records of the last actor list
    uint8_t matrixKey[4] = {};
    uint16_t matrixToken = 0;
    uint8_t matrixRows[3] = {};
    uint8_t matrixColumns[3] = {};
    uint32_t matrixFailures = 0;
    uint32_t loginFailures = 0;
    std::string enteringActor;  // the actor that entered (or queues for) the game
    uint32_t queueTotal = 0;
    uint32_t queueLeft = 0;
    uint32_t queueRun = 0;     // bumped by each entry and each return to selection: a step of an older run stops
    uint32_t resumeToken = 0;  // the last resume token this connection was handed
};

}  // namespace loopback
