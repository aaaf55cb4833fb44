// A window of the GUI library, as far as the library reads it. Windows are
// the GUI's: the library never keeps a pointer beyond the call that found it.
#pragma once
#include "qengui/Rect.h"
#include "qengui/String.h"

namespace qengui {
class Window {
public:
    virtual const String& getName() const = 0;
    // Visible itself and every parent visible.
    virtual bool isVisible() const = 0;
    // The rectangle on the screen in pixels, clipped by the parents.
    virtual Rect getPixelRect() const = 0;
    // The same without clipping.
    virtual Rect getUnclippedPixelRect() const = 0;
    // A child by its full name, or null.
    virtual Window* getChild(const char* name) const = 0;
    // Asks the GUI to draw the window anew.
    virtual void requestRedraw() = 0;

protected:
    ~Window() = default;
};
}  // namespace qengui
