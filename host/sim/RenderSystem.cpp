// The render system is header-only; this file keeps one source per service.
#include "host/sim/RenderSystem.h"
