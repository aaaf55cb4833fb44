// The host's sound engine. Only what the library uses is declared.
#pragma once
#include <cstdint>

class ISoundEngine {
public:
    // Told when a map scene has loaded (the music and ambience of the map).
    virtual void onMapLoaded(uint32_t a, uint32_t b) = 0;

protected:
    ~ISoundEngine() = default;
};
