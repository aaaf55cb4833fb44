// Images of the render engine: a picture in memory (Image) and a textured
// screen rectangle (ImageRect).
#pragma once
#include <cstdint>
#include "lumetra/Color.h"
#include "lumetra/Export.h"

namespace qen {
class IRenderSystem;

// A rectangle in pixels of the image (left, top inclusive; right, bottom exclusive).
struct FloatRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// A picture file decoded to 32-bit pixels (B, G, R, A bytes, rows top down).
class LUMETRA_API Image {
public:
    Image();
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Loads the file (a path under the client root); false leaves the image empty.
    bool load(const char* path);
    void clear();
    uint32_t getWidth() const { return width_; }
    uint32_t getHeight() const { return height_; }
    // width * height * 4 bytes, or null when empty.
    const uint8_t* getData() const { return data_; }

private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint8_t* data_ = nullptr;
};

// A picture drawn as a rectangle of the screen with the current world matrix.
// Made with new, set up with initialize, ended with finalize and delete.
class LUMETRA_API ImageRect {
public:
    ImageRect();
    ~ImageRect();  // finalizes when still initialised
    ImageRect(const ImageRect&) = delete;
    ImageRect& operator=(const ImageRect&) = delete;

    // Loads the picture for drawing on `renderSystem`. colorKey: the colour
    // drawn transparent, or null. Addressing modes and filters as the engine
    // numbers them. False when the picture does not load: the rectangle then
    // has size 0 and draws nothing.
    bool initialize(IRenderSystem* renderSystem, const char* path, bool mipmaps, const Color4* colorKey,
                    uint32_t addressU, uint32_t addressV, uint32_t minFilter, uint32_t magFilter, uint32_t mipFilter);
    void finalize();
    bool isInitialized() const { return initialized_; }

    // The picture's size in pixels (0 before initialize or after a failed one).
    uint32_t getWidth() const { return width_; }
    uint32_t getHeight() const { return height_; }

    // Draws the picture, or the part `area` of it (null: all), with the alpha.
    void render(float alpha, const FloatRect* area = nullptr);

private:
    IRenderSystem* renderSystem_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    bool initialized_ = false;
};
}  // namespace qen
