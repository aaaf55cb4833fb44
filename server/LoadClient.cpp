/*
 * Plays one client from the connect to the map entry over a non-blocking loopback socket, using
 * poll to wait with a time limit. Received bytes go from fill into in_, and next cuts them into
 * messages for expect and enterGame. fill also sets ended_ and endError_, which tell a closed
 * stream from a mere timeout. enterGame needs a connected client whose handshake has not been read
 * yet; run supplies one and drops it afterwards.
 */
#include "LoadClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "DropRc4.h"
#include "LoginProtocol.h"

namespace loopback {

using namespace proto;

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as an endless wait: 5 ms past the deadline
// gives 0, which only checks readiness.
int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

bool LoadClient::connect(uint16_t port, uint32_t timeoutMs) {
    // Lets a client be reused: the old socket, its half-read frame and its end state are gone
    // before the new stream starts.
    close();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return false;
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking socket. Writability then says only
        // that the attempt is over, so SO_ERROR is read to learn whether it succeeded.
        if (errno != EINPROGRESS) {
            close();
            return false;
        }
        pollfd p{fd_, POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof error;
        if (poll(&p, 1, int(timeoutMs)) != 1 || getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error) {
            close();
            return false;
        }
    }
    return true;
}

void LoadClient::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    in_ = FrameCutter();
    ended_ = false;
    endError_ = 0;
}

bool LoadClient::sendRaw(const Bytes& bytes) {
    size_t done = 0;
    // One limit of ten seconds for the whole buffer, however many partial writes it takes.
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (fd_ >= 0 && done < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        // A full socket buffer or an interrupted call is no failure: it falls through to poll and
        // the rest is sent from done onwards.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        pollfd p{fd_, POLLOUT, 0};
        if (poll(&p, 1, msLeft(deadline)) != 1) return false;
    }
    return fd_ >= 0;
}

bool LoadClient::send(uint16_t module, uint16_t action, const Bytes& body) {
    uint8_t destination = module == kModuleLogin ? kEndLoginServer : module == kModuleGateway ? kEndGateway : 1;
    ByteWriter w;
    w.u8(kEndClient).u8(destination).u16(module).u16(action).bytes(body);
    Bytes frame = makeFrame(w.data());
    bool ok = sendRaw(frame);
    // The frame is a copy of the body, which for a login can hold the password in the clear; the
    // caller's own wipe does not reach it.
    wipe(frame);
    return ok;
}

// True means that in_ is worth asking again, not that bytes arrived. False covers both a timeout
// and the end of the stream; ended_ tells which.
bool LoadClient::fill(Clock::time_point deadline) {
    if (fd_ < 0 || ended_) return false;
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, msLeft(deadline));
    if (ready <= 0) return false;
    uint8_t buf[16384];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    // The readiness was spurious or the read was interrupted; the caller loops and the deadline
    // still limits the next poll.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n <= 0) {
        ended_ = true;
        endError_ = n < 0 ? errno : 0;
        return false;
    }
    in_.feed(buf, size_t(n));
    return true;
}

std::optional<LoadClient::Message> LoadClient::next(uint32_t timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Bytes m;
        // Buffered input comes before the socket, since one recv can bring several messages. They
        // are still delivered with a timeout of 0 or after the stream has ended.
        FrameStatus st = in_.next(m);
        if (st == FrameStatus::Invalid) return std::nullopt;
        if (st == FrameStatus::Complete) {
            if (m.size() < kHeaderSize) continue;
            ByteReader h(m);
            Message out;
            out.source = h.u8();
            out.destination = h.u8();
            out.module = h.u16();
            out.action = h.u16();
            out.body = h.rest();
            return out;
        }
        if (!fill(deadline)) return std::nullopt;
    }
}

std::optional<LoadClient::Message> LoadClient::expect(uint16_t module, uint16_t action, uint32_t timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Each wait gets only what is left, so skipped messages do not extend the time limit.
        auto m = next(uint32_t(msLeft(deadline)));
        if (!m) return std::nullopt;
        if (m->module == module && m->action == action) return m;
    }
}

bool LoadClient::closedByPeer(uint32_t timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ended_) {
        // A false from fill without ended_ is a timeout. Bytes that arrive meanwhile stay in in_
        // for a later next.
        if (!fill(deadline) && !ended_) return false;
    }
    return true;
}

LoadClient::Result LoadClient::enterGame(const std::string& account, const std::string& password, uint32_t timeoutMs,
                                         Clock::time_point start) {
    Result result;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto left = [&] { return uint32_t(msLeft(deadline)); };
    auto hs = expect(kModuleLogin, kLoginHandshake, left());
    // The body is a mode byte, a key length and the key. Two bytes are required before body[1] is
    // read; a length of 16 then needs 18 bytes in all.
    if (!hs || hs->body.size() < 2 || hs->body.size() < 2u + hs->body[1]) {
        result.failure = "no handshake";
        return result;
    }
    mode_ = hs->body[0];
    key_.assign(hs->body.begin() + 2, hs->body.begin() + 2 + hs->body[1]);
    ByteWriter w;
    w.u32(555).fixedText(account, 32).fixedText(password, 32).fixedText("LOAD-CLIENT", 24).u32(0);
    Bytes body = w.take();
    // Only the body is ciphered; the module and action that send puts in front stay readable.
    if (mode_ == 2) DropRc4::crypt(key_.data(), key_.size(), body.data(), body.size());
    bool sent = send(kModuleLogin, kLoginLogin, body);
    // Wiped before sent is tested, so the failure path does not keep the password either.
    wipe(body);
    if (!sent) {
        result.failure = "login not sent";
        return result;
    }
    std::string actor;
    bool selecting = false;
    for (;;) {
        auto m = next(left());
        if (!m) {
            result.failure = selecting ? "no game" : "no answer to the login";
            return result;
        }
        if (m->module == kModuleLogin && m->action == kLoginMessage) {
            ByteReader rd(m->body);
            rd.u32();
            rd.u16();
            Bytes text = rd.rest();
            // The text follows six bytes of numbers and ends at its first zero byte, or at the end
            // of the body if there is none.
            result.failure = std::string(text.begin(), std::find(text.begin(), text.end(), 0));
            return result;
        }
        if (m->module == kModuleLogin && m->action == kLoginSwitchState && m->body.size() >= 4) {
            uint32_t state = ByteReader(m->body).u32();
            // Selection stops the login clock, queue and game states just let the loop go on, and
            // another state ends the attempt.
            if (state == kStateSelectActor) {
                selecting = true;
                result.loginMs = msSince(start);
            } else if (state != kStateQueue && state != kStateGame) {
                result.failure = "state " + std::to_string(state);
                return result;
            }
        } else if (m->module == kModuleLogin && m->action == kLoginActorInfo && actor.empty()) {
            ByteReader rd(m->body);
            if (rd.u16() == 0) {
                result.failure = "no actor";
                return result;
            }
            // A non-empty actor also marks the request as made: later actor lists no longer match
            // the branch, so the game is not asked for twice.
            actor = rd.fixedText(32);
            if (!send(kModuleLogin, kLoginEnterGame, ByteWriter().fixedText(actor, 32).take())) {
                result.failure = "enter game not sent";
                return result;
            }
        } else if (m->module == kModuleMapEntry && m->action == kMapEntryEnter) {
            // Only the map entry counts as success; the switch to the game state alone does not.
            result.inGame = true;
            result.totalMs = msSince(start);
            return result;
        }
    }
}

LoadClient::Result LoadClient::run(uint16_t port, const std::string& account, const std::string& password,
                                   uint32_t timeoutMs) {
    // Taken before the connect, so both reported times include it.
    auto start = Clock::now();
    LoadClient c;
    if (!c.connect(port, timeoutMs)) {
        Result r;
        r.failure = "no connection";
        return r;
    }
    // The connect uses up part of the same budget: after 300 ms of 10000, enterGame gets 9700.
    return c.enterGame(account, password, uint32_t(msLeft(start + std::chrono::milliseconds(timeoutMs))), start);
}

}  // namespace loopback
