#include "hostcommon/FrameReader.h"

#include <string.h>

#include <algorithm>
#include <cstring>

#include "hostcommon/StreamFraming.h"

namespace hostcommon {
namespace {
void wipeBytes(uint8_t* p, size_t n) {
    if (n) ::explicit_bzero(p, n);
}
}  // namespace

void FrameReader::feed(const void* bytes, size_t length) {
    if (bad_ || length == 0) return;
    // Move the partial frame to the front before appending, so a stream whose
    // reads keep ending inside a frame holds at most one partial frame and the
    // new bytes; the place it left keeps no copy.
    if (at_ > 0) {
        const size_t pending = end_ - at_;
        std::memmove(room_.data(), room_.data() + at_, pending);
        wipeBytes(room_.data() + pending, end_ - pending);
        at_ = 0;
        end_ = pending;
    }
    if (room_.size() - end_ < length) {
        // The vector's own growth would free the old room unwiped.
        std::vector<uint8_t> larger(std::max(room_.size() * 2, end_ + length));
        std::copy_n(room_.begin(), end_, larger.begin());
        wipeBytes(room_.data(), room_.size());
        room_.swap(larger);
    }
    std::memcpy(room_.data() + end_, bytes, length);
    end_ += length;
}

FrameReader::Result FrameReader::next(std::vector<uint8_t>& message) {
    if (bad_) return kBad;
    if (buffered() < kFramePrefixSize) return kNone;
    const uint32_t length = framePrefixAt(room_.data() + at_);
    if (length > kMaxFrameMessage) {
        bad_ = true;
        return kBad;
    }
    if (buffered() - kFramePrefixSize < length) return kNone;
    const auto begin = room_.begin() + static_cast<std::ptrdiff_t>(at_ + kFramePrefixSize);
    message.assign(begin, begin + length);
    wipeBytes(room_.data() + at_, kFramePrefixSize + length);
    at_ += kFramePrefixSize + length;
    if (at_ == end_) at_ = end_ = 0;
    return kMessage;
}

void FrameReader::reset() {
    wipeBytes(room_.data(), room_.size());
    std::vector<uint8_t>().swap(room_);
    at_ = end_ = 0;
    bad_ = false;
}
}  // namespace hostcommon
