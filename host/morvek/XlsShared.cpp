// The shared empty values of the table cells.
#include "morvek/XlsShared.h"

namespace qen {
const std::string xlsEmptyString;
constinit const XlsIntArray xlsEmptyIntArray{0, nullptr};
constinit const XlsCellLayout xlsEmptyValue{-1, nullptr};
}  // namespace qen
