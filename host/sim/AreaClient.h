// The host's area client: the named area of the current map that holds the
// hero's tile (WorldMap areas), and the texts of friend-test reason codes
// that tests set.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include "client/IAreaClient.h"

namespace standin {

class StandInWorld;

class AreaClient final : public IAreaClient {
public:
    explicit AreaClient(StandInWorld& world) : world_(world) {}

    // Without a hero or an area there: id 0 and "".
    const char* getCurrentArea(uint32_t* areaId) override;
    const char* getRelationText(int32_t code, int32_t kind) override;

    void setRelationText(int32_t code, const std::string& text) { texts_[code] = text; }

private:
    StandInWorld& world_;
    std::string name_;
    std::map<int32_t, std::string> texts_;
};

}  // namespace standin
