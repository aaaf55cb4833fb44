// The process-wide reset: what an unload of the library does, for the tests
// that stand one process in for many runs of the host.
#pragma once

// Releases a form manager still alive, deletes the objects created on first
// use and forgets every process value (the composition's table lists them).
void resetProcessState();
