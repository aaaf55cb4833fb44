// The host's network status.
#pragma once
#include <cstdint>

class INetStatus {
public:
    virtual uint32_t getPing() = 0;

protected:
    ~INetStatus() = default;
};
