/*
 * Runs the server's sockets on one thread: a loopback listener, an eventfd that wakes the loop,
 * and the client connections. Each round polls without the mutex, then takes it to accept, read,
 * run the handler and due tasks, apply timeouts, flush output and close what is finished. Other
 * code changes a connection by queueing bytes or setting its flags; the loop does the socket work
 * and frees it at the end of the round. The handler must be set before start. Functions ending in
 * Locked expect the mutex to be held.
 */
#include "Transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace loopback {
namespace {

// Longest wait in poll, so work that arrives without a wake is still noticed after about 20 ms.
constexpr int kPollMs = 20;
constexpr size_t kReadChunk = 16384;
constexpr int kReadsPerRound = 16;     // per connection: one client cannot starve the loop
constexpr int kAcceptsPerRound = 256;  // a burst of connects is taken in a round or two

// A steady clock, so changes to the system time neither fire nor delay timeouts and tasks.
uint64_t nowMs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void setNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Stamps may be taken later than the round's clock: never negative.
uint64_t since(uint64_t now, uint64_t stamp) { return now > stamp ? now - stamp : 0; }

std::string conn(uint64_t id) { return "conn " + std::to_string(id) + ": "; }

}  // namespace

Transport::Transport(std::mutex& mu, std::condition_variable& changed, const LoginServerOptions& options)
    : mu_(mu), changed_(changed), options_(options) {}

// The eventfd is closed after stop, which still writes to it to wake the loop.
Transport::~Transport() {
    stop();
    if (wakeFd_ >= 0) close(wakeFd_);
}

// On failure, descriptors already opened stay in the members: stop closes the listener and the
// destructor closes the eventfd.
bool Transport::start(std::string& error) {
    if (!handler_) {
        error = "no handler";
        return false;
    }
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (wakeFd_ < 0 || listenFd_ < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname then reads the choice into port_, which a later
    // rebind needs.
    addr.sin_port = 0;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = std::string("bind: ") + std::strerror(errno);
        return false;
    }
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    setNonBlocking(listenFd_);
    {
        std::lock_guard<std::mutex> lock(mu_);  // no thread yet; taken for the handler's sake
        applyRefusalLocked();
        // With NotListening the socket stays bound but not listening, so the port is held while
        // connects are refused.
        if (options_.refusal != Refusal::NotListening && !listening_) {
            error = std::string("listen: ") + std::strerror(errno);
            return false;
        }
    }
    // Set before the thread starts, so it cannot overwrite the false that loop stores on its way
    // out.
    running_ = true;
    thread_ = std::thread([this] { loop(); });
    return true;
}

// Must not be called with the mutex held or from the loop thread: the join waits for a round that
// needs that mutex. A second call finds nothing left to join or close. Connections are closed here
// directly, without onClosing.
void Transport::stop() {
    stop_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
    for (auto& c : connections_)
        if (c->fd >= 0) close(c->fd);
    connections_.clear();
    tasks_.clear();
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
}

void Transport::wake() {
    if (wakeFd_ < 0) return;
    uint64_t one = 1;
    // The result can be ignored: the write would block only with the counter near its maximum, and
    // then the eventfd is already readable.
    ssize_t r = write(wakeFd_, &one, sizeof one);
    (void)r;
}

// Only asks for the change. The loop applies it in its next round and copies the generation to
// appliedGeneration_, so the returned number tells when it has been handled.
uint64_t Transport::requestRefusalLocked() { return ++refusalGeneration_; }

// Switches the listening socket between listening and only bound. A socket that has
// listened cannot stop, so it is replaced by a fresh one bound to the same port.
void Transport::applyRefusalLocked() {
    bool shouldListen = options_.refusal != Refusal::NotListening;
    if (shouldListen && !listening_) {
        if (listenFd_ < 0 || listen(listenFd_, options_.listenBacklog) != 0) {
            log(std::string("listen: ") + std::strerror(errno));
        } else {
            listening_ = true;
        }
    } else if (!shouldListen && listening_) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        // SO_REUSEADDR lets the new socket take the port while connections accepted through the
        // old one still use it.
        if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The old listener must be closed before the bind, which would fail while another socket
        // listens on the port.
        close(listenFd_);
        listenFd_ = fd;
        listening_ = false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port_);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            // Never listen later on a socket that lost the port: it would take another.
            log(std::string("rebind: ") + std::strerror(errno));
            if (fd >= 0) close(fd);
            listenFd_ = -1;
        } else {
            setNonBlocking(fd);
        }
    }
    // Recorded after a failure too, so the loop does not retry and log the same error every round.
    appliedGeneration_ = refusalGeneration_;
}

// ------------------------------------------------------------------ loop

void Transport::loop() {
    std::vector<pollfd> fds;
    // ids[k] belongs to fds[k]; the eventfd and the listener get 0 as a placeholder.
    std::vector<uint64_t> ids;
    while (!stop_) {
        fds.clear();
        ids.clear();
        int timeout = kPollMs;
        bool listenPolled = false;
        {
            std::lock_guard<std::mutex> lock(mu_);
            fds.push_back({wakeFd_, POLLIN, 0});
            ids.push_back(0);
            if (listening_ && listenFd_ >= 0) {
                fds.push_back({listenFd_, POLLIN, 0});
                ids.push_back(0);
                listenPolled = true;
            }
            for (auto& c : connections_) {
                // Asking for POLLIN during a check would make poll return at once, again and
                // again, for data nobody reads. poll reports errors and hang-ups even when no
                // event is asked for.
                short ev = c->checking ? 0 : POLLIN;
                if (c->unsent()) ev |= POLLOUT;
                fds.push_back({c->fd, ev, 0});
                ids.push_back(c->id);
            }
            uint64_t now = nowMs();
            for (const auto& t : tasks_) {
                // Signed, because a task may be overdue. One due in 7 ms shortens the wait from 20
                // to 7, and an overdue one makes it 0.
                int64_t left = int64_t(t.dueMs) - int64_t(now);
                if (left < 0) left = 0;
                if (left < timeout) timeout = int(left);
            }
        }
        int n = poll(fds.data(), nfds_t(fds.size()), timeout);
        // An interrupted poll carries on with a round that has no socket events; other errors end
        // the loop.
        if (n < 0 && errno != EINTR) break;

        std::lock_guard<std::mutex> lock(mu_);
        uint64_t now = nowMs();
        size_t k = 0;
        if (fds[k].revents & POLLIN) {
            uint64_t v;
            // The first read resets the counter to zero and the next one fails, which ends the
            // loop.
            while (read(wakeFd_, &v, sizeof v) > 0) {
            }
        }
        ++k;
        if (listenPolled) {
            if (fds[k].revents & POLLIN) acceptLocked(now);
            ++k;
        }
        for (; k < fds.size(); ++k) {
            // Looked up by id because the mutex was free during poll. Connections accepted just
            // above are not in fds and are first read next round.
            Connection* c = connectionLocked(ids[k]);
            if (!c || c->dead) continue;
            short rev = fds[k].revents;
            if (c->checking) {
                // Not read while its check runs; a broken link still ends it.
                if (rev & (POLLERR | POLLHUP)) c->dead = true;
            } else if (rev & (POLLIN | POLLHUP | POLLERR)) {
                // Hang-ups and errors go through a read as well, so remaining data is taken before
                // recv reports the end.
                readLocked(*c, now);
            }
            if (!c->dead && (rev & POLLOUT)) flushLocked(*c);
        }
        if (refusalGeneration_ != appliedGeneration_) applyRefusalLocked();
        // Password results come before tasks and timeouts, so a login confirmed in this round is
        // not cut off by the login timeout below.
        handler_->onRound(now);
        runTasksLocked(now);
        timeoutsLocked(now);
        if (closeAll_) {
            for (auto& c : connections_) c->dead = true;
            closeAll_ = false;
        }
        // Sends what the handlers and tasks queued in this round. It precedes closeDeadLocked so
        // that a closing connection whose last bytes go out now is closed now.
        for (auto& c : connections_)
            if (!c->dead && c->unsent()) flushLocked(*c);
        // Connections are freed only here, which keeps references held by the earlier steps of the
        // round valid.
        closeDeadLocked();
        changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mu_);
    running_ = false;
    changed_.notify_all();
}

void Transport::acceptLocked(uint64_t now) {
    for (int round = 0; round < kAcceptsPerRound; ++round) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // Usually the queue is empty, but any accept error also ends the batch until the next
        // poll.
        if (fd < 0) return;
        ++accepted_;
        // Refused connections use up a number too, so ids follow the order of accepting.
        uint64_t id = nextConnection_++;
        if (options_.refusal == Refusal::CloseOnAccept) {
            close(fd);
            ++closed_;
            log(conn(id) + "accepted and closed at once");
            continue;
        }
        if (connections_.size() >= options_.maxConnections) {
            close(fd);
            ++closed_;
            log(conn(id) + "accepted and closed at once: " + std::to_string(connections_.size()) + " connections open");
            continue;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Connection>();
        c->id = id;
        c->fd = fd;
        // All three stamps start at the accept, so a client that sends nothing still runs into the
        // login and idle timeouts.
        c->acceptedMs = c->lastInputMs = c->lastKeepAliveMs = now;
        Connection& ref = *c;
        connections_.push_back(std::move(c));
        log(conn(id) + "accepted");
        // Called once the connection is in the list, so the handler can find it by id. The
        // reference survives growth of the list, which holds pointers.
        handler_->onAccepted(ref);
    }
}

// Reads at most 16 chunks of 16384 bytes, 262144 in all, per round; poll reports the rest again
// next time.
void Transport::readLocked(Connection& c, uint64_t now) {
    uint8_t buf[kReadChunk];
    // Frames are taken after each chunk, so only a partial frame (or the frames behind
    // a running password check) stays buffered.
    for (int round = 0; round < kReadsPerRound && c.open() && !c.checking; ++round) {
        ssize_t n = recv(c.fd, buf, sizeof buf, 0);
        // The peer has finished sending. That counts as a full close, so output not yet sent is
        // discarded.
        if (n == 0) {
            c.dead = true;
            break;
        }
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.dead = true;
            break;
        }
        c.lastInputMs = now;
        // Checked before feeding, so the buffer never exceeds the limit: with 1000 bytes buffered
        // and a limit of 16000, a full chunk of 16384 ends the connection.
        if (c.in.buffered() + size_t(n) > options_.maxInputBytes) {
            wipe(buf, size_t(n));
            log(conn(c.id) + "input overflow, dropped");
            c.dead = true;
            return;
        }
        c.in.feed(buf, size_t(n));
        // The chunk may carry a password, as the messages cut from it may.
        wipe(buf, size_t(n));
        framesLocked(c);
    }
}

void Transport::framesLocked(Connection& c) {
    // The condition is tested again after each message, as its handler may close the connection or
    // start a password check. Frames behind a check stay in c.in for continueInputLocked.
    while (c.open() && !c.checking) {
        Bytes message;
        FrameStatus st = c.in.next(message);
        if (st == FrameStatus::Incomplete) break;
        if (st == FrameStatus::Invalid) {
            log(conn(c.id) + "invalid frame, dropped");
            // After an invalid frame the start of the next one is unknown, so the connection ends.
            c.dead = true;
            break;
        }
        handler_->onMessage(c, message);
        // A message may carry a password (in the clear in mode 0).
        wipe(message);
    }
}

void Transport::continueInputLocked(Connection& c) {
    // Restarts the idle timer, so time spent waiting for the check does not count. Parsing must be
    // resumed by hand because bytes already buffered do not make the socket readable again.
    c.lastInputMs = nowMs();
    framesLocked(c);
}

void Transport::flushLocked(Connection& c) {
    while (c.unsent()) {
        // MSG_NOSIGNAL turns a write to a broken connection into an error instead of a SIGPIPE
        // that would kill the process.
        ssize_t n = send(c.fd, c.out.data() + c.outSent, c.unsent(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.dead = true;
            break;
        }
        c.outSent += size_t(n);
    }
    if (!c.unsent()) {
        c.out.clear();
        c.outSent = 0;
    } else if (c.outSent > c.out.size() / 2) {
        // Moves the rest forward only once more than half is sent, which limits copying: with 600
        // of 1000 bytes sent, 400 move to the front; with 400 sent, outSent just stays at 400.
        c.out.erase(c.out.begin(), c.out.begin() + long(c.outSent));
        c.outSent = 0;
    }
}

void Transport::queueBytesLocked(Connection& c, const Bytes& bytes) {
    if (c.dead) return;
    // A message that does not fit is not cut: the connection is dropped, since a partial frame
    // would corrupt the stream.
    if (c.unsent() + bytes.size() > options_.maxOutputBytes) {
        log(conn(c.id) + "output overflow, dropped");
        c.dead = true;
        return;
    }
    c.out.insert(c.out.end(), bytes.begin(), bytes.end());
}

void Transport::timeoutsLocked(uint64_t now) {
    for (auto& p : connections_) {
        Connection& c = *p;
        if (c.dead || c.checking) continue;
        // Counted from the accept, so traffic without a login does not extend it. For all three
        // settings 0 means off.
        if (!c.authenticated && options_.loginTimeoutMs && since(now, c.acceptedMs) >= options_.loginTimeoutMs) {
            log(conn(c.id) + "no login within " + std::to_string(options_.loginTimeoutMs) + " ms, closed");
            c.dead = true;
            continue;
        }
        if (options_.idleTimeoutMs && since(now, c.lastInputMs) >= options_.idleTimeoutMs) {
            log(conn(c.id) + "nothing received for " + std::to_string(options_.idleTimeoutMs) + " ms, closed");
            c.dead = true;
            continue;
        }
        // Needs silence from the client and a full interval since the last ping. With keepAliveMs
        // 1000 and the last input at 5000, pings come at about 6000 and 7000. Sending one does not
        // reset the idle timeout.
        if (c.authenticated && !c.closing && options_.keepAliveMs &&
            since(now, c.lastInputMs) >= options_.keepAliveMs &&
            since(now, c.lastKeepAliveMs) >= options_.keepAliveMs) {
            c.lastKeepAliveMs = now;
            handler_->onKeepAlive(c);
        }
    }
}

void Transport::scheduleLocked(uint64_t connection, uint32_t delayMs, std::function<void(Connection&)> task) {
    // Stores the id rather than the connection, which may be gone when the task falls due.
    tasks_.push_back({nowMs() + delayMs, connection, std::move(task)});
}

void Transport::runTasksLocked(uint64_t now) {
    // A task may schedule further ones.
    std::vector<Task> due;
    // Due tasks are moved out first, because a running task may add to tasks_ and upset the
    // iteration; what it adds waits for the next round. Tasks due in the same round run in the
    // order they were scheduled, not by due time.
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        if (it->dueMs <= now) {
            due.push_back(std::move(*it));
            it = tasks_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& t : due) {
        Connection* c = connectionLocked(t.connection);
        // Checked for each task, as an earlier one in this batch may have closed the connection.
        if (c && c->open()) t.run(*c);
    }
}

void Transport::closeDeadLocked() {
    for (auto it = connections_.begin(); it != connections_.end();) {
        Connection& c = **it;
        // A dead connection goes at once, a closing one only when its output has been sent.
        if (!c.dead && !(c.closing && !c.unsent())) {
            ++it;
            continue;
        }
        // Called while the connection is still listed and its descriptor open.
        handler_->onClosing(c);
        if (c.reset) {
            // Lingering for zero seconds makes close send a reset instead of an orderly end.
            linger l{1, 0};
            setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            log(conn(c.id) + "reset");
        }
        close(c.fd);
        ++closed_;
        log(conn(c.id) + "closed");
        uint64_t id = c.id;
        // Comes after onClosing, so tasks the handler adds there for this connection are removed
        // too.
        tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), [&](const Task& t) { return t.connection == id; }),
                     tasks_.end());
        it = connections_.erase(it);
    }
}

Connection* Transport::connectionLocked(uint64_t id) {
    // Id 0 means the newest open connection. Other ids also match one that is dead but not yet
    // freed, so callers check its state.
    if (id == 0) {
        for (auto it = connections_.rbegin(); it != connections_.rend(); ++it)
            if ((*it)->open()) return it->get();
        return nullptr;
    }
    for (auto& c : connections_)
        if (c->id == id) return c.get();
    return nullptr;
}

void Transport::resetLocked(Connection& c) {
    // Only marks the connection; closeDeadLocked performs the reset at the end of the round, and
    // unsent output is lost.
    c.reset = true;
    c.dead = true;
}

size_t Transport::bufferedLocked() const {
    size_t n = 0;
    // Output counts by capacity because clearing the vector after a flush keeps its memory.
    for (const auto& c : connections_) n += c->in.buffered() + c->out.capacity();
    return n;
}

}  // namespace loopback
