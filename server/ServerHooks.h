// The scripted behaviours that tests set on a running server, beyond its options: a
// fixed handshake key, connections dropped on a request, a hook that answers in the
// server's place, and a sink for the transcript. Guarded by the server's mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "Reply.h"
#include "WireBytes.h"

namespace loopback {

class ServerHooks {
public:
    // Empty: a fresh random key for each handshake.
    void setFixedKey(const Bytes& key) { fixedKey_ = key; }
    const Bytes& fixedKey() const { return fixedKey_; }

    void dropOn(uint16_t module, uint16_t action) { drops_.insert({module, action}); }
    void clearDrops() { drops_.clear(); }
    bool dropsOn(uint16_t module, uint16_t action) const { return drops_.count({module, action}) > 0; }

    void setRequestHook(RequestHook hook) { hook_ = std::move(hook); }
    // False (and nothing in the reply) without a hook.
    bool runRequestHook(const ReceivedRequest& r, Reply& reply) const { return hook_ && hook_(r, reply); }

    void setSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }
    void toSink(const std::string& line) const {
        if (sink_) sink_(line);
    }

private:
    Bytes fixedKey_;
    std::set<std::pair<uint16_t, uint16_t>> drops_;
    RequestHook hook_;
    std::function<void(const std::string&)> sink_;
};

}  // namespace loopback
