/*
 * Turns transport events into calls on the module handlers. A message is parsed into a
 * ReceivedRequest, offered to the request hook, and passed to its module's handler unless the hook
 * returned true. The request is then finished here, except when the handler returns false, which
 * leaves finishing it to the handler. Each round also delivers the password results that are ready
 * and sends the periodic pings.
 */
#include "RequestRouter.h"

#include "LoginProtocol.h"
#include "PasswordWorkers.h"

namespace loopback {

using namespace proto;

void RequestRouter::onAccepted(Connection& c) {
    const LoginServerOptions& o = ctx_.options();
    if (!o.autoHandshake) return;
    // The timer finds the connection by its id, so one that closes during the delay gets no
    // handshake.
    if (o.handshakeDelayMs)
        ctx_.transport().scheduleLocked(c.id, o.handshakeDelayMs,
                                        [this](Connection& conn) { login_.sendHandshake(conn); });
    else
        login_.sendHandshake(c);
}

void RequestRouter::onMessage(Connection& c, const Bytes& msg) {
    ReceivedRequest r;
    r.connection = c.id;
    std::string who = ServerContext::who(c) + "<- ";
    // Too short to name a module, so it is logged with module and action 0 and reaches neither the
    // hook nor a scripted drop.
    if (msg.size() < kHeaderSize) {
        r.body = msg;
        r.outcome = "malformed: shorter than a header";
        ctx_.line(who + "message of " + std::to_string(msg.size()) + " bytes, shorter than a header");
        ctx_.log().addRequest(std::move(r));
        return;
    }
    ByteReader h(msg);
    r.source = h.u8();
    r.destination = h.u8();
    r.module = h.u16();
    r.action = h.u16();
    r.body.assign(msg.begin() + kHeaderSize, msg.end());
    r.plain = r.body;
    Reply reply;
    bool hooked = ctx_.hooks().runRequestHook(r, reply);
    // The hook's items go out in order even when it returned false, ahead of the server's own
    // answer. Close only sets closing, so bytes already queued are still sent.
    for (auto& item : reply.items_) {
        if (item.kind == Reply::Kind::Message)
            ctx_.send(c, item.module, item.action, item.bytes);
        else if (item.kind == Reply::Kind::Raw)
            ctx_.transport().queueBytesLocked(c, item.bytes);
        else
            c.closing = true;
    }
    bool done = true;
    if (hooked) {
        r.outcome = "handled by the hook";
        ctx_.line(who + "module " + std::to_string(r.module) + " action " + std::to_string(r.action) +
                  " handled by the hook");
    } else if (r.module == kModuleLogin) {
        done = login_.handle(c, r);
    } else if (r.module == kModuleGateway) {
        done = gateway_.handle(c, r);
    } else if (r.module == kModuleMapEntry) {
        done = mapEntry_.handle(c, r);
    } else if (r.module == kModuleWorld) {
        done = world_.handle(c, r);
    } else {
        r.outcome = "ignored";
        ctx_.line(who + "module " + std::to_string(r.module) + " action " + std::to_string(r.action) + " ignored");
    }
    if (done) ctx_.finish(&c, std::move(r));
}

void RequestRouter::onRound(uint64_t nowMs) {
    // Password callbacks run here, on the loop thread with the mutex held, so they may touch
    // connections and accounts.
    for (auto& [done, ok] : workers_.takeFinished()) done(ok);
    uint32_t interval = ctx_.options().pingIntervalMs;
    if (interval && nowMs - lastPingMs_ >= interval) {
        lastPingMs_ = nowMs;
        ctx_.transport().forEachOpenLocked([&](Connection& c) { gateway_.sendPing(c, uint32_t(nowMs), 0); });
    }
}

void RequestRouter::onKeepAlive(Connection& c) {
    ctx_.line(ServerContext::who(c) + "-> keep-alive ping");
    gateway_.sendPing(c, uint32_t(c.lastKeepAliveMs), 0);
}

}  // namespace loopback
