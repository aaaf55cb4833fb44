// The GUI library's renderer: its display.
#pragma once
#include <cstdint>
#include "morvek/Export.h"
#include "qengui/Rect.h"

namespace qengui {
class Renderer {
public:
    static MORVEK_API Renderer& getSingleton();
    // The display area the GUI lays out in, in pixels.
    virtual Rect getRect() = 0;

protected:
    ~Renderer() = default;
};
}  // namespace qengui
