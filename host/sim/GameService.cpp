// The game service is header-only; this file keeps one source per service.
#include "host/sim/GameService.h"
