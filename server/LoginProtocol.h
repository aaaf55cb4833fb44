// Message numbers and layouts that the loopback servers speak (server side).
#pragma once

#include <cstddef>
#include <cstdint>

#include "WireBytes.h"

namespace loopback::proto {

// Header: u8 source, u8 destination, u16 module, u16 action, then the body.
constexpr size_t kHeaderSize = 6;
constexpr uint8_t kEndClient = 5;
constexpr uint8_t kEndGameServer = 1;
constexpr uint8_t kEndGateway = 2;
constexpr uint8_t kEndLoginServer = 3;

constexpr uint16_t kModuleMapEntry = 1;
constexpr uint16_t kModuleGateway = 5;
constexpr uint16_t kModuleLogin = 12;
constexpr uint16_t kModuleWorld = 33;

// Module 12.
constexpr uint16_t kLoginMessage = 1;          // S: u32 result; u16 textLength; text
constexpr uint16_t kLoginHandshake = 18;       // S: u8 mode; u8 keyLength; key
constexpr uint16_t kLoginLogin = 25;           // C: 96 bytes, ciphered whole in mode 2
constexpr uint16_t kLoginActorInfo = 27;       // S: u16 count; count x 105-byte records
constexpr uint16_t kLoginCreateActor = 28;     // C: 43 bytes
constexpr uint16_t kLoginDeleteActor = 29;     // C: name[32]; password[32] ciphered with the record
constexpr uint16_t kLoginEnterGame = 30;       // C: name[32]
constexpr uint16_t kLoginSwitchState = 31;     // both: u32 state
constexpr uint16_t kLoginQueueOrder = 32;      // S: u32 first; u32 second
constexpr uint16_t kLoginMatrixCard = 39;      // S: 12 bytes, bytes 2..9 ciphered
constexpr uint16_t kLoginMatrixAnswer = 41;    // C: 14 bytes ciphered
constexpr uint16_t kLoginMatrixResponse = 43;  // S: u32 result
constexpr uint16_t kLoginForceLogin = 47;      // C: one byte
constexpr uint16_t kLoginForceLoginEnd = 48;   // S: empty
constexpr uint16_t kLoginForceProgress = 49;   // S: u16 progress; char text[128]

constexpr size_t kLoginRequestSize = 96;
constexpr size_t kCreateActorSize = 43;
constexpr size_t kDeleteActorSize = 64;
constexpr size_t kEnterGameSize = 32;
constexpr size_t kMatrixAnswerSize = 14;
constexpr size_t kForceProgressSize = 130;

enum State : uint32_t {
    kStateLogin = 0,
    kStateSelectActor = 1,
    kStateQueue = 2,
    kStateGame = 3,
    kStateMatrixCard = 4,
    kStateUnlock = 5,
};

// Module 5.
constexpr uint16_t kGatewayPing = 13;          // S: u32 value; u8 value
constexpr uint16_t kGatewayPingReply = 14;     // C: u32 clock
constexpr uint16_t kGatewayNatInfo = 15;       // C: u8 isNated; u16 udpPort; char machine[24]; u32 token
constexpr uint16_t kGatewayBroadcast = 16;     // S: u32 id; u8 n; n x {u32 peer; u32 ipv4; be16 port}; payload
constexpr uint16_t kGatewayRelay = 17;         // C: u32 id; u8 n; n x u32 peer; payload
constexpr uint16_t kGatewayResumeToken = 20;   // S: u32
constexpr uint16_t kGatewayNoResumeFlag = 21;  // S: u8
constexpr uint16_t kGatewayRedirect = 22;      // S: be32 ipv4; be16 port
constexpr uint16_t kGatewayNoResume = 23;      // S: empty
constexpr uint16_t kGatewayResumeOk = 24;      // S: empty

constexpr size_t kNatInfoSize = 31;

// Module 1.
constexpr uint16_t kMapEntryEnter = 1;  // S: u32 map; u32 after; u8[8] data; u32 before
constexpr uint16_t kMapEntryLeave = 2;  // S: not read
constexpr size_t kMapEntrySize = 20;

// Module 33, world service (the game server's).
constexpr uint16_t kWorldAntiAddict = 4;        // C: char name[32]; char idNumber[32]
constexpr uint16_t kWorldAntiAddictRet = 5;     // S: u32 result; char text[128]
constexpr uint16_t kWorldNpcActiveCard = 8;     // C: u32 reserved; char code[32]; u32 reserved
constexpr uint16_t kWorldNpcActiveCardRet = 9;  // S: u32 result; char text[128]
constexpr size_t kAntiAddictSize = 64;
constexpr size_t kNpcActiveCardSize = 40;
constexpr size_t kWorldTextSize = 128;
constexpr size_t kWorldAnswerSize = 4 + kWorldTextSize;

// Who sends a server message of a module.
inline uint8_t sourceOf(uint16_t module) {
    if (module == kModuleLogin) return kEndLoginServer;
    if (module == kModuleGateway) return kEndGateway;
    return kEndGameServer;
}

inline Bytes message(uint16_t module, uint16_t action, const Bytes& body) {
    ByteWriter w;
    w.u8(sourceOf(module)).u8(kEndClient).u16(module).u16(action).bytes(body);
    return w.take();
}

}  // namespace loopback::proto
