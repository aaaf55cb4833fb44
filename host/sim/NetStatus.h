// The host's network status: the latency that tests set.
#pragma once
#include "client/INetStatus.h"

namespace standin {
class NetStatus final : public INetStatus {
public:
    uint32_t getPing() override { return ping_; }
    void setPing(uint32_t ping) { ping_ = ping; }

private:
    uint32_t ping_ = 0;
};
}  // namespace standin
