// What a request hook answers with; applied in order once the hook returns.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "RequestLog.h"
#include "WireBytes.h"

namespace loopback {

class Reply {
public:
    void message(uint16_t module, uint16_t action, const Bytes& body) {
        items_.push_back({Kind::Message, module, action, body});
    }
    void raw(const Bytes& bytes) { items_.push_back({Kind::Raw, 0, 0, bytes}); }
    void close() { items_.push_back({Kind::Close, 0, 0, {}}); }

private:
    friend class RequestRouter;
    enum class Kind { Message, Raw, Close };
    struct Item {
        Kind kind;
        uint16_t module;
        uint16_t action;
        Bytes bytes;
    };
    std::vector<Item> items_;
};

// Called on the server's thread for each well-formed request, before the server's own
// handling (body as received, nothing deciphered); true skips that handling.
using RequestHook = std::function<bool(const ReceivedRequest&, Reply&)>;

}  // namespace loopback
