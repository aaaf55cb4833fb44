// A canvas of the GUI library: a window that draws named items in order, the
// last added on top. The scripts add the items; the library moves, tints,
// restacks and removes them. Items are the GUI's: the library keeps no
// pointer beyond the call that found it.
#pragma once
#include "qengui/Colour.h"
#include "qengui/Rect.h"
#include "qengui/String.h"
#include "qengui/Window.h"

namespace qengui {
class CanvasItem {
public:
    virtual const String& getName() const = 0;
    virtual Colour getColour() const = 0;
    virtual void setColour(const Colour& colour) = 0;
    // Relative to the canvas: scale of its size plus pixels, per axis.
    virtual UVector2 getPosition() const = 0;
    virtual void setPosition(const UVector2& position) = 0;

protected:
    ~CanvasItem() = default;
};

class Canvas : public Window {
public:
    // The item of that name, or null.
    virtual CanvasItem* findItem(const char* name) = 0;
    // Puts an item (one taken out with removeItem) back under a name, on top;
    // false when the name is taken or the item is null.
    virtual bool addItem(CanvasItem* item, const char* name) = 0;
    // Takes the item out without destroying it; false when it is not here.
    virtual bool removeItem(CanvasItem* item) = 0;
    // Takes the item of that name out and destroys it; false when there is none.
    virtual bool removeItem(const char* name) = 0;

protected:
    ~Canvas() = default;
};
}  // namespace qengui
