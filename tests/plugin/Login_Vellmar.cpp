// A partner login plug-in for the tests, answering as the partner's would.
//
// KelvoraValidate: an account "result:N" answers N and writes nothing; an
// account "fill" fills both outputs to the last byte without a terminator;
// any other account answers 0 with "p_" + account and "q_" + password.
// KelvoraValidateEx: a mode of 100 or more answers mode - 100; otherwise 0
// with "ex<mode>:<x>,<y>,<w>,<h>" and "exsecret".
// Every call is counted (TestPluginCalls).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
int gCalls = 0;

void put(char* out, int size, const char* prefix, const char* text) {
    if (!out || size <= 0) return;
    std::snprintf(out, static_cast<size_t>(size), "%s%s", prefix, text ? text : "");
}
}  // namespace

extern "C" {
__attribute__((visibility("default"))) int KelvoraValidate(const char* account, const char* password, int,
                                                           char* accountOut, int accountSize, char* passwordOut,
                                                           int passwordSize) {
    ++gCalls;
    if (account && std::strncmp(account, "result:", 7) == 0) return std::atoi(account + 7);
    if (account && std::strcmp(account, "fill") == 0) {
        std::memset(accountOut, 'A', static_cast<size_t>(accountSize));
        std::memset(passwordOut, 'B', static_cast<size_t>(passwordSize));
        return 0;
    }
    put(accountOut, accountSize, "p_", account);
    put(passwordOut, passwordSize, "q_", password);
    return 0;
}

__attribute__((visibility("default"))) int KelvoraValidateEx(const char*, const char*, const char*, char* accountOut,
                                                             int accountSize, char* passwordOut, int passwordSize,
                                                             uint32_t mode, void* window, int x, int y, int width,
                                                             int height) {
    ++gCalls;
    if (mode >= 100) return static_cast<int>(mode - 100);
    if (!window) return 5;
    char text[96];
    std::snprintf(text, sizeof text, "ex%u:%d,%d,%d,%d", mode, x, y, width, height);
    put(accountOut, accountSize, "", text);
    put(passwordOut, passwordSize, "", "exsecret");
    return 0;
}

__attribute__((visibility("default"))) int TestPluginCalls() { return gCalls; }
}
