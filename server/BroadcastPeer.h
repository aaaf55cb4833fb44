// One peer of a gateway broadcast order (module 5, action 16).
#pragma once

#include <cstdint>

namespace loopback {

struct BroadcastPeer {
    uint32_t peerId = 0;
    uint32_t ipv4 = 0;  // first octet in the most significant byte
    uint16_t port = 0;  // host order; sent in network order
};

}  // namespace loopback
