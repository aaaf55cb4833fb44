// Reading the stand-in allocator's record (standin::allocRecord): which of the
// objects a test names were made or freed, and in which order. An object is
// known by the address the allocator handed out for it.
#pragma once
#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/morvek/StandIn.h"

namespace allocrecord {

using Named = std::map<const void*, std::string>;

// The named objects in the order they were allocated. A block can be reused:
// the allocation that counts is the last one of that address in the record.
inline std::vector<std::string> madeInOrder(const Named& named) {
    const std::vector<standin::AllocEvent> events = standin::allocRecord();
    std::vector<std::pair<std::size_t, std::string>> found;
    for (const auto& [address, name] : named) {
        for (std::size_t i = events.size(); i-- > 0;) {
            if (events[i].allocation && events[i].address == address) {
                found.emplace_back(i, name);
                break;
            }
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& entry : found) names.push_back(entry.second);
    return names;
}

// The named objects in the order they were freed (the first free of each
// address in the record).
inline std::vector<std::string> freedInOrder(const Named& named) {
    const std::vector<standin::AllocEvent> events = standin::allocRecord();
    std::vector<std::pair<std::size_t, std::string>> found;
    for (const auto& [address, name] : named) {
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (!events[i].allocation && events[i].address == address) {
                found.emplace_back(i, name);
                break;
            }
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& entry : found) names.push_back(entry.second);
    return names;
}

inline bool wasFreed(const void* address) {
    for (const standin::AllocEvent& e : standin::allocRecord())
        if (!e.allocation && e.address == address) return true;
    return false;
}

inline std::size_t allocationCount() {
    std::size_t n = 0;
    for (const standin::AllocEvent& e : standin::allocRecord()) n += e.allocation ? 1 : 0;
    return n;
}

}  // namespace allocrecord
