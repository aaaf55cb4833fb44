// Control and records of the stand-in's module loading and window area, for
// the tests. Not part of the platform: the library never includes this.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "morvek/Export.h"

namespace standin {
// Every path handed to qen::loadModule, as the library passed it.
MORVEK_API const std::vector<std::string>& moduleLoads();
MORVEK_API void clearModuleLoads();
// The client area that qen::getWindowClientArea answers for any window.
MORVEK_API void setWindowClientArea(int32_t x, int32_t y, int32_t width, int32_t height);
}  // namespace standin
