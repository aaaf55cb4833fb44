#include "LoginServer.h"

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
#include <sstream>

#include "DropRc4.h"
#include "LoginFraming.h"
#include "LoginProtocol.h"

namespace loopback {

using namespace proto;

namespace {

constexpr size_t kMaxConnections = 32;
constexpr size_t kMaxInput = 256 * 1024;
constexpr size_t kMaxOutput = 4 * 1024 * 1024;
constexpr int kPollMs = 20;
constexpr size_t kMaxLog = 10000;

uint64_t nowMs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void setNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

std::string hexOf(const Bytes& b) { return toHex(b); }

// A client's text in a transcript line: control bytes shown as '?'.
std::string printable(const std::string& s) {
    std::string out = s;
    for (char& ch : out)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
    return out;
}

Bytes randomBytes(size_t n) {
    Bytes b(n);
    if (n && !systemRandom(b.data(), n)) return {};
    return b;
}

uint32_t randomU32() {
    uint8_t b[4] = {};
    systemRandom(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

}  // namespace

enum class Phase : uint8_t { AwaitLogin, MatrixCard, SelectActor, Unlock, Queue, Game };

struct LoginServer::Connection {
    uint64_t id = 0;
    int fd = -1;
    FrameCutter in;
    Bytes out;
    bool closing = false;  // close once the output is written
    bool dead = false;     // close now
    // Session.
    bool handshakeSent = false;
    uint8_t mode = 0;
    Bytes key;
    Phase phase = Phase::AwaitLogin;
    std::string account;                       // the account logged in on this connection
    bool unlocked = false;                     // the forced login of a locked account went through
    std::map<std::string, Bytes> sentRecords;  // the 105-byte records of the last actor list
    uint8_t matrixKey[4] = {};
    uint16_t matrixToken = 0;
    uint8_t matrixRows[3] = {};
    uint8_t matrixColumns[3] = {};
    uint32_t matrixFailures = 0;
    std::string enteringActor;
    uint32_t queueTotal = 0;
    uint32_t queueLeft = 0;
};

// ------------------------------------------------------------------ life

LoginServer::LoginServer(LoginServerOptions options) : options_(std::move(options)) {
    if (!options_.accountFile.empty()) {
        std::string error;
        if (!accounts_.load(options_.accountFile, &error)) {
            // A missing file starts an empty store that is written on the first change.
            if (access(options_.accountFile.c_str(), F_OK) == 0) {
                lastError_ = error;
                return;
            }
        }
    }
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (wakeFd_ < 0 || listenFd_ < 0) {
        lastError_ = std::string("socket: ") + std::strerror(errno);
        return;
    }
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        lastError_ = std::string("bind: ") + std::strerror(errno);
        return;
    }
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    setNonBlocking(listenFd_);
    applyRefusalLocked();  // no thread yet: nothing else touches the state
    if (!lastError_.empty()) return;
    running_ = true;
    thread_ = std::thread([this] { loop(); });
}

LoginServer::~LoginServer() {
    stop_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
    for (auto& c : connections_)
        if (c->fd >= 0) close(c->fd);
    connections_.clear();
    if (listenFd_ >= 0) close(listenFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
}

std::string LoginServer::lastError() const {
    std::lock_guard<std::mutex> lock(mu_);
    return lastError_;
}

void LoginServer::wake() {
    if (wakeFd_ < 0) return;
    uint64_t one = 1;
    ssize_t r = write(wakeFd_, &one, sizeof one);
    (void)r;
}

// Switches the listening socket between listening and only bound. A socket that has
// listened cannot stop, so it is replaced by a fresh one bound to the same port.
void LoginServer::applyRefusalLocked() {
    Refusal want = options_.refusal;
    bool shouldListen = want != Refusal::NotListening;
    if (shouldListen && !listening_) {
        if (listenFd_ < 0 || listen(listenFd_, 16) != 0) {
            lastError_ = std::string("listen: ") + std::strerror(errno);
            return;
        }
        listening_ = true;
    } else if (!shouldListen && listening_) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        close(listenFd_);
        listenFd_ = fd;
        listening_ = false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port_);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            // Never listen later on a socket that lost the port: it would take another.
            lastError_ = std::string("rebind: ") + std::strerror(errno);
            if (fd >= 0) close(fd);
            listenFd_ = -1;
        } else {
            setNonBlocking(fd);
        }
    }
    appliedRefusal_ = want;
}

// ------------------------------------------------------------------ loop

void LoginServer::loop() {
    std::vector<pollfd> fds;
    std::vector<uint64_t> ids;
    while (!stop_) {
        fds.clear();
        ids.clear();
        int timeout = kPollMs;
        {
            std::lock_guard<std::mutex> lock(mu_);
            fds.push_back({wakeFd_, POLLIN, 0});
            ids.push_back(0);
            if (listening_) {
                fds.push_back({listenFd_, POLLIN, 0});
                ids.push_back(0);
            }
            for (auto& c : connections_) {
                short ev = POLLIN;
                if (!c->out.empty()) ev |= POLLOUT;
                fds.push_back({c->fd, ev, 0});
                ids.push_back(c->id);
            }
            uint64_t now = nowMs();
            for (const auto& t : tasks_) {
                int64_t left = int64_t(t.dueMs) - int64_t(now);
                if (left < 0) left = 0;
                if (left < timeout) timeout = int(left);
            }
        }
        int n = poll(fds.data(), nfds_t(fds.size()), timeout);
        if (n < 0 && errno != EINTR) break;

        std::unique_lock<std::mutex> lock(mu_);
        size_t k = 0;
        if (fds[k].revents & POLLIN) {
            uint64_t v;
            while (read(wakeFd_, &v, sizeof v) > 0) {
            }
        }
        ++k;
        if (listening_ && k < fds.size() && fds[k].fd == listenFd_) {
            if (fds[k].revents & POLLIN) acceptLocked();
            ++k;
        }
        for (; k < fds.size(); ++k) {
            Connection* c = connectionLocked(ids[k]);
            if (!c || c->dead) continue;
            if (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) readLocked(*c);
            if (!c->dead && (fds[k].revents & POLLOUT)) flushLocked(*c);
        }
        if (refusalGeneration_ != appliedGeneration_) {
            applyRefusalLocked();
            appliedGeneration_ = refusalGeneration_;
        }
        // Due tasks; a task may schedule further ones.
        uint64_t now = nowMs();
        std::vector<Task> due;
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
            if (c && !c->dead && !c->closing) t.run(*c);
        }
        if (options_.pingIntervalMs && now - lastPingMs_ >= options_.pingIntervalMs) {
            lastPingMs_ = now;
            for (auto& c : connections_)
                if (!c->dead && !c->closing)
                    sendMessageLocked(*c, kModuleGateway, kGatewayPing, ByteWriter().u32(uint32_t(now)).u8(0).take());
        }
        if (dropAll_) {
            for (auto& c : connections_) c->dead = true;
            dropAll_ = false;
        }
        for (auto& c : connections_)
            if (!c->dead && !c->out.empty()) flushLocked(*c);
        for (auto it = connections_.begin(); it != connections_.end();) {
            Connection& c = **it;
            if (c.dead || (c.closing && c.out.empty())) {
                close(c.fd);
                ++closed_;
                logLocked("conn " + std::to_string(c.id) + ": closed");
                tasks_.erase(
                    std::remove_if(tasks_.begin(), tasks_.end(), [&](const Task& t) { return t.connection == c.id; }),
                    tasks_.end());
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
        changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mu_);
    running_ = false;
    changed_.notify_all();
}

void LoginServer::acceptLocked() {
    for (int round = 0; round < 8; ++round) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        ++accepted_;
        uint64_t id = nextConnection_++;
        if (options_.refusal == Refusal::CloseOnAccept || connections_.size() >= kMaxConnections) {
            close(fd);
            ++closed_;
            logLocked("conn " + std::to_string(id) + ": accepted and closed at once");
            continue;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Connection>();
        c->id = id;
        c->fd = fd;
        Connection& ref = *c;
        connections_.push_back(std::move(c));
        logLocked("conn " + std::to_string(id) + ": accepted");
        if (options_.autoHandshake) {
            auto send = [this](Connection& conn) {
                Bytes key;
                if (options_.cryptMode != 0) {
                    key = fixedKey_.empty() ? randomBytes(options_.keyLength) : fixedKey_;
                }
                sendHandshakeLocked(conn, options_.cryptMode, key);
            };
            if (options_.handshakeDelayMs)
                schedule(id, options_.handshakeDelayMs, send);
            else
                send(ref);
        }
    }
}

void LoginServer::readLocked(Connection& c) {
    uint8_t buf[16384];
    // Bounded per round so one client cannot starve the loop; frames are taken after
    // each chunk, so only a partial frame stays buffered.
    for (int round = 0; round < 16 && !c.dead && !c.closing; ++round) {
        ssize_t n = recv(c.fd, buf, sizeof buf, 0);
        if (n == 0) {
            c.dead = true;
            break;
        }
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.dead = true;
            break;
        }
        if (c.in.buffered() + size_t(n) > kMaxInput) {
            logLocked("conn " + std::to_string(c.id) + ": input overflow, dropped");
            c.dead = true;
            return;
        }
        c.in.feed(buf, size_t(n));
        for (int frames = 0; frames < 4096 && !c.dead && !c.closing; ++frames) {
            Bytes message;
            FrameStatus st = c.in.next(message);
            if (st == FrameStatus::Incomplete) break;
            if (st == FrameStatus::Invalid) {
                logLocked("conn " + std::to_string(c.id) + ": invalid frame, dropped");
                c.dead = true;
                break;
            }
            handleMessageLocked(c, message);
        }
    }
}

void LoginServer::flushLocked(Connection& c) {
    while (!c.out.empty()) {
        ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.dead = true;
            return;
        }
        c.out.erase(c.out.begin(), c.out.begin() + n);
    }
}

LoginServer::Connection* LoginServer::connectionLocked(uint64_t id) {
    if (id == 0) {
        for (auto it = connections_.rbegin(); it != connections_.rend(); ++it)
            if (!(*it)->dead && !(*it)->closing) return it->get();
        return nullptr;
    }
    for (auto& c : connections_)
        if (c->id == id) return c.get();
    return nullptr;
}

void LoginServer::schedule(uint64_t connection, uint32_t delayMs, std::function<void(Connection&)> task) {
    tasks_.push_back({nowMs() + delayMs, connection, std::move(task)});
}

void LoginServer::logLocked(const std::string& line) {
    if (transcript_.size() < kMaxLog) transcript_.push_back(line);
    if (sink_) sink_(line);
}

// ------------------------------------------------------------------ sending

void LoginServer::queueBytesLocked(Connection& c, const Bytes& bytes) {
    if (c.dead) return;
    if (c.out.size() + bytes.size() > kMaxOutput) {
        logLocked("conn " + std::to_string(c.id) + ": output overflow, dropped");
        c.dead = true;
        return;
    }
    c.out.insert(c.out.end(), bytes.begin(), bytes.end());
}

void LoginServer::sendMessageLocked(Connection& c, uint16_t module, uint16_t action, const Bytes& body) {
    queueBytesLocked(c, makeFrame(message(module, action, body)));
    if (sent_.size() < kMaxLog) sent_.push_back({c.id, module, action, body});
}

void LoginServer::sendTextLocked(Connection& c, uint32_t result, const std::string& text) {
    ByteWriter w;
    w.u32(result).u16(uint16_t(text.size() + 1)).bytes(text.data(), text.size()).u8(0);
    sendMessageLocked(c, kModuleLogin, kLoginMessage, w.take());
    logLocked("conn " + std::to_string(c.id) + ": -> text result " + std::to_string(result) + " \"" + text + "\"");
}

void LoginServer::sendHandshakeLocked(Connection& c, uint8_t mode, const Bytes& key) {
    size_t n = std::min<size_t>(key.size(), 255);
    ByteWriter w;
    w.u8(mode).u8(uint8_t(n)).bytes(key.data(), n);
    c.handshakeSent = true;
    c.mode = mode;
    c.key.assign(key.begin(), key.begin() + long(n));
    if (handshakeKeys_.size() < kMaxLog) handshakeKeys_[c.id] = c.key;
    sendMessageLocked(c, kModuleLogin, kLoginHandshake, w.take());
    logLocked("conn " + std::to_string(c.id) + ": -> handshake mode " + std::to_string(mode) + ", key of " +
              std::to_string(n) + " bytes");
}

void LoginServer::sendActorListLocked(Connection& c, const Account& acc) {
    ByteWriter w;
    size_t count = std::min(acc.actors.size(), kMaxActors);
    w.u16(uint16_t(count));
    c.sentRecords.clear();
    for (size_t i = 0; i < count; ++i) {
        Bytes rec = acc.actors[i].record();
        c.sentRecords[acc.actors[i].name] = rec;
        w.bytes(rec);
    }
    sendMessageLocked(c, kModuleLogin, kLoginActorInfo, w.take());
    logLocked("conn " + std::to_string(c.id) + ": -> actor list of " + std::to_string(count));
}

void LoginServer::persistLocked() {
    if (options_.accountFile.empty()) return;
    std::string error;
    if (!accounts_.save(options_.accountFile, &error)) {
        lastError_ = error;
        logLocked("account file not written: " + error);
    }
}

// ------------------------------------------------------------------ receiving

void LoginServer::handleMessageLocked(Connection& c, const Bytes& msg) {
    ReceivedRequest r;
    r.connection = c.id;
    std::string who = "conn " + std::to_string(c.id) + ": <- ";
    if (msg.size() < kHeaderSize) {
        r.body = msg;
        r.outcome = "malformed: shorter than a header";
        logLocked(who + "message of " + std::to_string(msg.size()) + " bytes, shorter than a header");
        if (requests_.size() < kMaxLog) requests_.push_back(std::move(r));
        return;
    }
    ByteReader h(msg);
    r.source = h.u8();
    r.destination = h.u8();
    r.module = h.u16();
    r.action = h.u16();
    r.body.assign(msg.begin() + kHeaderSize, msg.end());
    r.plain = r.body;
    bool hooked = false;
    if (hook_) {
        Reply reply;
        hooked = hook_(r, reply);
        for (auto& item : reply.items_) {
            if (item.kind == Reply::Kind::Message)
                sendMessageLocked(c, item.module, item.action, item.bytes);
            else if (item.kind == Reply::Kind::Raw)
                queueBytesLocked(c, item.bytes);
            else
                c.closing = true;
        }
    }
    if (hooked) {
        r.outcome = "handled by the hook";
        logLocked(who + "module " + std::to_string(r.module) + " action " + std::to_string(r.action) +
                  " handled by the hook");
    } else if (r.module == kModuleLogin) {
        handleLoginModuleLocked(c, r);
    } else if (r.module == kModuleGateway) {
        handleGatewayModuleLocked(c, r);
    } else {
        r.outcome = "ignored";
        logLocked(who + "module " + std::to_string(r.module) + " action " + std::to_string(r.action) + " ignored");
    }
    bool drop = drops_.count({r.module, r.action}) > 0;
    if (requests_.size() < kMaxLog) requests_.push_back(std::move(r));
    if (drop) {
        logLocked("conn " + std::to_string(c.id) + ": dropped as scripted");
        c.dead = true;
    }
}

void LoginServer::handleLoginModuleLocked(Connection& c, ReceivedRequest& r) {
    switch (r.action) {
        case kLoginLogin:
            onLoginRequestLocked(c, r);
            break;
        case kLoginMatrixAnswer:
            onMatrixAnswerLocked(c, r);
            break;
        case kLoginCreateActor:
            onCreateActorLocked(c, r);
            break;
        case kLoginDeleteActor:
            onDeleteActorLocked(c, r);
            break;
        case kLoginEnterGame:
            onEnterGameLocked(c, r);
            break;
        case kLoginSwitchState:
            onClientSwitchStateLocked(c, r);
            break;
        case kLoginForceLogin:
            onForceLoginLocked(c, r);
            break;
        default:
            r.outcome = "ignored";
            logLocked("conn " + std::to_string(c.id) + ": <- login action " + std::to_string(r.action) + " ignored");
    }
}

void LoginServer::onLoginRequestLocked(Connection& c, ReceivedRequest& r) {
    std::string who = "conn " + std::to_string(c.id) + ": <- login request";
    if (r.body.size() != kLoginRequestSize) {
        r.outcome = "refused: body of " + std::to_string(r.body.size()) + " bytes";
        logLocked(who + " of " + std::to_string(r.body.size()) + " bytes refused");
        sendTextLocked(c, 1, "Malformed login request.");
        return;
    }
    if (c.phase != Phase::AwaitLogin) {
        r.outcome = "ignored: already logged in";
        logLocked(who + " ignored: already logged in");
        return;
    }
    if (!c.handshakeSent || (c.mode != 0 && c.mode != 2) || (c.mode == 2 && c.key.empty())) {
        r.outcome = "refused: no usable handshake";
        logLocked(who + " refused: no usable handshake");
        sendTextLocked(c, 1, "Login request without a usable handshake.");
        return;
    }
    Bytes plain = r.body;
    if (c.mode == 2) DropRc4::crypt(c.key.data(), c.key.size(), plain.data(), plain.size());
    ByteReader rd(plain);
    uint32_t version = rd.u32();
    std::string accountName = rd.fixedText(32);
    std::string password = rd.fixedText(32);
    std::string machine = rd.fixedText(24);
    uint32_t partner = rd.u32();
    r.fields["version"] = std::to_string(version);
    r.fields["account"] = accountName;
    r.fields["machine"] = machine;
    r.fields["partnerId"] = std::to_string(partner);
    r.fields["mode"] = std::to_string(c.mode);
    Account* acc = accounts_.find(accountName);
    // An unknown account costs the same hashing as a known one.
    if (!acc) {
        if (!dummyHash_) dummyHash_ = PasswordHash::make("", PasswordHash::kDefaultIterations);
        dummyHash_->verify(password);
    }
    bool ok = acc && acc->password.verify(password);
    if (options_.recordSecrets) {
        r.fields["password"] = password;
        r.plain = plain;
    } else {
        // In either mode these byte positions carry the password.
        wipe(plain.data() + 36, 32);
        wipe(r.body.data() + 36, 32);
        r.plain = plain;
    }
    wipe(password);
    wipe(plain);
    std::string desc = who + " account \"" + printable(accountName) + "\" version " + std::to_string(version) +
                       " partner " + std::to_string(partner);
    if (options_.requiredVersion && version != options_.requiredVersion) {
        r.outcome = "refused: version";
        logLocked(desc + ": refused, version");
        sendTextLocked(c, 1, "Client version not supported.");
        return;
    }
    if (!ok) {
        // One answer for an unknown account and a wrong password.
        r.outcome = "refused: account or password";
        logLocked(desc + ": refused");
        sendTextLocked(c, 1, "Wrong account or password.");
        return;
    }
    r.outcome = "accepted";
    logLocked(desc + ": accepted");
    c.account = acc->name;
    c.unlocked = false;
    afterLoginLocked(c, *acc);
}

void LoginServer::afterLoginLocked(Connection& c, Account& acc) {
    if (acc.matrixCard && acc.matrixCard->valid()) {
        c.phase = Phase::MatrixCard;
        c.matrixFailures = 0;
        sendMessageLocked(c, kModuleLogin, kLoginSwitchState, ByteWriter().u32(kStateMatrixCard).take());
        logLocked("conn " + std::to_string(c.id) + ": -> state 4 (matrix card)");
        sendMatrixChallengeLocked(c, acc);
        return;
    }
    toActorSelectionLocked(c, acc);
}

void LoginServer::toActorSelectionLocked(Connection& c, Account& acc) {
    c.phase = Phase::SelectActor;
    sendMessageLocked(c, kModuleLogin, kLoginSwitchState, ByteWriter().u32(kStateSelectActor).take());
    logLocked("conn " + std::to_string(c.id) + ": -> state 1 (actor selection)");
    sendActorListLocked(c, acc);
    if (acc.locked && !c.unlocked) {
        c.phase = Phase::Unlock;
        sendMessageLocked(c, kModuleLogin, kLoginSwitchState, ByteWriter().u32(kStateUnlock).take());
        logLocked("conn " + std::to_string(c.id) + ": -> state 5 (account held elsewhere)");
    }
}

void LoginServer::sendMatrixChallengeLocked(Connection& c, const Account& acc) {
    const MatrixCard& card = *acc.matrixCard;
    Bytes key = randomBytes(4);
    if (key.size() != 4) key = {1, 2, 3, 4};
    std::memcpy(c.matrixKey, key.data(), 4);
    c.matrixToken = uint16_t(randomU32());
    // Three distinct cells (fewer cells than three on a tiny card repeat).
    size_t cells = size_t(card.rows) * card.columns;
    size_t picked[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        for (int attempt = 0; attempt < 32; ++attempt) {
            picked[i] = randomU32() % cells;
            bool repeated = false;
            for (int k = 0; k < i; ++k) repeated = repeated || picked[k] == picked[i];
            if (!repeated || cells < 3) break;
        }
        c.matrixRows[i] = uint8_t(picked[i] / card.columns);
        c.matrixColumns[i] = uint8_t(picked[i] % card.columns);
    }
    ByteWriter w;
    w.bytes(c.matrixKey, 2)
        .u16(c.matrixToken)
        .bytes(c.matrixRows, 3)
        .bytes(c.matrixColumns, 3)
        .bytes(c.matrixKey + 2, 2);
    Bytes body = w.take();
    DropRc4::crypt(c.matrixKey, 4, body.data() + 2, 8);
    sendMessageLocked(c, kModuleLogin, kLoginMatrixCard, body);
    logLocked("conn " + std::to_string(c.id) + ": -> matrix challenge (" + std::to_string(c.matrixRows[0]) + "," +
              std::to_string(c.matrixColumns[0]) + ") (" + std::to_string(c.matrixRows[1]) + "," +
              std::to_string(c.matrixColumns[1]) + ") (" + std::to_string(c.matrixRows[2]) + "," +
              std::to_string(c.matrixColumns[2]) + ")");
}

void LoginServer::onMatrixAnswerLocked(Connection& c, ReceivedRequest& r) {
    std::string who = "conn " + std::to_string(c.id) + ": <- matrix answer";
    Account* acc = accounts_.find(c.account);
    if (c.phase != Phase::MatrixCard || !acc || !acc->matrixCard) {
        r.outcome = "ignored: no challenge";
        logLocked(who + " ignored: no challenge");
        return;
    }
    if (r.body.size() != kMatrixAnswerSize) {
        r.outcome = "refused: body of " + std::to_string(r.body.size()) + " bytes";
        logLocked(who + " of " + std::to_string(r.body.size()) + " bytes refused");
        sendMessageLocked(c, kModuleLogin, kLoginMatrixResponse, ByteWriter().u32(1).take());
        return;
    }
    Bytes plain = r.body;
    DropRc4::crypt(c.matrixKey, 4, plain.data(), plain.size());
    ByteReader rd(plain);
    uint16_t token = rd.u16();
    Bytes rows = rd.bytes(3), cols = rd.bytes(3);
    uint16_t values[3] = {rd.u16(), rd.u16(), rd.u16()};
    bool ok = token == c.matrixToken && std::equal(rows.begin(), rows.end(), c.matrixRows) &&
              std::equal(cols.begin(), cols.end(), c.matrixColumns);
    for (int i = 0; i < 3 && ok; ++i) {
        uint8_t row = c.matrixRows[i], col = c.matrixColumns[i];
        ok =
            row < acc->matrixCard->rows && col < acc->matrixCard->columns && acc->matrixCard->at(row, col) == values[i];
    }
    r.fields["token"] = std::to_string(token);
    r.fields["cells"] = std::to_string(rows[0]) + "," + std::to_string(cols[0]) + " " + std::to_string(rows[1]) + "," +
                        std::to_string(cols[1]) + " " + std::to_string(rows[2]) + "," + std::to_string(cols[2]);
    if (options_.recordSecrets) {
        r.fields["values"] =
            std::to_string(values[0]) + " " + std::to_string(values[1]) + " " + std::to_string(values[2]);
    } else {
        wipe(plain.data() + 8, 6);
        wipe(r.body.data() + 8, 6);
    }
    r.plain = plain;
    wipe(values, sizeof values);
    if (ok) {
        r.outcome = "accepted";
        logLocked(who + ": accepted");
        sendMessageLocked(c, kModuleLogin, kLoginMatrixResponse, ByteWriter().u32(0).take());
        toActorSelectionLocked(c, *acc);
        return;
    }
    ++c.matrixFailures;
    r.outcome = "refused";
    logLocked(who + ": refused (" + std::to_string(c.matrixFailures) + ")");
    sendMessageLocked(c, kModuleLogin, kLoginMatrixResponse, ByteWriter().u32(1).take());
    if (c.matrixFailures >= options_.maxMatrixFailures) {
        sendTextLocked(c, 1, "Too many wrong matrix card answers.");
        c.phase = Phase::AwaitLogin;
        c.account.clear();
        sendMessageLocked(c, kModuleLogin, kLoginSwitchState, ByteWriter().u32(kStateLogin).take());
        logLocked("conn " + std::to_string(c.id) + ": -> state 0 (login)");
        return;
    }
    sendMatrixChallengeLocked(c, *acc);
}

void LoginServer::onCreateActorLocked(Connection& c, ReceivedRequest& r) {
    std::string who = "conn " + std::to_string(c.id) + ": <- create actor";
    Account* acc = accounts_.find(c.account);
    if (c.phase != Phase::SelectActor || !acc) {
        r.outcome = "ignored: not at actor selection";
        logLocked(who + " ignored: not at actor selection");
        return;
    }
    if (r.body.size() != kCreateActorSize) {
        r.outcome = "refused: body of " + std::to_string(r.body.size()) + " bytes";
        logLocked(who + " of " + std::to_string(r.body.size()) + " bytes refused");
        sendTextLocked(c, 1, "Malformed creation request.");
        return;
    }
    ByteReader rd(r.body);
    // The name field must hold its terminator: a full 32-byte name is refused.
    bool terminated = std::find(r.body.begin(), r.body.begin() + 32, 0) != r.body.begin() + 32;
    std::string name = rd.fixedText(32);
    uint32_t arg2 = rd.u32();
    uint8_t sex = rd.u8();
    uint8_t arg3 = rd.u8();
    uint8_t profession = rd.u8();
    uint32_t clientValue = rd.u32();
    r.fields["name"] = name;
    r.fields["face"] = std::to_string(arg2);
    r.fields["sex"] = std::to_string(sex);
    r.fields["nation"] = std::to_string(arg3);
    r.fields["profession"] = std::to_string(profession);
    r.fields["clientValue"] = std::to_string(clientValue);
    std::string refusal;
    if (!terminated || !validName(name))
        refusal = "Invalid actor name.";
    else if (accounts_.actorNameTaken(name))
        refusal = "Actor name already taken.";
    else if (acc->actors.size() >= kMaxActors)
        refusal = "No room for another actor.";
    if (!refusal.empty()) {
        r.outcome = "refused: " + refusal;
        logLocked(who + " \"" + printable(name) + "\": refused");
        sendTextLocked(c, 1, refusal);
        return;
    }
    ActorInfo a;
    a.name = name;
    a.level = 1;
    a.sex = sex;
    a.nation = arg3;
    a.profession = profession;
    a.faceId = arg2;
    acc->actors.push_back(a);
    persistLocked();
    r.outcome = "accepted";
    logLocked(who + " \"" + printable(name) + "\": created");
    sendActorListLocked(c, *acc);
}

void LoginServer::onDeleteActorLocked(Connection& c, ReceivedRequest& r) {
    std::string who = "conn " + std::to_string(c.id) + ": <- delete actor";
    Account* acc = accounts_.find(c.account);
    if (c.phase != Phase::SelectActor || !acc) {
        r.outcome = "ignored: not at actor selection";
        logLocked(who + " ignored: not at actor selection");
        return;
    }
    if (r.body.size() != kDeleteActorSize) {
        r.outcome = "refused: body of " + std::to_string(r.body.size()) + " bytes";
        logLocked(who + " of " + std::to_string(r.body.size()) + " bytes refused");
        sendTextLocked(c, 1, "Malformed deletion request.");
        return;
    }
    ByteReader rd(r.body);
    std::string name = rd.fixedText(32);
    r.fields["name"] = name;
    auto rec = c.sentRecords.find(name);
    if (rec == c.sentRecords.end() || !acc->findActor(name)) {
        r.outcome = "refused: no such actor";
        logLocked(who + " \"" + printable(name) + "\": no such actor");
        sendTextLocked(c, 1, "No such actor.");
        return;
    }
    Bytes plain = r.body;
    DropRc4::crypt(rec->second.data(), rec->second.size(), plain.data() + 32, 32);
    ByteReader pr(plain.data() + 32, 32);
    std::string password = pr.fixedText(32);
    bool ok = acc->password.verify(password);
    if (options_.recordSecrets)
        r.fields["password"] = password;
    else {
        wipe(plain.data() + 32, 32);
        wipe(r.body.data() + 32, 32);
    }
    r.plain = plain;
    wipe(password);
    wipe(plain);
    if (!ok) {
        r.outcome = "refused: password";
        logLocked(who + " \"" + printable(name) + "\": wrong password");
        sendTextLocked(c, 1, "Wrong password.");
        return;
    }
    acc->actors.erase(
        std::remove_if(acc->actors.begin(), acc->actors.end(), [&](const ActorInfo& a) { return a.name == name; }),
        acc->actors.end());
    persistLocked();
    r.outcome = "accepted";
    logLocked(who + " \"" + printable(name) + "\": deleted");
    sendActorListLocked(c, *acc);
}

void LoginServer::onEnterGameLocked(Connection& c, ReceivedRequest& r) {
    std::string who = "conn " + std::to_string(c.id) + ": <- enter game";
    Account* acc = accounts_.find(c.account);
    if (c.phase != Phase::SelectActor || !acc) {
        r.outcome = "ignored: not at actor selection";
        logLocked(who + " ignored: not at actor selection");
        return;
    }
    if (r.body.size() != kEnterGameSize) {
        r.outcome = "refused: body of " + std::to_string(r.body.size()) + " bytes";
        logLocked(who + " of " + std::to_string(r.body.size()) + " bytes refused");
        sendTextLocked(c, 1, "Malformed request.");
        return;
    }
    ByteReader rd(r.body);
    std::string name = rd.fixedText(32);
    r.fields["name"] = name;
    if (!acc->findActor(name)) {
        r.outcome = "refused: no such actor";
        logLocked(who + " \"" + printable(name) + "\": no such actor");
        sendTextLocked(c, 1, "No such actor.");
        return;
    }
    r.outcome = "accepted";
    logLocked(who + " \"" + printable(name) + "\": accepted");
    c.enteringActor = name;
    c.queueTotal = acc->queueSteps;
    c.queueLeft = acc->queueSteps;
    if (c.queueLeft > 0) {
        c.phase = Phase::Queue;
        sendMessageLocked(c, kModuleLogin, kLoginSwitchState, ByteWriter().u32(kStateQueue).take());
        logLocked("conn " + std::to_string(c.id) + ": -> state 2 (queue of " + std::to_string(c.queueTotal) + ")");
    } else {
        c.phase = Phase::Game;
        sendMessageLocked(c, kModuleLogin, kLoginSwitchState, ByteWriter().u32(kStateGame).take());
        logLocked("conn " + std::to_string(c.id) + ": -> state 3 (game)");
    }
    queueStepLocked(c.id);
}

// One step of the queue: a position while places are left, then the game state and the
// map to enter.
void LoginServer::queueStepLocked(uint64_t connection) {
    Connection* c = connectionLocked(connection);
    if (!c || c->dead) return;
    const Account* acc = accounts_.find(c->account);
    const ActorInfo* actor = acc ? acc->findActor(c->enteringActor) : nullptr;
    if (c->phase == Phase::Queue && c->queueLeft > 0) {
        sendMessageLocked(*c, kModuleLogin, kLoginQueueOrder, ByteWriter().u32(c->queueLeft).u32(c->queueTotal).take());
        logLocked("conn " + std::to_string(c->id) + ": -> queue position " + std::to_string(c->queueLeft) + " of " +
                  std::to_string(c->queueTotal));
        --c->queueLeft;
        schedule(c->id, options_.queueIntervalMs, [this](Connection& conn) { queueStepLocked(conn.id); });
        return;
    }
    if (c->phase == Phase::Queue) {
        c->phase = Phase::Game;
        sendMessageLocked(*c, kModuleLogin, kLoginSwitchState, ByteWriter().u32(kStateGame).take());
        logLocked("conn " + std::to_string(c->id) + ": -> state 3 (game)");
    }
    if (c->phase != Phase::Game) return;
    uint32_t mapId = actor ? actor->mapId : 1;
    ByteWriter w;
    w.u32(mapId).u32(options_.mapEntryAfter).zeros(8).u32(options_.mapEntryBefore);
    sendMessageLocked(*c, kModuleMapEntry, kMapEntryEnter, w.take());
    logLocked("conn " + std::to_string(c->id) + ": -> map entry, map " + std::to_string(mapId));
}

void LoginServer::onClientSwitchStateLocked(Connection& c, ReceivedRequest& r) {
    std::string who = "conn " + std::to_string(c.id) + ": <- switch state";
    if (r.body.size() < 4) {
        r.outcome = "refused: short";
        logLocked(who + " of " + std::to_string(r.body.size()) + " bytes ignored");
        return;
    }
    uint32_t state = ByteReader(r.body).u32();
    r.fields["state"] = std::to_string(state);
    Account* acc = accounts_.find(c.account);
    if (state == kStateLogin) {
        r.outcome = "accepted";
        logLocked(who + " 0: back to login");
        c.phase = Phase::AwaitLogin;
        c.account.clear();
        c.sentRecords.clear();
        sendMessageLocked(c, kModuleLogin, kLoginSwitchState, ByteWriter().u32(kStateLogin).take());
        logLocked("conn " + std::to_string(c.id) + ": -> state 0 (login)");
        return;
    }
    if (state == kStateSelectActor && acc && (c.phase == Phase::Game || c.phase == Phase::Queue)) {
        r.outcome = "accepted";
        logLocked(who + " 1: back to actor selection");
        c.unlocked = true;  // the account is this connection's already
        toActorSelectionLocked(c, *acc);
        return;
    }
    r.outcome = "ignored";
    logLocked(who + " " + std::to_string(state) + " ignored");
}

void LoginServer::onForceLoginLocked(Connection& c, ReceivedRequest& r) {
    std::string who = "conn " + std::to_string(c.id) + ": <- force login";
    Account* acc = accounts_.find(c.account);
    if (c.phase != Phase::Unlock || !acc) {
        r.outcome = "ignored: not at unlock";
        logLocked(who + " ignored: not at unlock");
        return;
    }
    r.outcome = "accepted";
    logLocked(who + ": accepted");
    auto progress = [&](uint16_t value, const std::string& text) {
        ByteWriter w;
        w.u16(value).fixedText(text, 128);
        sendMessageLocked(c, kModuleLogin, kLoginForceProgress, w.take());
        logLocked("conn " + std::to_string(c.id) + ": -> force login progress " + std::to_string(value));
    };
    progress(50, "Closing the other session...");
    progress(100, "The account is free.");
    sendMessageLocked(c, kModuleLogin, kLoginForceLoginEnd, {});
    logLocked("conn " + std::to_string(c.id) + ": -> force login end");
    c.unlocked = true;
    toActorSelectionLocked(c, *acc);
}

void LoginServer::handleGatewayModuleLocked(Connection& c, ReceivedRequest& r) {
    std::string who = "conn " + std::to_string(c.id) + ": <- gateway ";
    ByteReader rd(r.body);
    switch (r.action) {
        case kGatewayNatInfo: {
            if (r.body.size() != kNatInfoSize) {
                r.outcome = "refused: body of " + std::to_string(r.body.size()) + " bytes";
                logLocked(who + "NAT report of " + std::to_string(r.body.size()) + " bytes ignored");
                return;
            }
            uint8_t nated = rd.u8();
            uint16_t udp = rd.u16();
            std::string machine = rd.fixedText(24);
            uint32_t token = rd.u32();
            r.fields["isNated"] = std::to_string(nated);
            r.fields["udpPort"] = std::to_string(udp);
            r.fields["machine"] = machine;
            r.fields["resumeToken"] = std::to_string(token);
            r.outcome = "accepted";
            logLocked(who + "NAT report: nated " + std::to_string(nated) + ", UDP port " + std::to_string(udp) +
                      ", resume token " + std::to_string(token));
            if (options_.resumeTokenOnNat) {
                sendMessageLocked(c, kModuleGateway, kGatewayResumeToken,
                                  ByteWriter().u32(options_.resumeTokenOnNat).take());
                logLocked("conn " + std::to_string(c.id) + ": -> resume token");
            }
            return;
        }
        case kGatewayPingReply: {
            if (r.body.size() != 4) {
                r.outcome = "refused: body of " + std::to_string(r.body.size()) + " bytes";
                logLocked(who + "ping reply of " + std::to_string(r.body.size()) + " bytes ignored");
                return;
            }
            r.fields["clock"] = std::to_string(rd.u32());
            r.outcome = "accepted";
            logLocked(who + "ping reply");
            return;
        }
        case kGatewayRelay: {
            uint32_t id = rd.u32();
            uint8_t n = rd.u8();
            std::string peers;
            for (uint8_t i = 0; i < n && rd.ok(); ++i) {
                uint32_t peer = rd.u32();
                if (rd.ok()) peers += (peers.empty() ? "" : " ") + std::to_string(peer);
            }
            if (!rd.ok()) {
                r.outcome = "refused: short";
                logLocked(who + "relay request of " + std::to_string(r.body.size()) + " bytes ignored");
                return;
            }
            Bytes payload = rd.rest();
            r.fields["packetId"] = std::to_string(id);
            r.fields["peers"] = peers;
            r.fields["payload"] = hexOf(payload);
            r.outcome = "accepted";
            logLocked(who + "relay request " + std::to_string(id) + " to peers [" + peers + "], " +
                      std::to_string(payload.size()) + " payload bytes");
            return;
        }
        default:
            r.outcome = "ignored";
            logLocked(who + "action " + std::to_string(r.action) + " ignored");
    }
}

// ------------------------------------------------------------------ public API

bool LoginServer::addAccount(const std::string& name, const std::string& password, const AccountOptions& options) {
    // Hashing is slow on purpose: do it outside the lock.
    AccountStore single;
    std::string error;
    AccountOptions noActors = options;
    noActors.actors.clear();
    if (!single.add(name, password, noActors, &error)) {
        std::lock_guard<std::mutex> lock(mu_);
        lastError_ = error;
        return false;
    }
    Account made = single.accounts().front();
    std::lock_guard<std::mutex> lock(mu_);
    if (accounts_.find(name)) {
        lastError_ = "account exists";
        return false;
    }
    for (size_t i = 0; i < options.actors.size(); ++i) {
        const auto& a = options.actors[i];
        bool repeated = false;
        for (size_t k = 0; k < i; ++k) repeated = repeated || options.actors[k].name == a.name;
        if (!validName(a.name) || accounts_.actorNameTaken(a.name) || repeated || i >= kMaxActors) {
            lastError_ = "invalid or taken actor name";
            return false;
        }
    }
    made.actors = options.actors;
    accounts_.accounts().push_back(std::move(made));
    persistLocked();
    return true;
}

bool LoginServer::loadAccounts(const std::string& path, std::string* error) {
    AccountStore store;
    if (!store.load(path, error)) return false;
    std::lock_guard<std::mutex> lock(mu_);
    accounts_ = std::move(store);
    return true;
}

bool LoginServer::saveAccounts(const std::string& path, std::string* error) const {
    std::lock_guard<std::mutex> lock(mu_);
    return accounts_.save(path, error);
}

std::optional<Account> LoginServer::account(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Account* a = accounts_.find(name);
    if (!a) return std::nullopt;
    return *a;
}

void LoginServer::setMode(uint8_t m) {
    std::lock_guard<std::mutex> l(mu_);
    options_.cryptMode = m;
}
void LoginServer::setKeyLength(uint8_t n) {
    std::lock_guard<std::mutex> l(mu_);
    options_.keyLength = n;
}
void LoginServer::setFixedKey(const Bytes& key) {
    std::lock_guard<std::mutex> l(mu_);
    fixedKey_ = key;
}
void LoginServer::setAutoHandshake(bool on) {
    std::lock_guard<std::mutex> l(mu_);
    options_.autoHandshake = on;
}
void LoginServer::setHandshakeDelayMs(uint32_t ms) {
    std::lock_guard<std::mutex> l(mu_);
    options_.handshakeDelayMs = ms;
}
void LoginServer::setQueueIntervalMs(uint32_t ms) {
    std::lock_guard<std::mutex> l(mu_);
    options_.queueIntervalMs = ms;
}
void LoginServer::setRequiredVersion(uint32_t v) {
    std::lock_guard<std::mutex> l(mu_);
    options_.requiredVersion = v;
}
void LoginServer::setRecordSecrets(bool on) {
    std::lock_guard<std::mutex> l(mu_);
    options_.recordSecrets = on;
}
void LoginServer::setResumeTokenOnNat(uint32_t t) {
    std::lock_guard<std::mutex> l(mu_);
    options_.resumeTokenOnNat = t;
}
void LoginServer::setPingIntervalMs(uint32_t ms) {
    std::lock_guard<std::mutex> l(mu_);
    options_.pingIntervalMs = ms;
}

void LoginServer::setRefuse(Refusal refusal) {
    std::unique_lock<std::mutex> lock(mu_);
    options_.refusal = refusal;
    uint64_t generation = ++refusalGeneration_;
    if (!running_) {
        applyRefusalLocked();
        appliedGeneration_ = generation;
        return;
    }
    lock.unlock();
    wake();
    lock.lock();
    changed_.wait_for(lock, std::chrono::seconds(2), [&] { return appliedGeneration_ >= generation || !running_; });
}

void LoginServer::dropOn(uint16_t module, uint16_t action) {
    std::lock_guard<std::mutex> l(mu_);
    drops_[{module, action}] = true;
}

void LoginServer::clearDrops() {
    std::lock_guard<std::mutex> l(mu_);
    drops_.clear();
}

void LoginServer::dropConnections() {
    {
        std::lock_guard<std::mutex> l(mu_);
        dropAll_ = true;
    }
    wake();
}

bool LoginServer::sendRaw(const Bytes& bytes, uint64_t connection) {
    {
        std::lock_guard<std::mutex> l(mu_);
        Connection* c = connectionLocked(connection);
        if (!c || c->dead) return false;
        queueBytesLocked(*c, bytes);
        logLocked("conn " + std::to_string(c->id) + ": -> " + std::to_string(bytes.size()) + " raw bytes");
    }
    wake();
    return true;
}

bool LoginServer::sendFrame(const Bytes& msg, uint64_t connection) {
    {
        std::lock_guard<std::mutex> l(mu_);
        Connection* c = connectionLocked(connection);
        if (!c || c->dead) return false;
        queueBytesLocked(*c, makeFrame(msg));
        logLocked("conn " + std::to_string(c->id) + ": -> frame of " + std::to_string(msg.size()) + " bytes");
    }
    wake();
    return true;
}

bool LoginServer::sendMessage(uint16_t module, uint16_t action, const Bytes& body, uint64_t connection) {
    {
        std::lock_guard<std::mutex> l(mu_);
        Connection* c = connectionLocked(connection);
        if (!c || c->dead) return false;
        sendMessageLocked(*c, module, action, body);
        logLocked("conn " + std::to_string(c->id) + ": -> module " + std::to_string(module) + " action " +
                  std::to_string(action) + ", " + std::to_string(body.size()) + " body bytes");
    }
    wake();
    return true;
}

bool LoginServer::sendHandshake(uint8_t mode, const Bytes& key, uint64_t connection) {
    {
        std::lock_guard<std::mutex> l(mu_);
        Connection* c = connectionLocked(connection);
        if (!c || c->dead) return false;
        sendHandshakeLocked(*c, mode, key);
    }
    wake();
    return true;
}

bool LoginServer::sendSwitchState(uint32_t state, uint64_t connection) {
    return sendMessage(kModuleLogin, kLoginSwitchState, ByteWriter().u32(state).take(), connection);
}

bool LoginServer::sendServerText(uint32_t result, const std::string& text, uint64_t connection) {
    {
        std::lock_guard<std::mutex> l(mu_);
        Connection* c = connectionLocked(connection);
        if (!c || c->dead) return false;
        sendTextLocked(*c, result, text);
    }
    wake();
    return true;
}

bool LoginServer::sendQueueOrder(uint32_t first, uint32_t second, uint64_t connection) {
    return sendMessage(kModuleLogin, kLoginQueueOrder, ByteWriter().u32(first).u32(second).take(), connection);
}

bool LoginServer::sendPing(uint32_t value, uint8_t byte, uint64_t connection) {
    return sendMessage(kModuleGateway, kGatewayPing, ByteWriter().u32(value).u8(byte).take(), connection);
}

bool LoginServer::sendBroadcast(uint32_t packetId, const std::vector<BroadcastPeer>& peers, const Bytes& payload,
                                uint64_t connection) {
    if (peers.size() > 255) return false;
    ByteWriter w;
    w.u32(packetId).u8(uint8_t(peers.size()));
    for (const auto& p : peers) w.u32(p.peerId).u32(p.ipv4).be16(p.port);
    w.bytes(payload);
    return sendMessage(kModuleGateway, kGatewayBroadcast, w.take(), connection);
}

bool LoginServer::sendResumeToken(uint32_t token, uint64_t connection) {
    return sendMessage(kModuleGateway, kGatewayResumeToken, ByteWriter().u32(token).take(), connection);
}

bool LoginServer::sendNoResumeFlag(uint8_t barred, uint64_t connection) {
    return sendMessage(kModuleGateway, kGatewayNoResumeFlag, ByteWriter().u8(barred).take(), connection);
}

bool LoginServer::sendRedirect(uint32_t ipv4, uint16_t port, uint64_t connection) {
    return sendMessage(kModuleGateway, kGatewayRedirect, ByteWriter().be32(ipv4).be16(port).take(), connection);
}

bool LoginServer::sendNoResume(uint64_t connection) {
    return sendMessage(kModuleGateway, kGatewayNoResume, {}, connection);
}

bool LoginServer::sendResumeOk(uint64_t connection) {
    return sendMessage(kModuleGateway, kGatewayResumeOk, {}, connection);
}

std::vector<ReceivedRequest> LoginServer::requests() const {
    std::lock_guard<std::mutex> l(mu_);
    return requests_;
}

std::vector<SentMessage> LoginServer::sent() const {
    std::lock_guard<std::mutex> l(mu_);
    return sent_;
}

std::vector<std::string> LoginServer::transcript() const {
    std::lock_guard<std::mutex> l(mu_);
    return transcript_;
}

std::optional<ReceivedRequest> LoginServer::waitForRequest(uint16_t module, uint16_t action, uint32_t timeoutMs,
                                                           size_t nth) const {
    std::unique_lock<std::mutex> lock(mu_);
    std::optional<ReceivedRequest> found;
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t seen = 0;
        for (const auto& r : requests_)
            if (r.module == module && r.action == action && seen++ == nth) {
                found = r;
                return true;
            }
        return false;
    });
    return found;
}

std::optional<SentMessage> LoginServer::waitForSent(uint16_t module, uint16_t action, uint32_t timeoutMs,
                                                    size_t nth) const {
    std::unique_lock<std::mutex> lock(mu_);
    std::optional<SentMessage> found;
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t seen = 0;
        for (const auto& s : sent_)
            if (s.module == module && s.action == action && seen++ == nth) {
                found = s;
                return true;
            }
        return false;
    });
    return found;
}

bool LoginServer::waitForConnections(size_t accepted, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return accepted_ >= accepted; });
}

bool LoginServer::waitForClosed(size_t closed, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return closed_ >= closed; });
}

size_t LoginServer::acceptedConnections() const {
    std::lock_guard<std::mutex> l(mu_);
    return accepted_;
}

size_t LoginServer::closedConnections() const {
    std::lock_guard<std::mutex> l(mu_);
    return closed_;
}

size_t LoginServer::openConnections() const {
    std::lock_guard<std::mutex> l(mu_);
    return connections_.size();
}

uint64_t LoginServer::latestConnection() const {
    std::lock_guard<std::mutex> l(mu_);
    return connections_.empty() ? 0 : connections_.back()->id;
}

Bytes LoginServer::handshakeKey(uint64_t connection) const {
    std::lock_guard<std::mutex> l(mu_);
    if (connection == 0) connection = handshakeKeys_.empty() ? 0 : handshakeKeys_.rbegin()->first;
    auto it = handshakeKeys_.find(connection);
    return it == handshakeKeys_.end() ? Bytes() : it->second;
}

void LoginServer::setRequestHook(RequestHook hook) {
    std::lock_guard<std::mutex> l(mu_);
    hook_ = std::move(hook);
}

void LoginServer::setTranscriptSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> l(mu_);
    sink_ = std::move(sink);
}

}  // namespace loopback
