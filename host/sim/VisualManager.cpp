// The visual manager is header-only; this file keeps one source per service.
#include "host/sim/VisualManager.h"
