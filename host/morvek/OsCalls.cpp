// The operating system's calls that the library makes, as the stand-in
// answers them in the Linux builds: the C library's error texts, and a
// pointer and key state that the tests set.
#include <cstring>
#include <mutex>
#include <set>

#include "host/morvek/StandInInput.h"
#include "win32/Input.h"
#include "win32/SystemError.h"

namespace {
struct InputState {
    std::mutex mutex;
    win32::CursorPoint cursor;
    std::set<int32_t> held;
};

InputState& input() {
    static InputState s;
    return s;
}

// strerror_r comes in two shapes; both end in a text pointer.
[[maybe_unused]] const char* errorTextOf(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* errorTextOf(const char* result, const char*) { return result; }
}  // namespace

namespace standin {
void setCursorPos(int32_t x, int32_t y) {
    std::lock_guard<std::mutex> lock(input().mutex);
    input().cursor = win32::CursorPoint{x, y};
}

void setKeyHeld(int32_t virtualKey, bool held) {
    std::lock_guard<std::mutex> lock(input().mutex);
    if (held) {
        input().held.insert(virtualKey);
    } else {
        input().held.erase(virtualKey);
    }
}
}  // namespace standin

namespace win32 {
bool GetCursorPos(CursorPoint* point) {
    if (!point) return false;
    std::lock_guard<std::mutex> lock(input().mutex);
    *point = input().cursor;
    return true;
}

// The stand-in's windows all have their client area at the screen's origin.
bool ScreenToClient(void* window, CursorPoint* point) { return window && point; }

int16_t GetAsyncKeyState(int32_t virtualKey) {
    std::lock_guard<std::mutex> lock(input().mutex);
    return input().held.count(virtualKey) ? static_cast<int16_t>(0x8000) : 0;
}

bool systemErrorText(uint32_t code, char* buffer, uint32_t capacity) {
    if (!buffer || capacity == 0) return false;
    buffer[0] = '\0';
    if (code > 0x7FFFFFFFu) return false;
    char text[256] = {};
    const char* message = errorTextOf(strerror_r(static_cast<int>(code), text, sizeof text), text);
    // The C library answers a text of its own for codes it does not know.
    if (!message || !*message || std::strncmp(message, "Unknown error", 13) == 0) return false;
    std::strncpy(buffer, message, capacity - 1);
    buffer[capacity - 1] = '\0';
    return true;
}
}  // namespace win32
