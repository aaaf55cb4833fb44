// What the loopback server received, sent and said, kept for the tests that look at it.
// Each of the three logs is capped by its number of entries and by its bytes: when a
// cap is reached the oldest entries go, so a flood of large frames costs a bounded
// amount of memory and the latest traffic always stays visible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "WireBytes.h"

namespace loopback {

// One request received from a client, as the server decoded it.
struct ReceivedRequest {
    uint64_t connection = 0;
    uint8_t source = 0;
    uint8_t destination = 0;
    uint16_t module = 0;
    uint16_t action = 0;
    Bytes body;                                 // the bytes after the header, as received
    Bytes plain;                                // the body deciphered where the protocol ciphers it
                                                // (in both, the bytes of a secret are zeroed unless recordSecrets)
    std::map<std::string, std::string> fields;  // decoded fields (secrets only with recordSecrets)
    std::string outcome;                        // what the server made of it

    std::string field(const std::string& name) const {
        auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    }
};

// One message the server sent, header included.
struct SentMessage {
    uint64_t connection = 0;
    uint16_t module = 0;
    uint16_t action = 0;
    Bytes body;
};

class RequestLog {
public:
    RequestLog(size_t maxEntries, size_t maxBytes) : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

    void addRequest(ReceivedRequest r);
    void addSent(SentMessage s);
    void addLine(std::string line);
    void addHandshakeKey(uint64_t connection, const Bytes& key);

    std::vector<ReceivedRequest> requests() const;
    std::vector<SentMessage> sent() const;
    std::vector<std::string> transcript() const;
    // The n-th (0-based, counted since the start) of that module and action, while it is kept.
    const ReceivedRequest* findRequest(uint16_t module, uint16_t action, size_t nth) const;
    const SentMessage* findSent(uint16_t module, uint16_t action, size_t nth) const;
    // The key of that connection's handshake; connection 0: the latest handshake's.
    Bytes handshakeKey(uint64_t connection) const;

    // Bytes held by the three logs and the keys.
    size_t bytes() const { return requests_.bytes + sent_.bytes + lines_.bytes + keyBytes_; }
    size_t requestCount() const { return requests_.entries.size(); }

private:
    template <class T>
    struct Kept {
        struct Entry {
            T value;
            size_t bytes;
            uint64_t ordinal;  // among the entries of its module and action
        };
        std::deque<Entry> entries;
        std::map<std::pair<uint16_t, uint16_t>, uint64_t> counts;
        size_t bytes = 0;
    };
    template <class T>
    void keep(Kept<T>& log, T value, size_t bytes, std::pair<uint16_t, uint16_t> kind);
    template <class T>
    static const T* find(const Kept<T>& log, uint16_t module, uint16_t action, size_t nth);

    size_t maxEntries_;
    size_t maxBytes_;
    Kept<ReceivedRequest> requests_;
    Kept<SentMessage> sent_;
    Kept<std::string> lines_;
    std::map<uint64_t, Bytes> keys_;
    size_t keyBytes_ = 0;
};

}  // namespace loopback
