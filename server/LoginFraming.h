// The stream framing, as the host's connection frames it (Framing.h): each message
// (header and body) travels behind a u32 little-endian count of its bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Framing.h"
#include "WireBytes.h"

namespace loopback {

constexpr size_t kFramePrefixSize = framing::kPrefixSize;
constexpr size_t kMaxFrameSize = framing::kMaxMessage;

enum class FrameStatus { Incomplete, Complete, Invalid };

inline Bytes makeFrame(const Bytes& message) {
    Bytes out;
    framing::appendFrame(out, message.data(), uint32_t(message.size()));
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
            case framing::FrameReader::kMessage:
                return FrameStatus::Complete;
            case framing::FrameReader::kBad:
                return FrameStatus::Invalid;
            default:
                return FrameStatus::Incomplete;
        }
    }

private:
    framing::FrameReader reader_;
};

}  // namespace loopback
