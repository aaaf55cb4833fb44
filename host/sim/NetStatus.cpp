// The network status is header-only; this file keeps one source per service.
#include "host/sim/NetStatus.h"
