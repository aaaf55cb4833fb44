/*
 * Answers the client's gateway requests and lets a new connection take over the session of a lost
 * one. sendResumeToken notes which connection holds a token, and onClosing moves that connection's
 * session to leftSessions_. A later NAT report with the token leads to answerResume, which takes
 * the session from the holder if it is still there, otherwise from leftSessions_. Looking a token
 * up there also removes it, so a second report with it finds nothing.
 */
#include "GatewayModule.h"

#include <optional>

#include "LoginProtocol.h"
#include "PasswordHash.h"

namespace loopback {

using namespace proto;

namespace {

// Tokens kept for a resume, at most; the oldest (smallest) go first.
constexpr size_t kMaxResumeTokens = 1024;

// A std::map is ordered by key, so begin() is the smallest token: at 1025 entries one is erased.
// Callers insert first and bound afterwards.
template <class Map>
void bound(Map& m) {
    while (m.size() > kMaxResumeTokens) m.erase(m.begin());
}

}  // namespace

// Returns true on every path, malformed bodies included: a refusal shows only in r.outcome and the
// log line.
bool GatewayModule::handle(Connection& c, ReceivedRequest& r) {
    std::string who = ServerContext::who(c) + "<- gateway ";
    ByteReader rd(r.body);
    switch (r.action) {
        case kGatewayNatInfo:
            onNatReport(c, r);
            return true;
        case kGatewayPingReply: {
            if (r.body.size() != 4) {
                r.outcome = "refused: body of " + std::to_string(r.body.size()) + " bytes";
                ctx_.line(who + "ping reply of " + std::to_string(r.body.size()) + " bytes ignored");
                return true;
            }
            r.fields["clock"] = std::to_string(rd.u32());
            r.outcome = "accepted";
            ctx_.line(who + "ping reply");
            return true;
        }
        case kGatewayRelay: {
            // The body is a u32 id, a u8 count, that many u32 peers, then the payload. With n = 2
            // the payload starts at byte 13; a body of 10 bytes runs out inside the second peer
            // and is refused as short.
            uint32_t id = rd.u32();
            uint8_t n = rd.u8();
            std::string peers;
            for (uint8_t i = 0; i < n && rd.ok(); ++i) {
                uint32_t peer = rd.u32();
                if (!rd.ok()) break;
                if (!peers.empty()) peers += ' ';
                peers += std::to_string(peer);
            }
            if (!rd.ok()) {
                r.outcome = "refused: short";
                ctx_.line(who + "relay request of " + std::to_string(r.body.size()) + " bytes ignored");
                return true;
            }
            Bytes payload = rd.rest();
            r.fields["packetId"] = std::to_string(id);
            r.fields["peers"] = peers;
            r.fields["payload"] = toHex(payload);
            r.outcome = "accepted";
            ctx_.line(who + "relay request " + std::to_string(id) + " to peers [" + peers + "], " +
                      std::to_string(payload.size()) + " payload bytes");
            return true;
        }
        default:
            r.outcome = "ignored";
            ctx_.line(who + "action " + std::to_string(r.action) + " ignored");
            return true;
    }
}

void GatewayModule::onNatReport(Connection& c, ReceivedRequest& r) {
    std::string who = ServerContext::who(c) + "<- gateway ";
    // A report of another size is dropped whole: no field is recorded and no resume is tried.
    if (r.body.size() != kNatInfoSize) {
        r.outcome = "refused: body of " + std::to_string(r.body.size()) + " bytes";
        ctx_.line(who + "NAT report of " + std::to_string(r.body.size()) + " bytes ignored");
        return;
    }
    ByteReader rd(r.body);
    uint8_t nated = rd.u8();
    uint16_t udp = rd.u16();
    std::string machine = rd.fixedText(24);
    uint32_t token = rd.u32();
    r.fields["isNated"] = std::to_string(nated);
    r.fields["udpPort"] = std::to_string(udp);
    r.fields["machine"] = machine;
    r.fields["resumeToken"] = std::to_string(token);
    r.outcome = "accepted";
    ctx_.line(who + "NAT report: nated " + std::to_string(nated) + ", UDP port " + std::to_string(udp) +
              ", resume token " + std::to_string(token));
    // A token on a connection that has not logged in asks to resume a lost one.
    if (token != 0 && c.session.phase == Phase::AwaitLogin && !c.authenticated) answerResume(c, token);
    // This has to follow answerResume, which zeroes the session's resumeToken; sent earlier, the
    // new token would be cleared and onClosing would not keep the session under it.
    if (ctx_.options().resumeTokenOnNat) sendResumeToken(c, ctx_.options().resumeTokenOnNat);
}

void GatewayModule::answerResume(Connection& c, uint32_t token) {
    ResumeAnswer mode = ctx_.options().resumeAnswer;
    std::string who = ServerContext::who(c);
    // Leaves before the maps are touched, so an ignored token stays usable.
    if (mode == ResumeAnswer::Ignore) return;
    std::optional<Session> session;
    uint64_t from = 0;
    if (auto held = tokenHolders_.find(token); held != tokenHolders_.end()) {
        Connection* old = ctx_.transport().connectionLocked(held->second);
        if (old && old != &c) {
            // The old connection may not have noticed its end yet: the new one takes over.
            session = old->session;
            from = old->id;
            // The session is copied before this. With the token zeroed, onClosing returns at once
            // for the old connection and does not file the session again.
            old->session.resumeToken = 0;
            old->dead = true;
        }
        // Erased even when the holder is gone or is c itself, so the token cannot be looked up
        // here twice.
        tokenHolders_.erase(held);
    }
    if (!session) {
        if (auto left = leftSessions_.find(token); left != leftSessions_.end()) {
            session = std::move(left->second);
            leftSessions_.erase(left);
        }
    }
    // Refuse turns the client away even if a session was found, and by now the token is spent.
    // Auto refuses only when no session turned up; the remaining modes go on without one.
    if (mode == ResumeAnswer::Refuse || (mode == ResumeAnswer::Auto && !session)) {
        ctx_.line(who + "resume refused");
        ctx_.sendSwitchState(c, kStateLogin, "resume refused");
        return;
    }
    if (session) {
        Session& s = c.session;
        // A session saved before its login is raised to Game, because the resumed connection
        // counts as authenticated and will not log in.
        s.phase = session->phase == Phase::AwaitLogin ? Phase::Game : session->phase;
        s.account = session->account;
        s.unlocked = session->unlocked;
        s.sentRecords = session->sentRecords;
        s.enteringActor = session->enteringActor;
        // The used token is not carried over; this connection can be resumed in turn only after
        // sendResumeToken gives it another.
        s.resumeToken = 0;
        std::string line = who + "resumes the session of ";
        line += from ? "conn " + std::to_string(from) : std::string("a closed connection");
        line += ", account \"" + ServerContext::printable(s.account) + "\"";
        ctx_.line(line);
    } else {
        // Accepted without a known session: only the phase moves on, and the account stays as it
        // was.
        c.session.phase = Phase::Game;
    }
    c.authenticated = true;
    ctx_.send(c, kModuleGateway, kGatewayResumeOk, {});
    ctx_.line(who + "-> resume ok");
}

void GatewayModule::sendPing(Connection& c, uint32_t value, uint8_t byte) {
    ctx_.send(c, kModuleGateway, kGatewayPing, ByteWriter().u32(value).u8(byte).take());
}

void GatewayModule::sendResumeToken(Connection& c, uint32_t token) {
    ctx_.send(c, kModuleGateway, kGatewayResumeToken, ByteWriter().u32(token).take());
    ctx_.line(ServerContext::who(c) + "-> resume token");
    // Zero is still sent, but it stands for no token in the session, so nothing is remembered for
    // it.
    if (token == 0) return;
    c.session.resumeToken = token;
    // The latest holder wins. If another connection held this token, its onClosing finds a
    // different id here and keeps nothing.
    tokenHolders_[token] = c.id;
    // A session left under the same number would otherwise outlive this hand-out and could be
    // resumed in place of the new holder's.
    leftSessions_.erase(token);
    bound(tokenHolders_);
}

void GatewayModule::onClosing(Connection& c) {
    uint32_t token = c.session.resumeToken;
    if (token == 0) return;
    auto held = tokenHolders_.find(token);
    if (held == tokenHolders_.end() || held->second != c.id) return;
    tokenHolders_.erase(held);
    // The session is copied because the connection is about to go, and its token now leads to this
    // entry instead of to a connection id.
    leftSessions_[token] = c.session;
    bound(leftSessions_);
}

}  // namespace loopback
