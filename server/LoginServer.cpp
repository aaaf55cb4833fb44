/*
 * Runs the login server as an object that its owner can script and observe: it builds the
 * transport, the password workers, the context and the router, then offers calls to change
 * behaviour, push messages to a client and read back what happened. One mutex, mu_, guards
 * options, accounts, hooks and log and is shared with the transport; the waiting calls sleep on
 * changed_. Calls that act on one connection go through withConnection, which works under the lock
 * and wakes the transport afterwards. If construction stops at a bad account file, transport_
 * stays null, and the calls that need it test for that.
 */
#include "LoginServer.h"

#include <unistd.h>

#include <chrono>

#include "Connection.h"
#include "LoginFraming.h"
#include "LoginProtocol.h"
#include "PasswordWorkers.h"
#include "RequestRouter.h"
#include "ServerContext.h"
#include "Transport.h"

namespace loopback {

using namespace proto;

// ------------------------------------------------------------------ life

LoginServer::LoginServer(LoginServerOptions options)
    : options_(std::move(options)), log_(options_.maxLogEntries, options_.maxLogBytes) {
    // The initialiser list above reads the log limits from options_, because the parameter has
    // already been moved from. Members are initialised in the order of their declaration, so
    // options_ has to be declared before log_.
    if (!options_.accountFile.empty()) {
        std::string error;
        if (!accounts_.load(options_.accountFile, &error)) {
            // A missing file starts an empty store that is written on the first change.
            if (access(options_.accountFile.c_str(), F_OK) == 0) {
                // The file exists but could not be loaded. Stopping here leaves the transport and
                // the workers unmade, so running() is false and lastError() tells why.
                lastError_ = error;
                return;
            }
        }
    }
    // The callback reads transport_ when it runs, not now, so the workers can be made first. No
    // password work may be submitted before the next line has created the transport.
    workers_ = std::make_unique<PasswordWorkers>(options_.passwordWorkers, [this] { transport_->wake(); });
    transport_ = std::make_unique<Transport>(mu_, changed_, options_);
    // Each part takes references to those made before it. The handler is set before start, so that
    // the router is in place for the first event.
    context_ = std::make_unique<ServerContext>(options_, accounts_, log_, hooks_, *transport_, *workers_, lastError_);
    router_ = std::make_unique<RequestRouter>(*context_, *workers_);
    transport_->setHandler(*router_);
    std::string error;
    if (!transport_->start(error)) {
        lastError_ = error;
        return;
    }
    port_ = transport_->port();
}

// Both are stopped while all members still exist, because a worker's callback uses transport_. The
// null tests cover a constructor that returned early.
LoginServer::~LoginServer() {
    if (transport_) transport_->stop();
    if (workers_) workers_->stop();
}

bool LoginServer::running() const { return transport_ && transport_->running(); }

std::string LoginServer::lastError() const {
    std::lock_guard<std::mutex> lock(mu_);
    return lastError_;
}

// Runs f on one connection with mu_ held. f must not call a public method that locks mu_, since
// std::mutex is not recursive and the thread would block itself. The transport is woken after the
// lock is released, so it does not wake up just to wait for mu_. True means that the connection
// was found and f ran, not that the client has received anything.
bool LoginServer::withConnection(uint64_t connection, const std::function<void(Connection&)>& f) {
    if (!transport_) return false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        Connection* c = transport_->connectionLocked(connection);
        if (!c || c->dead) return false;
        f(*c);
    }
    transport_->wake();
    return true;
}

// ------------------------------------------------------------------ accounts

bool LoginServer::addAccount(const std::string& name, const std::string& password, const AccountOptions& options) {
    // Hashing is slow on purpose: do it outside the lock.
    AccountStore single;
    std::string error;
    // The actors are left out of the temporary store, because their names have to be compared with
    // the shared accounts, which needs the lock.
    AccountOptions noActors = options;
    noActors.actors.clear();
    if (!single.add(name, password, noActors, &error)) {
        std::lock_guard<std::mutex> lock(mu_);
        lastError_ = error;
        return false;
    }
    Account made = single.accounts().front();
    std::lock_guard<std::mutex> lock(mu_);
    // This has to be tested under the same lock as the insertion; the temporary store knows
    // nothing of the other accounts.
    if (accounts_.find(name)) {
        lastError_ = "account exists";
        return false;
    }
    // All actors are checked before anything is stored, so one bad name refuses the whole account.
    // The inner loop catches a name given twice in the same call, which actorNameTaken cannot see
    // because neither actor is in the store yet.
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
    // Without a context, after a failed start, the account is kept in memory only.
    if (context_) context_->persist();
    return true;
}

// The file is read into a separate store without the lock, and swapped in only on success, so a
// failed load leaves the current accounts as they were. The swap ends the life of the old Account
// objects; code that outlives the lock must look accounts up again by name.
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

// The caller gets a copy, which stays valid when the store changes but does not follow later
// changes.
std::optional<Account> LoginServer::account(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Account* a = accounts_.find(name);
    if (!a) return std::nullopt;
    return *a;
}

// ------------------------------------------------------------------ scripted behaviours

void LoginServer::setMode(uint8_t m) {
    std::lock_guard<std::mutex> l(mu_);
    // Used for handshakes made from now on. LoginModule decodes a login by the mode in the
    // session, not by this option.
    options_.cryptMode = m;
}
void LoginServer::setKeyLength(uint8_t n) {
    std::lock_guard<std::mutex> l(mu_);
    options_.keyLength = n;
}
void LoginServer::setFixedKey(const Bytes& key) {
    std::lock_guard<std::mutex> l(mu_);
    // While this key is not empty, LoginModule uses it in place of a random one and disregards the
    // key length option.
    hooks_.setFixedKey(key);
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
    // Each queue step reads this when it schedules the next one, so a running queue picks up the
    // new interval from its next step on.
    options_.queueIntervalMs = ms;
}
void LoginServer::setRequiredVersion(uint32_t v) {
    std::lock_guard<std::mutex> l(mu_);
    // 0 turns the version check off.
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
void LoginServer::setResumeAnswer(ResumeAnswer answer) {
    std::lock_guard<std::mutex> l(mu_);
    options_.resumeAnswer = answer;
}
void LoginServer::setPingIntervalMs(uint32_t ms) {
    std::lock_guard<std::mutex> l(mu_);
    options_.pingIntervalMs = ms;
}
void LoginServer::addNpcActiveCard(const std::string& code) {
    std::lock_guard<std::mutex> l(mu_);
    if (router_) router_->world().addNpcActiveCard(code);
}

// Sets the refusal and waits until the transport has applied it, so that the caller can rely on it
// on return. If the transport is not running, it is applied directly, as nobody else would do it.
// The wait ends after 2 seconds at the latest, and a timeout is not reported.
void LoginServer::setRefuse(Refusal refusal) {
    if (!transport_) return;
    std::unique_lock<std::mutex> lock(mu_);
    options_.refusal = refusal;
    uint64_t generation = transport_->requestRefusalLocked();
    if (!transport_->running()) {
        transport_->applyRefusalLocked();
        return;
    }
    lock.unlock();
    transport_->wake();
    lock.lock();
    // Comparing with >= also accepts a later request: if calls 4 and 5 overlap and 5 has been
    // applied, both return. The condition is tested before sleeping, so a change made between the
    // unlock and this line is not missed.
    changed_.wait_for(lock, std::chrono::seconds(2),
                      [&] { return transport_->appliedRefusalLocked() >= generation || !transport_->running(); });
}

void LoginServer::dropOn(uint16_t module, uint16_t action) {
    std::lock_guard<std::mutex> l(mu_);
    hooks_.dropOn(module, action);
}

void LoginServer::clearDrops() {
    std::lock_guard<std::mutex> l(mu_);
    hooks_.clearDrops();
}

void LoginServer::dropConnections() {
    if (!transport_) return;
    {
        std::lock_guard<std::mutex> l(mu_);
        transport_->closeAllLocked();
    }
    transport_->wake();
}

bool LoginServer::resetConnection(uint64_t connection) {
    // Using context_ without a test is fine inside withConnection: f runs only if transport_
    // exists, and the constructor makes the context right after it.
    return withConnection(connection, [&](Connection& c) {
        context_->line(ServerContext::who(c) + "reset as scripted");
        transport_->resetLocked(c);
    });
}

void LoginServer::setRequestHook(RequestHook hook) {
    std::lock_guard<std::mutex> l(mu_);
    hooks_.setRequestHook(std::move(hook));
}

void LoginServer::setTranscriptSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> l(mu_);
    hooks_.setSink(std::move(sink));
}

// ------------------------------------------------------------------ sends on order

bool LoginServer::sendRaw(const Bytes& bytes, uint64_t connection) {
    return withConnection(connection, [&](Connection& c) {
        // The bytes go out exactly as given, without frame or header, so broken or partial frames
        // can be sent too.
        transport_->queueBytesLocked(c, bytes);
        context_->line(ServerContext::who(c) + "-> " + std::to_string(bytes.size()) + " raw bytes");
    });
}

bool LoginServer::sendFrame(const Bytes& msg, uint64_t connection) {
    return withConnection(connection, [&](Connection& c) {
        // The frame is added here, but msg must already begin with the message header, as
        // proto::message builds it.
        transport_->queueBytesLocked(c, makeFrame(msg));
        context_->line(ServerContext::who(c) + "-> frame of " + std::to_string(msg.size()) + " bytes");
    });
}

bool LoginServer::sendMessage(uint16_t module, uint16_t action, const Bytes& body, uint64_t connection) {
    return withConnection(connection, [&](Connection& c) {
        context_->send(c, module, action, body);
        context_->line(ServerContext::who(c) + "-> module " + std::to_string(module) + " action " +
                       std::to_string(action) + ", " + std::to_string(body.size()) + " body bytes");
    });
}

bool LoginServer::sendHandshake(uint8_t mode, const Bytes& key, uint64_t connection) {
    return withConnection(connection, [&](Connection& c) { context_->sendHandshake(c, mode, key); });
}

bool LoginServer::sendSwitchState(uint32_t state, uint64_t connection) {
    // Nothing here sets session.phase, which LoginModule changes itself next to its own
    // switch-state messages. It goes on judging requests by the phase it set last.
    return sendMessage(kModuleLogin, kLoginSwitchState, ByteWriter().u32(state).take(), connection);
}

bool LoginServer::sendServerText(uint32_t result, const std::string& text, uint64_t connection) {
    return withConnection(connection, [&](Connection& c) { context_->sendText(c, result, text); });
}

bool LoginServer::sendQueueOrder(uint32_t first, uint32_t second, uint64_t connection) {
    return sendMessage(kModuleLogin, kLoginQueueOrder, ByteWriter().u32(first).u32(second).take(), connection);
}

bool LoginServer::sendPing(uint32_t value, uint8_t byte, uint64_t connection) {
    return sendMessage(kModuleGateway, kGatewayPing, ByteWriter().u32(value).u8(byte).take(), connection);
}

bool LoginServer::sendBroadcast(uint32_t packetId, const std::vector<BroadcastPeer>& peers, const Bytes& payload,
                                uint64_t connection) {
    // The count is a single byte: 256 peers would be written as 0, and their entries would be read
    // as payload.
    if (peers.size() > 255) return false;
    ByteWriter w;
    w.u32(packetId).u8(uint8_t(peers.size()));
    // Each peer takes 4 + 4 + 2 = 10 bytes after a head of 5, so 2 peers and 3 payload bytes make
    // a body of 28. The port is written with be16, the address with the plain u32, unlike the be32
    // address in sendRedirect.
    for (const auto& p : peers) w.u32(p.peerId).u32(p.ipv4).be16(p.port);
    w.bytes(payload);
    return sendMessage(kModuleGateway, kGatewayBroadcast, w.take(), connection);
}

bool LoginServer::sendResumeToken(uint32_t token, uint64_t connection) {
    return withConnection(connection, [&](Connection& c) { router_->gateway().sendResumeToken(c, token); });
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

bool LoginServer::sendMapEntry(uint32_t mapId, uint64_t connection) {
    return withConnection(connection, [&](Connection& c) { router_->mapEntry().sendMapEntry(c, mapId); });
}

bool LoginServer::sendMapLeave(uint64_t connection) {
    return withConnection(connection, [&](Connection& c) { router_->mapEntry().sendMapLeave(c); });
}

bool LoginServer::sendAntiAddictAnswer(uint32_t result, const std::string& text, uint64_t connection) {
    return withConnection(connection,
                          [&](Connection& c) { router_->world().sendAnswer(c, kWorldAntiAddictRet, result, text); });
}

bool LoginServer::sendNpcActiveCardAnswer(uint32_t result, const std::string& text, uint64_t connection) {
    return withConnection(connection,
                          [&](Connection& c) { router_->world().sendAnswer(c, kWorldNpcActiveCardRet, result, text); });
}

// ------------------------------------------------------------------ observation

std::vector<ReceivedRequest> LoginServer::requests() const {
    std::lock_guard<std::mutex> l(mu_);
    return log_.requests();
}

std::vector<SentMessage> LoginServer::sent() const {
    std::lock_guard<std::mutex> l(mu_);
    return log_.sent();
}

std::vector<std::string> LoginServer::transcript() const {
    std::lock_guard<std::mutex> l(mu_);
    return log_.transcript();
}

std::optional<ReceivedRequest> LoginServer::waitForRequest(uint16_t module, uint16_t action, uint32_t timeoutMs,
                                                           size_t nth) const {
    std::unique_lock<std::mutex> lock(mu_);
    std::optional<ReceivedRequest> found;
    // The condition is tested before the first sleep, so a request that is already logged is
    // returned at once. The entry is copied while the lock is held, because the pointer into the
    // log is not good beyond that. On a timeout found stays empty.
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        const ReceivedRequest* r = log_.findRequest(module, action, nth);
        if (r) found = *r;
        return r != nullptr;
    });
    return found;
}

std::optional<SentMessage> LoginServer::waitForSent(uint16_t module, uint16_t action, uint32_t timeoutMs,
                                                    size_t nth) const {
    std::unique_lock<std::mutex> lock(mu_);
    std::optional<SentMessage> found;
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        const SentMessage* s = log_.findSent(module, action, nth);
        if (s) found = *s;
        return s != nullptr;
    });
    return found;
}

bool LoginServer::waitForConnections(size_t accepted, uint32_t timeoutMs) const {
    if (!transport_) return false;
    std::unique_lock<std::mutex> lock(mu_);
    // At least this many is enough: the count may jump past the number asked for between two
    // wake-ups, and a test for equality would then miss it.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return transport_->acceptedLocked() >= accepted; });
}

bool LoginServer::waitForClosed(size_t closed, uint32_t timeoutMs) const {
    if (!transport_) return false;
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return transport_->closedLocked() >= closed; });
}

size_t LoginServer::acceptedConnections() const {
    std::lock_guard<std::mutex> l(mu_);
    return transport_ ? transport_->acceptedLocked() : 0;
}

size_t LoginServer::closedConnections() const {
    std::lock_guard<std::mutex> l(mu_);
    return transport_ ? transport_->closedLocked() : 0;
}

size_t LoginServer::openConnections() const {
    std::lock_guard<std::mutex> l(mu_);
    return transport_ ? transport_->openLocked() : 0;
}

uint64_t LoginServer::latestConnection() const {
    std::lock_guard<std::mutex> l(mu_);
    return transport_ ? transport_->latestLocked() : 0;
}

Bytes LoginServer::handshakeKey(uint64_t connection) const {
    std::lock_guard<std::mutex> l(mu_);
    return log_.handshakeKey(connection);
}

size_t LoginServer::logBytes() const {
    std::lock_guard<std::mutex> l(mu_);
    return log_.bytes();
}

size_t LoginServer::heldBytes() const {
    std::lock_guard<std::mutex> l(mu_);
    // Both numbers are read under one lock, so the sum belongs to a single moment.
    return log_.bytes() + (transport_ ? transport_->bufferedLocked() : 0);
}

// No lock is needed for the pointer, which is set in the constructor and not changed by any method
// here. 0 means that construction stopped before the workers were made.
uint32_t LoginServer::passwordWorkers() const { return workers_ ? workers_->threads() : 0; }

}  // namespace loopback
