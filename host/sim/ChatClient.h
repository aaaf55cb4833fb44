// The host's chat client: records every system tip.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "client/IChatClient.h"

namespace standin {

struct SystemTip {
    uint32_t channel;
    uint32_t style;
    std::string text;  // code page 936
};

class ChatClient final : public IChatClient {
public:
    void showSystemTip(uint32_t channel, uint32_t style, const char* text) override {
        tips_.push_back(SystemTip{channel, style, text ? text : ""});
    }
    const std::vector<SystemTip>& tips() const { return tips_; }
    void clearRecords() { tips_.clear(); }

private:
    std::vector<SystemTip> tips_;
};

}  // namespace standin
