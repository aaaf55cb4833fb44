// Hands the reset straight to Composition::unload and keeps no state.
#define CTRL_SOURCE "..\\Src\\ProcessState"
#include "ProcessState.h"

#include "Composition.h"

void resetProcessState() { Composition::unload(); }
