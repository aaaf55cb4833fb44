// Answers every gateway ping with the client's tick count, after taking a value and a byte from a
// ping body of the expected size.
#define CTRL_SOURCE "..\\Src\\PingReplyer"
#include "PingReplyer.h"

#include "Buffer.h"
#include "FailurePolicy.h"
#include "GatewayClient.h"
#include "Log.h"
#include "morvek/Application.h"
#include "morvek/Timer.h"

namespace {
constexpr uint32_t kPingBodySize = 5;
}  // namespace

PingReplyer::PingReplyer() noexcept = default;

PingReplyer::~PingReplyer() = default;

void PingReplyer::onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) {
    CTRL_GUARDED("PingReplyer::onMessage", [&] {
        if (action == MSG_GATEWAY_PING) reply(body, bodyLength);
    });
}

void PingReplyer::reply(const void* body, uint32_t length) noexcept {
    // Exactly 5 bytes are accepted, 4 for the value and 1 for the byte. Any other body changes
    // nothing here, but the reply below is still sent.
    if (body && length == kPingBodySize) {
        BufferView view(body, length);
        uint32_t value = 0;
        uint8_t byte = 0;
        view >> value >> byte;
        if (view.good()) {
            lastPing_ = value;
            qen::applyPingByte(byte);
        }
    }
    Buffer<512> buffer;
    buffer.beginMessage(kGatewayModule, MSG_GATEWAY_PING_REPLY);
    buffer << qen::getTickMs();
    buffer.send();
}
