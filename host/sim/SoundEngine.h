// The host's sound engine: records the map-loaded notices.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>
#include "client/ISoundEngine.h"

namespace standin {
// Keeps the two values of each map-loaded notice as a pair, in call order; the list handed out is
// the live one, so clearRecords empties it for its readers too.
class SoundEngine final : public ISoundEngine {
public:
    void onMapLoaded(uint32_t a, uint32_t b) override { mapLoaded_.emplace_back(a, b); }

    const std::vector<std::pair<uint32_t, uint32_t>>& mapLoadedCalls() const { return mapLoaded_; }
    void clearRecords() { mapLoaded_.clear(); }

private:
    std::vector<std::pair<uint32_t, uint32_t>> mapLoaded_;
};
}  // namespace standin
