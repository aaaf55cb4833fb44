// The GUI library's window manager, as far as the library queries it.
#pragma once
#include "morvek/Export.h"
#include "qengui/Canvas.h"
#include "qengui/Window.h"

namespace qengui {
class WindowManager {
public:
    static MORVEK_API WindowManager& getSingleton();
    virtual bool isWindowPresent(const char* name) = 0;
    virtual bool isWindowVisible(const char* name) = 0;
    // The window of that name, or null when it does not exist.
    MORVEK_API Window* getWindow(const char* name);
    // The canvas window of that name, or null when it does not exist or is no canvas.
    MORVEK_API Canvas* getCanvas(const char* name);

protected:
    ~WindowManager() = default;
};
}  // namespace qengui
