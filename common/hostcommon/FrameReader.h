// Cuts an arriving byte stream into the messages of the stream framing
// (StreamFraming.h). It holds what was fed and not yet handed out: callers
// bound it by feeding a bounded amount between the calls of next().
// A message may carry a password, so no byte stays in the reader's memory once
// it is handed out, and a growth wipes the room it leaves.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hostcommon {
class FrameReader {
public:
    enum Result { kNone, kMessage, kBad };

    FrameReader() = default;
    // A move hands the room over: no copy of it is made.
    FrameReader(FrameReader&& other) noexcept { take(other); }
    FrameReader& operator=(FrameReader&& other) noexcept {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }
    ~FrameReader() { reset(); }

    void feed(const void* bytes, size_t length);
    // The next whole message, if one is complete; kBad from the moment the
    // stream announced a message above the limit (nothing follows it).
    Result next(std::vector<uint8_t>& message);
    // Bytes fed and not handed out yet.
    size_t buffered() const { return end_ - at_; }
    // Bytes of memory the reader holds.
    size_t held() const { return room_.capacity(); }
    // The whole room the reader holds, what a look at its memory would find.
    std::span<const uint8_t> room() const { return room_; }
    // Forgets everything, for a new stream.
    void reset();

private:
    void take(FrameReader& other) noexcept {
        room_.swap(other.room_);
        at_ = other.at_;
        end_ = other.end_;
        bad_ = other.bad_;
        other.at_ = other.end_ = 0;
        other.bad_ = false;
    }

    // Every byte of room_ is in use as room: [at_, end_) is buffered, the rest zero.
    std::vector<uint8_t> room_;
    size_t at_ = 0;
    size_t end_ = 0;
    bool bad_ = false;
};
}  // namespace hostcommon
