// Control and records of the GUI stand-in beyond which windows exist (that is
// StandInGui.h): window rectangles, the renderer's display, canvases and
// their items, textures and image sets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "morvek/Export.h"
#include "qengui/Colour.h"
#include "qengui/Rect.h"

namespace standin::gui {
// The window's pixel rectangle (clipped and unclipped alike). A window
// without one covers the display.
MORVEK_API void setWindowRect(const std::string& name, const qengui::Rect& rect);
// The GUI renderer's display rectangle (0, 0, 1024, 768 at first).
MORVEK_API void setDisplayRect(const qengui::Rect& rect);
MORVEK_API qengui::Rect displayRect();

// --- canvases: a window is a canvas once made one (it must also exist, StandInGui.h)
MORVEK_API void makeCanvas(const std::string& window);
// Adds an item on top, as a script does; false when the window is no canvas or the name is taken.
MORVEK_API bool addCanvasItem(const std::string& canvas, const std::string& item,
                              const qengui::Colour& colour = qengui::Colour{},
                              const qengui::UVector2& position = qengui::UVector2{});
struct CanvasItemState {
    std::string name;
    qengui::Colour colour;
    qengui::UVector2 position;
};
// The items of the canvas in drawing order (the last on top).
MORVEK_API std::vector<CanvasItemState> canvasItems(const std::string& canvas);
// requestRedraw calls on the window so far.
MORVEK_API uint32_t redrawRequests(const std::string& window);

// Rectangles, display, canvases, items and redraw counts back to their first
// values. Textures and image sets stay: whoever made them keeps them.
MORVEK_API void resetGeometry();

// --- textures and image sets
MORVEK_API void failTextureCreation(bool fail);
MORVEK_API void failImagesetCreation(bool fail);
struct TextureLoad {
    float textureSize;
    uint32_t x, y, pitch, width, height, format;
    bool accepted;
};
MORVEK_API std::vector<TextureLoad> textureLoads();
MORVEK_API uint32_t liveTextures();
MORVEK_API bool imagesetPresent(const std::string& set);
// False when the set or the image does not exist.
MORVEK_API bool imageDefinition(const std::string& set, const std::string& image, qengui::Rect& area,
                                qengui::Point& offset);
// Destroys every image set and texture (for a reset that also forgets the
// library's pointers to them) and clears the records and failure switches.
MORVEK_API void destroyImagesetsAndTextures();
}  // namespace standin::gui
