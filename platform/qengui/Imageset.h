// Textures and image sets of the GUI library: an image set names rectangles
// ("images") of one texture; scripts show them as "set:<set> image:<image>".
#pragma once
#include <cstdint>
#include "morvek/Export.h"
#include "qengui/Rect.h"
#include "qengui/String.h"

namespace qengui {
class Texture {
public:
    // Copies width x height pixels (32-bit B, G, R, A; pitch 0: rows of
    // width * 4 bytes) to (x, y) of the texture; false when they do not fit.
    virtual bool loadFromMemory(uint32_t x, uint32_t y, uint32_t pitch, uint32_t width, uint32_t height,
                                const void* pixels, uint32_t format) = 0;
    virtual float getWidth() const = 0;
    virtual float getHeight() const = 0;

protected:
    ~Texture() = default;
};

class Imageset {
public:
    virtual const String& getName() const = 0;
    virtual Texture* getTexture() const = 0;
    virtual bool isImageDefined(const char* name) const = 0;
    // Defines (or redefines) an image as the area of the texture, drawn moved by offset.
    virtual void defineImage(const char* name, const Rect& area, const Point& offset) = 0;
    virtual void undefineImage(const char* name) = 0;

protected:
    ~Imageset() = default;
};

class ImagesetManager {
public:
    static MORVEK_API ImagesetManager& getSingleton();
    // A new set on the texture, or null (no texture, or the name is taken).
    virtual Imageset* createImageset(const char* name, Texture* texture) = 0;
    // The set of that name, or null.
    virtual Imageset* getImageset(const char* name) = 0;
    virtual void destroyImageset(const char* name) = 0;

protected:
    ~ImagesetManager() = default;
};
}  // namespace qengui
