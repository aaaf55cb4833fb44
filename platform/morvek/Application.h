// The application window, programs, message boxes, keys, files and other
// process-level services of the base library.
#pragma once
#include <cstdint>
#include "morvek/Export.h"

namespace qen {
class Application {
public:
    virtual void* getWindowHandle() = 0;
    virtual const char* getWindowTitle() = 0;
    virtual void setWindowTitle(const char* title) = 0;
    virtual uintptr_t getContextHandle() = 0;
    virtual void setContextHandle(uintptr_t handle) = 0;

protected:
    ~Application() = default;
};
MORVEK_API Application* getApplication();

// Integer in [low, high], deterministic from the seed state.
MORVEK_API int32_t randomRange(int32_t low, int32_t high, uint32_t seed = 0);
MORVEK_API bool runProgram(const char* program, const char* arguments);
MORVEK_API int32_t showMessageBox(const char* text, const char* caption, uint32_t flags);
MORVEK_API bool isKeyDown(int32_t key);
MORVEK_API bool fileExists(const char* path);
// The client root, without a trailing separator.
MORVEK_API const char* getWorkDirectory();
MORVEK_API const char* getMachineId(uint32_t kind);
MORVEK_API void applyPingByte(uint8_t value);
MORVEK_API uint32_t queryClientValue(int32_t key);
// The object handed to IClientGlobal::setNetFilter before every connect.
MORVEK_API void* createNetFilter(uint32_t a, uint32_t b, uint32_t c);
}  // namespace qen
