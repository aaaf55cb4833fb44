// Control of the GUI-library stand-in: which windows exist and are visible.
#pragma once
#include <string>
#include "morvek/Export.h"

namespace standin::gui {
MORVEK_API void setWindow(const std::string& name, bool present, bool visible = true);
MORVEK_API void clearWindows();
}  // namespace standin::gui
