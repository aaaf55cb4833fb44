/*
 * Stores what the server receives, sends and says in three logs, and the handshake keys in a map.
 * The functions that add to a log work out the entry's byte cost and pass it to keep, which
 * numbers the entry and evicts from the front. The three logs and the key map are each held to the
 * entry and byte limits separately, so together they can reach four times the byte limit.
 */
#include "RequestLog.h"

namespace loopback {
namespace {

// The bookkeeping of one entry on top of what it holds.
constexpr size_t kEntryOverhead = 64;

size_t sizeOf(const ReceivedRequest& r) {
    size_t n = kEntryOverhead + r.body.size() + r.plain.size() + r.outcome.size();
    for (const auto& [key, value] : r.fields) n += key.size() + value.size() + kEntryOverhead;
    return n;
}

}  // namespace

template <class T>
void RequestLog::keep(Kept<T>& log, T value, size_t bytes, std::pair<uint16_t, uint16_t> kind) {
    // The count is not lowered by eviction: once the first two requests of a kind are gone, nth 2
    // still finds the third and nth 0 gives null.
    uint64_t ordinal = log.counts[kind]++;
    log.entries.push_back({std::move(value), bytes, ordinal});
    log.bytes += bytes;
    // An entry larger than the byte limit evicts everything, itself included; the empty check then
    // ends the loop.
    while (!log.entries.empty() && (log.entries.size() > maxEntries_ || log.bytes > maxBytes_)) {
        log.bytes -= log.entries.front().bytes;
        log.entries.pop_front();
    }
}

// The pointer is good until its entry is evicted: a deque's other elements stay put when it grows
// or shrinks at its ends.
template <class T>
const T* RequestLog::find(const Kept<T>& log, uint16_t module, uint16_t action, size_t nth) {
    for (const auto& e : log.entries)
        if (e.value.module == module && e.value.action == action && e.ordinal == nth) return &e.value;
    return nullptr;
}

void RequestLog::addRequest(ReceivedRequest r) {
    // Size and kind are read before the move takes r's contents away.
    size_t bytes = sizeOf(r);
    std::pair<uint16_t, uint16_t> kind{r.module, r.action};
    keep(requests_, std::move(r), bytes, kind);
}

void RequestLog::addSent(SentMessage s) {
    size_t bytes = kEntryOverhead + s.body.size();
    std::pair<uint16_t, uint16_t> kind{s.module, s.action};
    keep(sent_, std::move(s), bytes, kind);
}

void RequestLog::addLine(std::string line) {
    size_t bytes = kEntryOverhead + line.size();
    keep(lines_, std::move(line), bytes, {0, 0});
}

void RequestLog::addHandshakeKey(uint64_t connection, const Bytes& key) {
    auto [it, added] = keys_.try_emplace(connection);
    // A second handshake on a connection replaces its key, so the old key's cost comes off first.
    if (!added) keyBytes_ -= kEntryOverhead + it->second.size();
    it->second = key;
    keyBytes_ += kEntryOverhead + key.size();
    // Connection numbers only grow: the smallest is the oldest.
    while (keys_.size() > maxEntries_ || keyBytes_ > maxBytes_) {
        keyBytes_ -= kEntryOverhead + keys_.begin()->second.size();
        keys_.erase(keys_.begin());
    }
}

std::vector<ReceivedRequest> RequestLog::requests() const {
    std::vector<ReceivedRequest> out;
    out.reserve(requests_.entries.size());
    for (const auto& e : requests_.entries) out.push_back(e.value);
    return out;
}

std::vector<SentMessage> RequestLog::sent() const {
    std::vector<SentMessage> out;
    out.reserve(sent_.entries.size());
    for (const auto& e : sent_.entries) out.push_back(e.value);
    return out;
}

std::vector<std::string> RequestLog::transcript() const {
    std::vector<std::string> out;
    out.reserve(lines_.entries.size());
    for (const auto& e : lines_.entries) out.push_back(e.value);
    return out;
}

const ReceivedRequest* RequestLog::findRequest(uint16_t module, uint16_t action, size_t nth) const {
    return find(requests_, module, action, nth);
}

const SentMessage* RequestLog::findSent(uint16_t module, uint16_t action, size_t nth) const {
    return find(sent_, module, action, nth);
}

Bytes RequestLog::handshakeKey(uint64_t connection) const {
    if (keys_.empty()) return {};
    // Connection 0 picks the highest connection number kept; std::prev needs the empty check
    // above.
    auto it = connection == 0 ? std::prev(keys_.end()) : keys_.find(connection);
    return it == keys_.end() ? Bytes() : it->second;
}

}  // namespace loopback
