// Cuts an arriving byte stream into the messages of the stream framing
// (StreamFraming.h). It holds what was fed and not yet handed out: callers
// bound it by feeding a bounded amount between the calls of next().
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostcommon {
class FrameReader {
public:
    enum Result { kNone, kMessage, kBad };

    void feed(const void* bytes, size_t length);
    // The next whole message, if one is complete; kBad from the moment the
    // stream announced a message above the limit (nothing follows it).
    Result next(std::vector<uint8_t>& message);
    // Bytes fed and not handed out yet.
    size_t buffered() const { return bytes_.size() - at_; }
    // Bytes of memory the reader holds.
    size_t held() const { return bytes_.capacity(); }
    // Forgets everything, for a new stream.
    void reset();

private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
    bool bad_ = false;
};
}  // namespace hostcommon
