/*
 * Sends and receives length-prefixed messages on a socket, on top of two helpers that only write
 * and read the prefix in memory. sendFrame builds prefix and message in one buffer and loops until
 * all of it is written. recvFrame reads the prefix, checks the count, then reads the body, both
 * reads sharing one deadline.
 */
#include "hostcommon/StreamFraming.h"

#include <poll.h>
#include <sys/socket.h>
#include <cerrno>
#include <chrono>

namespace hostcommon {
namespace {
// Reads exactly n bytes before the deadline.
bool readExactly(int fd, uint8_t* out, size_t n, std::chrono::steady_clock::time_point deadline) {
    size_t got = 0;
    while (got < n) {
        // Worked out anew each round, so bytes trickling in don't extend the wait. Less than a
        // whole millisecond left rounds down to 0 and counts as a timeout.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t r = ::recv(fd, out + got, n - got, 0);
        if (r > 0) {
            got += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return false;
    }
    return true;
}
}  // namespace

// Built by shifts, so the host's byte order doesn't matter: 2C 01 00 00 gives 44 + 256 = 300.
uint32_t framePrefixAt(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void appendFrame(std::vector<uint8_t>& out, const void* message, uint32_t length) {
    for (uint32_t k = 0; k < kFramePrefixSize; ++k) out.push_back(static_cast<uint8_t>(length >> (8 * k)));
    const auto* p = static_cast<const uint8_t*>(message);
    if (p) out.insert(out.end(), p, p + length);
}

bool sendFrame(int fd, const void* message, uint32_t length) {
    // A null message passes only with length 0; otherwise appendFrame would write a count with no
    // bytes behind it.
    if (length > kMaxFrameMessage || (!message && length != 0)) return false;
    std::vector<uint8_t> frame;
    appendFrame(frame, message, length);
    size_t done = 0;
    while (done < frame.size()) {
        const ssize_t n = ::send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        return false;
    }
    return true;
}

bool recvFrame(int fd, std::vector<uint8_t>& message, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t prefix[kFramePrefixSize];
    if (!readExactly(fd, prefix, kFramePrefixSize, deadline)) return false;
    const uint32_t length = framePrefixAt(prefix);
    // Checked before the body is allocated, so a peer's count can't ask for more than
    // kMaxFrameMessage bytes.
    if (length > kMaxFrameMessage) return false;
    std::vector<uint8_t> body(length);
    if (length && !readExactly(fd, body.data(), length, deadline)) return false;
    // The caller's vector changes only here, once the whole body has arrived; every failure leaves
    // it as it was.
    message.swap(body);
    return true;
}
}  // namespace hostcommon
