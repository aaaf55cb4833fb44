// A rectangle: left, top, right, bottom (pixels of the window, or of a view
// relative to its anchor, as each operation says).
#pragma once
#include <cstdint>

struct ViewRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
