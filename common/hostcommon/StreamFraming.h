// The stream framing of the host's server connection, shared by the stand-in
// host's TCP connection and the loopback servers: each message (header and
// body) travels behind a u32 little-endian count of its bytes. A count above
// kMaxFrameMessage cannot be followed: the stream is broken from there on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostcommon {
constexpr uint32_t kFramePrefixSize = 4;
constexpr uint32_t kMaxFrameMessage = 64 * 1024;

// The count at p (kFramePrefixSize bytes).
uint32_t framePrefixAt(const uint8_t* p);

// Appends the prefix and the message.
void appendFrame(std::vector<uint8_t>& out, const void* message, uint32_t length);

// Blocking helpers on a connected socket. sendFrame writes the whole frame
// (false above the limit or on an error); recvFrame waits up to timeoutMs in
// all for one message, false on a close, an error, a timeout or a count above
// the limit.
bool sendFrame(int fd, const void* message, uint32_t length);
bool recvFrame(int fd, std::vector<uint8_t>& message, int timeoutMs);
}  // namespace hostcommon
