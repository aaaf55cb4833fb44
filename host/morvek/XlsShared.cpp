// The shared empty values of the table cells. The cell type is the one of the
// table header that the controller library compiles too (its construction and
// release are inline there), so both sides agree on the layout.
#include "morvek/XlsShared.h"
#include "Src/core/XlsValue.h"

namespace qen {
const std::string xlsEmptyString;
constinit const XlsIntArray xlsEmptyIntArray{0, nullptr};
constinit const XlsValue xlsEmptyValue;
}  // namespace qen
