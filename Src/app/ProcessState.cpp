#define CTRL_SOURCE "..\\Src\\ProcessState"
#include "ProcessState.h"

#include "Composition.h"
#include "ShellLog.h"

void resetProcessState() {
    Composition::unload();
    shellLog().clear();
}
