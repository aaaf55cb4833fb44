// Process-wide state of the library (what lives until the library is
// unloaded) and its reset, which stands for an unload between tests.
#pragma once

// A reset step of some process-wide value. Define one as a static object in
// the source file that owns the value:
//   static ProcessResetHook gResetLastMap([] { gLastMapFile.clear(); });
class ProcessResetHook {
public:
    explicit ProcessResetHook(void (*reset)()) noexcept;
    ProcessResetHook(const ProcessResetHook&) = delete;
    ProcessResetHook& operator=(const ProcessResetHook&) = delete;

private:
    friend void resetProcessState();
    void (*reset_)();
    ProcessResetHook* next_;
};

// Releases a form manager still alive, deletes the objects created on first
// use, forgets the saved application context handle and runs every hook.
void resetProcessState();
