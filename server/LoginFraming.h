// The stream framing of the loopback servers: each message (header and body) travels
// behind its length, a u32 little-endian count of the message's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "WireBytes.h"

namespace loopback {

constexpr size_t kFramePrefixSize = 4;
constexpr size_t kMaxFrameSize = 64 * 1024;

enum class FrameStatus { Incomplete, Complete, Invalid };

inline Bytes makeFrame(const Bytes& message) {
    ByteWriter w;
    w.u32(uint32_t(message.size())).bytes(message);
    return w.take();
}

// Takes the first whole frame off the front of the stream. Invalid: a length above the
// limit, after which the stream cannot be followed any more.
inline FrameStatus takeFrame(Bytes& stream, Bytes& message) {
    if (stream.size() < kFramePrefixSize) return FrameStatus::Incomplete;
    ByteReader r(stream);
    uint32_t length = r.u32();
    if (length > kMaxFrameSize) return FrameStatus::Invalid;
    if (stream.size() - kFramePrefixSize < length) return FrameStatus::Incomplete;
    message.assign(stream.begin() + kFramePrefixSize, stream.begin() + kFramePrefixSize + length);
    stream.erase(stream.begin(), stream.begin() + kFramePrefixSize + length);
    return FrameStatus::Complete;
}

} // namespace loopback
