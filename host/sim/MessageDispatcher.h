// The host's message dispatcher: one handler per message module.
#pragma once
#include <cstdint>
#include <map>
#include <vector>
#include "client/IMessageDispatcher.h"

namespace standin {
class MessageDispatcher final : public IMessageDispatcher {
public:
    static constexpr uint32_t kHeaderSize = 6;  // u8 source, u8 destination, u16 module, u16 action

    // One whole message: header and body. False when it is shorter than a
    // header or no handler holds its module.
    bool dispatch(const void* bytes, uint32_t length) override;
    bool registerHandler(uint16_t module, IMessageHandler* handler) override;
    void unregisterHandler(uint16_t module) override;

    IMessageHandler* handler(uint16_t module) const;
    std::vector<uint16_t> modules() const;
    uint32_t dispatchCount() const { return dispatchCount_; }

private:
    std::map<uint16_t, IMessageHandler*> handlers_;
    uint32_t dispatchCount_ = 0;
};
}  // namespace standin
