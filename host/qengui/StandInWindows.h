// Control of the GUI stand-in's window geometry and display: the pixel
// rectangle of each window and the renderer's display rectangle. Which
// windows exist and are visible is set through StandInGui.h.
#pragma once
#include <string>
#include "morvek/Export.h"
#include "qengui/Rect.h"

namespace standin::gui {
// The window's pixel rectangle (clipped and unclipped alike). A window
// without one covers the display.
MORVEK_API void setWindowRect(const std::string& name, const qengui::Rect& rect);
// The GUI renderer's display rectangle (0, 0, 1024, 768 at first).
MORVEK_API void setDisplayRect(const qengui::Rect& rect);
MORVEK_API qengui::Rect displayRect();
// Rectangles and display back to their first values.
MORVEK_API void resetGeometry();
}  // namespace standin::gui
