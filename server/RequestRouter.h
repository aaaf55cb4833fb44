// Between the transport and the module handlers: a new connection's handshake, each
// message's header, the request hook, the handler of its module (12 login, 5 gateway,
// 1 map entry, 33 world service), the finished password checks, pings and keep-alives.
#pragma once

#include <cstdint>
#include <string>

#include "Connection.h"
#include "GatewayModule.h"
#include "LoginModule.h"
#include "MapEntryModule.h"
#include "ServerContext.h"
#include "TransportHandler.h"
#include "WorldServiceModule.h"

namespace loopback {

class PasswordWorkers;

class RequestRouter : public TransportHandler {
public:
    RequestRouter(ServerContext& ctx, PasswordWorkers& workers)
        : ctx_(ctx), workers_(workers), mapEntry_(ctx), login_(ctx, mapEntry_), gateway_(ctx), world_(ctx) {}

    void onAccepted(Connection& c) override;
    void onMessage(Connection& c, const Bytes& message) override;
    void onClosing(Connection& c) override { gateway_.onClosing(c); }
    void onRound(uint64_t nowMs) override;
    void onKeepAlive(Connection& c) override;
    void onLine(const std::string& line) override { ctx_.line(line); }

    LoginModule& login() { return login_; }
    GatewayModule& gateway() { return gateway_; }
    MapEntryModule& mapEntry() { return mapEntry_; }
    WorldServiceModule& world() { return world_; }

private:
    ServerContext& ctx_;
    PasswordWorkers& workers_;
    MapEntryModule mapEntry_;
    LoginModule login_;
    GatewayModule gateway_;
    WorldServiceModule world_;
    uint64_t lastPingMs_ = 0;
};

}  // namespace loopback
