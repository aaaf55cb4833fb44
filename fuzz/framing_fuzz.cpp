// The stream framing that the stand-in host's TCP connection and the loopback
// server share (common/hostcommon): a FrameReader fed an arbitrary stream in
// arbitrary chunks hands out exactly the messages that a plain reading of the
// stream gives, in order; it turns bad for good at the first count above the
// limit; once drained it holds less than one whole frame; a reset starts a new
// stream. Each message framed again with appendFrame reads back the same.
// (The blocking socket helpers sendFrame/recvFrame are not driven here: no
// sockets.)
//
// Input: a run of steps:
//   0xFF                 reset the reader (a new stream begins)
//   0xFE u16 n, u8 fill  a chunk of n bytes of fill (long frames cost little input)
//   c (below 0xFE)       a chunk of the next c bytes
// An input feeds at most eight frames' worth of the largest size; the rest of
// it is not read. Nothing is kept across inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hostcommon/FrameReader.h"
#include "hostcommon/StreamFraming.h"

namespace {
// A plain reading of the stream fed since the last reset.
class Reference {
public:
    void feed(const std::vector<uint8_t>& chunk) {
        if (bad_) return;
        stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(at_));
        at_ = 0;
        stream_.insert(stream_.end(), chunk.begin(), chunk.end());
    }
    void reset() {
        stream_.clear();
        at_ = 0;
        bad_ = false;
    }
    // 1: a message (its bytes at *bytes), 0: none yet, -1: broken.
    int next(const uint8_t** bytes, size_t* length) {
        if (bad_) return -1;
        if (stream_.size() - at_ < 4) return 0;
        uint32_t n = 0;
        for (int k = 3; k >= 0; --k) n = n << 8 | stream_[at_ + static_cast<size_t>(k)];
        if (n > hostcommon::kMaxFrameMessage) {
            bad_ = true;
            return -1;
        }
        if (stream_.size() - at_ - 4 < n) return 0;
        *bytes = stream_.data() + at_ + 4;
        *length = n;
        at_ += 4 + n;
        return 1;
    }
    size_t pending() const { return stream_.size() - at_; }

private:
    std::vector<uint8_t> stream_;
    size_t at_ = 0;
    bool bad_ = false;
};

void drain(hostcommon::FrameReader& reader, Reference& reference, std::vector<uint8_t>& got, int& reframed) {
    for (;;) {
        const uint8_t* want = nullptr;
        size_t length = 0;
        const hostcommon::FrameReader::Result r = reader.next(got);
        const int w = reference.next(&want, &length);
        if (w == 1) {
            if (r != hostcommon::FrameReader::kMessage || got.size() != length) std::abort();
            if (length && std::memcmp(got.data(), want, length) != 0) std::abort();
            // Framed again, the message reads back the same (the first few
            // short ones of an input: the rest only repeat the copy).
            if (length <= 1024 && reframed < 64) {
                ++reframed;
                static std::vector<uint8_t> frame;
                frame.clear();
                hostcommon::appendFrame(frame, got.data(), static_cast<uint32_t>(length));
                if (frame.size() != hostcommon::kFramePrefixSize + length) std::abort();
                if (hostcommon::framePrefixAt(frame.data()) != length) std::abort();
                if (!std::equal(got.begin(), got.end(), frame.begin() + hostcommon::kFramePrefixSize)) std::abort();
            }
            continue;
        }
        if (w == 0) {
            if (r != hostcommon::FrameReader::kNone) std::abort();
            // What is left is less than one whole frame.
            if (reader.buffered() != reference.pending()) std::abort();
            if (reader.buffered() >= hostcommon::kFramePrefixSize + hostcommon::kMaxFrameMessage) std::abort();
        } else if (r != hostcommon::FrameReader::kBad) {
            std::abort();
        }
        return;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hostcommon::FrameReader reader;
    // The target's own buffers keep their room from input to input: only the
    // reader's allocations are new each time.
    static Reference reference;
    static std::vector<uint8_t> message;
    static std::vector<uint8_t> filled;
    reference.reset();
    // The most the reader may hold: a partial frame and one chunk, with the
    // vector's growth on top.
    constexpr size_t kMaxHeld = 2 * (hostcommon::kFramePrefixSize + hostcommon::kMaxFrameMessage + 0xFFFF);
    // Enough stream for a few frames at the limit; more only costs time.
    constexpr size_t kMaxFed = 8 * (hostcommon::kFramePrefixSize + hostcommon::kMaxFrameMessage);
    size_t fed = 0;
    int reframed = 0;
    size_t at = 0;
    while (at < size && fed < kMaxFed) {
        const uint8_t c = data[at++];
        if (c == 0xFF) {
            reader.reset();
            reference.reset();
            if (reader.buffered() != 0) std::abort();
            continue;
        }
        std::vector<uint8_t> chunk;
        const std::vector<uint8_t>* chunkBytes = &chunk;
        if (c == 0xFE) {
            if (size - at < 3) break;
            const size_t n = static_cast<size_t>(data[at] | data[at + 1] << 8);
            filled.assign(n, data[at + 2]);
            chunkBytes = &filled;
            at += 3;
        } else {
            const size_t n = std::min<size_t>(c, size - at);
            // The chunk's bytes in a block of their own, so a read past them is seen.
            chunk.assign(data + at, data + at + n);
            at += n;
        }
        reader.feed(chunkBytes->empty() ? nullptr : chunkBytes->data(), chunkBytes->size());
        reference.feed(*chunkBytes);
        fed += chunkBytes->size();
        drain(reader, reference, message, reframed);
        if (reader.held() > kMaxHeld) std::abort();
    }
    return 0;
}
