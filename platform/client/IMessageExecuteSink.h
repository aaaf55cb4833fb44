// A receiver of the host's message notices (four 32-bit words).
#pragma once
#include <cstdint>

class IMessageExecuteSink {
public:
    virtual void OnMessageExecute(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;

protected:
    ~IMessageExecuteSink() = default;
};
