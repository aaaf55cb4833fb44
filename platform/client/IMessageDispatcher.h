// The host's message dispatcher: received bytes to the handler of each module.
#pragma once
#include <cstdint>

struct SMsgHead;

// Receiver of one message module's messages.
class IMessageHandler {
public:
    virtual void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t bodyLength) = 0;

protected:
    ~IMessageHandler() = default;
};

class IMessageDispatcher {
public:
    // Cuts the bytes into messages and calls the handler of each message's module.
    virtual bool dispatch(const void* bytes, uint32_t length) = 0;
    // One handler per module; registering again replaces it.
    virtual bool registerHandler(uint16_t module, IMessageHandler* handler) = 0;
    virtual void unregisterHandler(uint16_t module) = 0;

protected:
    ~IMessageDispatcher() = default;
};
