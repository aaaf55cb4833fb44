// The server's side of the host's stream framing (hostcommon/StreamFraming.h,
// shared with the stand-in host's connection): each message (header and body)
// travels behind a u32 little-endian count of its bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "WireBytes.h"
#include "hostcommon/FrameReader.h"
#include "hostcommon/StreamFraming.h"

namespace loopback {

constexpr size_t kFramePrefixSize = hostcommon::kFramePrefixSize;
constexpr size_t kMaxFrameSize = hostcommon::kMaxFrameMessage;

enum class FrameStatus { Incomplete, Complete, Invalid };

inline Bytes makeFrame(const Bytes& message) {
    Bytes out;
    hostcommon::appendFrame(out, message.data(), uint32_t(message.size()));
    return out;
}

// The frames of one connection's incoming stream.
class FrameCutter {
public:
    void feed(const uint8_t* bytes, size_t length) { reader_.feed(bytes, length); }
    size_t buffered() const { return reader_.buffered(); }
    // Invalid: the stream announced a message above the limit and cannot be followed.
    FrameStatus next(Bytes& message) {
        switch (reader_.next(message)) {
            case hostcommon::FrameReader::kMessage:
                return FrameStatus::Complete;
            case hostcommon::FrameReader::kBad:
                return FrameStatus::Invalid;
            default:
                return FrameStatus::Incomplete;
        }
    }

private:
    hostcommon::FrameReader reader_;
};

}  // namespace loopback
