// The gateway client.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include <cstdint>
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class GatewayClient : public qen::Singleton<GatewayClient, 1>, public ModuleAlloc {
public:
    GatewayClient();
    ~GatewayClient();
    GatewayClient(const GatewayClient&) = delete;
    GatewayClient& operator=(const GatewayClient&) = delete;

    void start() { ++starts_; }
    void stop() { ++stops_; }
    // How often start and stop were asked for (tests read these).
    uint32_t startCount() const noexcept { return starts_; }
    uint32_t stopCount() const noexcept { return stops_; }

private:
    uint32_t starts_ = 0;
    uint32_t stops_ = 0;
};
