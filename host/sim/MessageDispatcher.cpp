/*
 * Routes a whole message to the handler registered for its module and passes on the body that
 * follows the six-byte header. Handlers are plain pointers that are not owned here, so each must
 * be unregistered before it is destroyed.
 */
#include "host/sim/MessageDispatcher.h"
#include "host/morvek/StandIn.h"

namespace standin {
bool MessageDispatcher::dispatch(const void* bytes, uint32_t length) {
    // Counted before the checks, so refused messages are included.
    ++dispatchCount_;
    if (!bytes || length < kHeaderSize) return false;
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Low byte first: bytes 0x05 0x01 give module 0x0105, which is 261.
    const uint16_t module = static_cast<uint16_t>(p[2] | (p[3] << 8));
    const uint32_t action = static_cast<uint32_t>(p[4] | (p[5] << 8));
    // Looked up now, held by nothing: the handler may (un)register freely.
    IMessageHandler* h = handler(module);
    if (!h) return false;
    h->onMessage(action, reinterpret_cast<const SMsgHead*>(p), p + kHeaderSize, length - kHeaderSize);
    return true;
}

bool MessageDispatcher::registerHandler(uint16_t module, IMessageHandler* handler) {
    if (!handler) return false;
    noteHostCall("register module " + std::to_string(module));
    // A second registration for the same module replaces the earlier handler.
    handlers_[module] = handler;
    return true;
}

void MessageDispatcher::unregisterHandler(uint16_t module) {
    noteHostCall("unregister module " + std::to_string(module));
    handlers_.erase(module);
}

IMessageHandler* MessageDispatcher::handler(uint16_t module) const {
    auto it = handlers_.find(module);
    return it == handlers_.end() ? nullptr : it->second;
}

std::vector<uint16_t> MessageDispatcher::modules() const {
    std::vector<uint16_t> out;
    for (const auto& [module, h] : handlers_) out.push_back(module);
    return out;
}
}  // namespace standin
