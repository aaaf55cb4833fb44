// The tick count of the stand-in: the one manual clock, so that code timing
// itself with it moves with the timer service when a test advances the clock.
#include "morvek/WinTime.h"
#include "host/morvek/StandIn.h"

namespace win32 {
uint32_t GetTickCount() { return standin::tickMs(); }
}  // namespace win32
