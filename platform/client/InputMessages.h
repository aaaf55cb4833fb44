// The host's input messages as it hands them to the input handler
// (little-endian, no padding).
#pragma once
#include <cstddef>
#include <cstdint>

// A mouse message of the host.
struct MouseMessage {
    // Message kinds.
    static constexpr uint32_t kMove = 0;
    static constexpr uint32_t kLeftClick = 2;
    static constexpr uint32_t kRightClick = 4;

    uint32_t kind;  // 0 move, 2 left button click, 4 right button click; others are ignored
    int16_t x;      // client pixels of the game window
    int16_t y;
    uint32_t value;     // passed on unchanged in the events' arguments
    uint32_t reserved;  // not read
    uint32_t keyFlags;  // key flags of the host (0x80, 0x08, 0x04 are read)
};
static_assert(sizeof(MouseMessage) == 20, "the host's mouse message is 20 bytes");
static_assert(offsetof(MouseMessage, x) == 4 && offsetof(MouseMessage, y) == 6 && offsetof(MouseMessage, value) == 8 &&
                  offsetof(MouseMessage, keyFlags) == 16,
              "fields at the host's offsets");
