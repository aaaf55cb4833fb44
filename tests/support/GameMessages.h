// What the game form sends, as tests look for it among the host's sent messages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/sim/StandInHost.h"

// The request back to actor selection: module 12, action 31, state 1.
inline const std::vector<uint8_t>& backToSelectRequestBytes() {
    static const std::vector<uint8_t> bytes = {5, 3, 12, 0, 31, 0, 1, 0, 0, 0};
    return bytes;
}

inline std::size_t backToSelectRequests(const standin::StandInHost& host) {
    std::size_t count = 0;
    for (const standin::SentMessage& m : host.sentMessages())
        if (m.bytes == backToSelectRequestBytes()) ++count;
    return count;
}
