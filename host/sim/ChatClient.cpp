// The chat client is header-only; this file keeps one source per service.
#include "host/sim/ChatClient.h"
