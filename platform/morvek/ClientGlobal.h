// Access to the host's service object.
#pragma once
#include "morvek/Export.h"

class IClientGlobal;

namespace qen {
// Null only before the host made it; fetched at every use, never kept.
MORVEK_API IClientGlobal* getClientGlobal();
}  // namespace qen
