/*
 * Carries out the operations the module handlers share: sending and logging messages, saving
 * accounts, recording finished requests and checking passwords. Messages are queued on the
 * transport rather than written at once, and each is also logged. A password check leaves the loop
 * for a worker and comes back through a callback that looks the connection up again by id.
 * Requests reach the log through finish, which wipes their secret bytes first.
 */
#include "ServerContext.h"

#include <algorithm>
#include <map>

#include "LoginProtocol.h"

namespace loopback {

using namespace proto;

std::string ServerContext::printable(const std::string& s) {
    std::string out = s;
    // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
    // control bytes, while here they pass unchanged.
    for (char& ch : out)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
    return out;
}

Bytes ServerContext::secretField(const Bytes& b, size_t at, size_t width) {
    // Subtracting from the size avoids the overflow that at + width could have. With 40 bytes, at
    // 36 and width 32, only 4 remain, so the result is empty.
    if (at > b.size() || width > b.size() - at) return {};
    const uint8_t* p = b.data() + at;
    size_t n = 0;
    while (n < width && p[n] != 0) ++n;
    return Bytes(p, p + n);
}

void ServerContext::line(const std::string& text) {
    log_.addLine(text);
    hooks_.toSink(text);
}

void ServerContext::send(Connection& c, uint16_t module, uint16_t action, const Bytes& body) {
    // A dead connection queues nothing, yet the message is still logged.
    transport_.queueBytesLocked(c, makeFrame(message(module, action, body)));
    log_.addSent({c.id, module, action, body});
}

void ServerContext::sendText(Connection& c, uint32_t result, const std::string& text) {
    ByteWriter w;
    // The length counts the terminator: a text of 2 characters is sent with length 3.
    w.u32(result).u16(uint16_t(text.size() + 1)).bytes(text.data(), text.size()).u8(0);
    send(c, kModuleLogin, kLoginMessage, w.take());
    line(who(c) + "-> text result " + std::to_string(result) + " \"" + text + "\"");
}

void ServerContext::sendHandshake(Connection& c, uint8_t mode, const Bytes& key) {
    // The length travels in one byte, so a 300-byte key is cut to its first 255, and the session
    // and the log keep that same cut key.
    size_t n = std::min<size_t>(key.size(), 255);
    ByteWriter w;
    w.u8(mode).u8(uint8_t(n)).bytes(key.data(), n);
    c.session.handshakeSent = true;
    c.session.mode = mode;
    c.session.key.assign(key.begin(), key.begin() + long(n));
    log_.addHandshakeKey(c.id, c.session.key);
    send(c, kModuleLogin, kLoginHandshake, w.take());
    line(who(c) + "-> handshake mode " + std::to_string(mode) + ", key of " + std::to_string(n) + " bytes");
}

void ServerContext::sendSwitchState(Connection& c, uint32_t state, const std::string& meaning) {
    send(c, kModuleLogin, kLoginSwitchState, ByteWriter().u32(state).take());
    line(who(c) + "-> state " + std::to_string(state) + " (" + meaning + ")");
}

void ServerContext::persist() {
    if (options_.accountFile.empty()) return;
    std::string error;
    // A failed save does not stop the caller; it shows in lastError_ and the transcript.
    if (!accounts_.save(options_.accountFile, &error)) {
        lastError_ = error;
        line("account file not written: " + error);
    }
}

namespace {
// The bytes where a request carries a secret (a password, matrix-card values, an
// ID number, an activation code): [from, to), empty for the others.
std::pair<size_t, size_t> secretBytes(uint16_t module, uint16_t action) {
    // Offsets count from the start of the body, after the header: {36, 68} covers 32 bytes.
    if (module == kModuleLogin && action == kLoginLogin) return {36, 68};
    if (module == kModuleLogin && action == kLoginDeleteActor) return {32, 64};
    if (module == kModuleLogin && action == kLoginMatrixAnswer) return {8, 14};
    if (module == kModuleWorld && action == kWorldAntiAddict) return {32, 64};
    if (module == kModuleWorld && action == kWorldNpcActiveCard) return {4, 36};
    return {0, 0};
}

void wipeRange(Bytes& b, std::pair<size_t, size_t> range) {
    // Clamped to the bytes present: with range {36, 68}, a 50-byte body is wiped from 36 to 49 and
    // a 30-byte one is left alone.
    if (range.first < b.size()) wipe(b.data() + range.first, std::min(range.second, b.size()) - range.first);
}
}  // namespace

void ServerContext::wipeSecrets(ReceivedRequest& r) const {
    if (options_.recordSecrets) return;
    const auto range = secretBytes(r.module, r.action);
    wipeRange(r.body, range);
    wipeRange(r.plain, range);
}

void ServerContext::finish(Connection* c, ReceivedRequest&& r) {
    // Whatever path the request took (refused, ignored, of the wrong size), the
    // log keeps none of its secret.
    wipeSecrets(r);
    bool drop = hooks_.dropsOn(r.module, r.action);
    log_.addRequest(std::move(r));
    // c is null when the connection went away during a password check; the request is logged all
    // the same. Setting dead rather than closing discards replies still queued.
    if (drop && c && !c->dead) {
        line(who(*c) + "dropped as scripted");
        c->dead = true;
    }
}

// The count most accounts use, so that an unknown account costs what a known one does.
uint32_t ServerContext::dummyIterations() const {
    // The map runs in ascending order and only a larger count wins, so a tie goes to the lower
    // iteration count. Without accounts the default stays.
    std::map<uint32_t, size_t> counts;
    for (const auto& a : accounts_.accounts()) ++counts[a.password.iterations];
    uint32_t best = PasswordHash::kDefaultIterations;
    size_t most = 0;
    for (const auto& [iterations, n] : counts)
        if (n > most) {
            best = iterations;
            most = n;
        }
    return best;
}

void ServerContext::checkPassword(Connection& c, const PasswordHash* hash, Bytes password,
                                  std::function<void(Connection*, bool)> done) {
    // Stops the reading and parsing of this connection until the answer is in, so later requests
    // cannot overtake the login.
    c.checking = true;
    // The callback keeps the id, not the reference, because the connection may be closed and freed
    // while the worker runs.
    uint64_t id = c.id;
    std::optional<PasswordHash> copy;
    if (hash) copy = *hash;
    workers_.submit(std::move(copy), dummyIterations(), std::move(password),
                    [this, id, done = std::move(done)](bool ok) {
                        Connection* conn = transport_.connectionLocked(id);
                        if (conn) conn->checking = false;
                        // The order matters: checking is cleared first so that done can start
                        // another check, and buffered input resumes only after done has acted on
                        // the answer. If done did start a check, the resumed parsing stops at
                        // once.
                        done(conn, ok);
                        if (conn && conn->open()) transport_.continueInputLocked(*conn);
                    });
}

}  // namespace loopback
