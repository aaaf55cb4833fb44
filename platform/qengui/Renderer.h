// The GUI library's renderer: its display and its textures.
#pragma once
#include <cstdint>
#include "morvek/Export.h"
#include "qengui/Rect.h"

namespace qengui {
class Texture;

class Renderer {
public:
    static MORVEK_API Renderer& getSingleton();
    // The display area the GUI lays out in, in pixels.
    virtual Rect getRect() = 0;
    // A square texture of `size` pixels, or null; `flags` as the GUI numbers them.
    virtual Texture* createTexture(float size, uint32_t flags) = 0;
    virtual void destroyTexture(Texture* texture) = 0;

protected:
    ~Renderer() = default;
};
}  // namespace qengui
