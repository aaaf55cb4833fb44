// A viewport of the render engine: a pixel rectangle of the window.
// Made with new, ended with release().
#pragma once
#include <cstdint>
#include "lumetra/Export.h"

namespace qen {
class LUMETRA_API Viewport {
public:
    Viewport();
    Viewport(const Viewport&) = delete;
    Viewport& operator=(const Viewport&) = delete;

    void setValues(int32_t x, int32_t y, int32_t width, int32_t height);
    int32_t getX() const { return x_; }
    int32_t getY() const { return y_; }
    int32_t getWidth() const { return width_; }
    int32_t getHeight() const { return height_; }

    // Destroys the viewport; cameras made on it must be released first.
    void release();

protected:
    ~Viewport();

private:
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
};
}  // namespace qen
