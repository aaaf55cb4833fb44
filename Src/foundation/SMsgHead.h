// The 6-byte header in front of every message: who sends, who receives, the
// message module and the action within it. Little-endian, no padding.
#pragma once
#include <cstdint>

#pragma pack(push, 1)
struct SMsgHead {
    uint8_t source;       // always kMsgSourceClient in a request
    uint8_t destination;  // kMsgDestGameServer, kMsgDestGateway or kMsgDestLoginServer
    uint16_t module;
    uint16_t action;
};
#pragma pack(pop)

static_assert(sizeof(SMsgHead) == 6, "the header is 6 bytes on the wire");
static_assert(alignof(SMsgHead) == 1, "a header may start at any byte of a received stream");

constexpr uint32_t kMsgHeadSize = 6;
constexpr uint8_t kMsgSourceClient = 5;
constexpr uint8_t kMsgDestGameServer = 1;
constexpr uint8_t kMsgDestGateway = 2;
constexpr uint8_t kMsgDestLoginServer = 3;

// The destination follows the module: 12 the login server, 5 the gateway,
// every other module the game server.
constexpr uint8_t msgDestinationOf(uint16_t module) noexcept {
    return module == 12 ? kMsgDestLoginServer : module == 5 ? kMsgDestGateway : kMsgDestGameServer;
}

// Writes a request header into out[0..5], byte by byte.
inline void writeMsgHead(uint8_t* out, uint16_t module, uint16_t action) noexcept {
    out[0] = kMsgSourceClient;
    out[1] = msgDestinationOf(module);
    out[2] = static_cast<uint8_t>(module);
    out[3] = static_cast<uint8_t>(module >> 8);
    out[4] = static_cast<uint8_t>(action);
    out[5] = static_cast<uint8_t>(action >> 8);
}

// Reads a header from 6 received bytes, whatever their alignment.
inline SMsgHead readMsgHead(const uint8_t* in) noexcept {
    SMsgHead head;
    head.source = in[0];
    head.destination = in[1];
    head.module = static_cast<uint16_t>(in[2] | (in[3] << 8));
    head.action = static_cast<uint16_t>(in[4] | (in[5] << 8));
    return head;
}
