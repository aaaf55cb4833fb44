// The stream framing of the stand-in host's TCP connection, for the loopback
// servers: each message (header and body) travels behind a u32 little-endian
// count of its bytes. Messages above kMaxMessage break the stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace framing {
constexpr uint32_t kPrefixSize = 4;
constexpr uint32_t kMaxMessage = 64 * 1024;

// Appends the prefix and the message.
void appendFrame(std::vector<uint8_t>& out, const void* message, uint32_t length);

// Cuts an arriving byte stream into messages.
class FrameReader {
public:
    enum Result { kNone, kMessage, kBad };
    void feed(const void* bytes, size_t length);
    // The next whole message, if one is complete; kBad once the stream announced
    // a message above the limit (it cannot be followed after that).
    Result next(std::vector<uint8_t>& message);
    size_t buffered() const { return bytes_.size() - at_; }

private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
    bool bad_ = false;
};

// Blocking helpers on a connected socket. sendFrame writes the whole frame;
// recvFrame waits up to timeoutMs in all for one message, false on a close,
// an error, a timeout or a message above the limit.
bool sendFrame(int fd, const void* message, uint32_t length);
bool recvFrame(int fd, std::vector<uint8_t>& message, int timeoutMs);
}  // namespace framing
