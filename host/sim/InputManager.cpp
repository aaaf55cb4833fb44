// The input manager is header-only; this file keeps one source per service.
#include "host/sim/InputManager.h"
