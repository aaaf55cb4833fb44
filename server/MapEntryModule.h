// Module 1, the map entry: the server's order to load a map (action 1, 20 bytes) and
// the in-game map leave (action 2, empty). The client sends nothing on module 1.
#pragma once

#include <cstdint>

#include "Connection.h"
#include "RequestLog.h"
#include "ServerContext.h"

namespace loopback {

class MapEntryModule {
public:
    explicit MapEntryModule(ServerContext& ctx) : ctx_(ctx) {}

    // u32 mapId; u32 after; u8[8] zero; u32 before (after and before from the options).
    void sendMapEntry(Connection& c, uint32_t mapId);
    void sendMapLeave(Connection& c);
    // Requests of module 1: logged and ignored. True: done with.
    bool handle(Connection& c, ReceivedRequest& r);

private:
    ServerContext& ctx_;
};

}  // namespace loopback
