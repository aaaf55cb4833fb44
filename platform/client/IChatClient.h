// The host's chat client, as far as the library uses it.
#pragma once
#include <cstdint>

class IChatClient {
public:
    // A system tip that the player reads (channel 2; style 0x20, 0x21, 1 or 0x10).
    virtual void showSystemTip(uint32_t channel, uint32_t style, const char* text) = 0;

protected:
    ~IChatClient() = default;
};
