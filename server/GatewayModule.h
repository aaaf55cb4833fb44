// Module 5, the gateway: the client's NAT report (and the resume of a lost game
// connection that it may carry), ping replies and relay requests; the server's pings,
// broadcasts, resume tokens and the other gateway orders.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Connection.h"
#include "RequestLog.h"
#include "ServerContext.h"
#include "Session.h"
#include "WireBytes.h"

namespace loopback {

class GatewayModule {
public:
    explicit GatewayModule(ServerContext& ctx) : ctx_(ctx) {}

    bool handle(Connection& c, ReceivedRequest& r);

    void sendPing(Connection& c, uint32_t value, uint8_t byte);
    // Action 20. The token is remembered: a NAT report that brings it back on a new
    // connection resumes this connection's session there.
    void sendResumeToken(Connection& c, uint32_t token);
    // The connection goes: the session that a resume token names is kept for its resume.
    void onClosing(Connection& c);

private:
    void onNatReport(Connection& c, ReceivedRequest& r);
    void answerResume(Connection& c, uint32_t token);

    ServerContext& ctx_;
    // Resume tokens handed out: to the connection that holds the token, and once that
    // connection is gone, to its session. Each is used once.
    std::map<uint32_t, uint64_t> tokenHolders_;
    std::map<uint32_t, Session> leftSessions_;
};

}  // namespace loopback
