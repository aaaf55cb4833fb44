/*
 * Builds and sends the two map orders through the shared ServerContext, writing a line after each
 * send, and only logs what arrives.
 */
#include "MapEntryModule.h"

#include "LoginProtocol.h"

namespace loopback {

using namespace proto;

void MapEntryModule::sendMapEntry(Connection& c, uint32_t mapId) {
    ByteWriter w;
    // The fields fill 4 + 4 + 8 + 4 = 20 bytes, so mapEntryBefore lands at offset 16.
    w.u32(mapId).u32(ctx_.options().mapEntryAfter).zeros(8).u32(ctx_.options().mapEntryBefore);
    ctx_.send(c, kModuleMapEntry, kMapEntryEnter, w.take());
    ctx_.line(ServerContext::who(c) + "-> map entry, map " + std::to_string(mapId));
}

void MapEntryModule::sendMapLeave(Connection& c) {
    ctx_.send(c, kModuleMapEntry, kMapEntryLeave, {});
    ctx_.line(ServerContext::who(c) + "-> map leave");
}

bool MapEntryModule::handle(Connection& c, ReceivedRequest& r) {
    r.outcome = "ignored";
    ctx_.line(ServerContext::who(c) + "<- module 1 action " + std::to_string(r.action) + " ignored");
    return true;
}

}  // namespace loopback
