// The host's area client: the named area that the hero stands in.
#pragma once
#include <cstdint>

class IAreaClient {
public:
    // Writes the number of the hero's current area (0: none) and returns its
    // name ("" when it has none). The text lives until the next call.
    virtual const char* getCurrentArea(uint32_t* areaId) = 0;
    // The text that explains a friend-test reason code; null when there is none.
    virtual const char* getRelationText(int32_t code, int32_t kind) = 0;

protected:
    ~IAreaClient() = default;
};
