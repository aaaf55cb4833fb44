#include "hostcommon/FrameReader.h"

#include "hostcommon/StreamFraming.h"

namespace hostcommon {
void FrameReader::feed(const void* bytes, size_t length) {
    if (bad_ || length == 0) return;
    // Drop what was handed out before appending, so a stream whose reads keep
    // ending inside a frame holds at most one partial frame and the new bytes.
    if (at_ > 0) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(at_));
        at_ = 0;
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), p, p + length);
}

FrameReader::Result FrameReader::next(std::vector<uint8_t>& message) {
    if (bad_) return kBad;
    if (buffered() < kFramePrefixSize) return kNone;
    const uint32_t length = framePrefixAt(bytes_.data() + at_);
    if (length > kMaxFrameMessage) {
        bad_ = true;
        return kBad;
    }
    if (buffered() - kFramePrefixSize < length) return kNone;
    const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + kFramePrefixSize);
    message.assign(begin, begin + length);
    at_ += kFramePrefixSize + length;
    if (at_ == bytes_.size()) {
        bytes_.clear();
        at_ = 0;
    }
    return kMessage;
}

void FrameReader::reset() {
    std::vector<uint8_t>().swap(bytes_);
    at_ = 0;
    bad_ = false;
}
}  // namespace hostcommon
