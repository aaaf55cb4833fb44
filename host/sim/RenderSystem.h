// The render system handed to render calls: only its window size.
#pragma once
#include "client/IRenderSystem.h"

namespace standin {
class RenderSystem final : public qen::IRenderSystem {
public:
    void getWindowSize(uint32_t* width, uint32_t* height) override {
        if (width) *width = width_;
        if (height) *height = height_;
    }
    void setWindowSize(uint32_t width, uint32_t height) {
        width_ = width;
        height_ = height;
    }

private:
    uint32_t width_ = 1024;
    uint32_t height_ = 768;
};
}  // namespace standin
