// Lifecycle record of the placeholder classes ("CommandMgr created",
// "CommandMgr released"), kept for the tests until each class gets its real
// behaviour. Process-wide; emptied by resetProcessState.
#pragma once
#include <string>
#include <vector>

inline std::vector<std::string>& shellLog() {
    static std::vector<std::string> log;
    return log;
}

inline void shellLogRecord(const char* what) noexcept {
    try {
        shellLog().emplace_back(what);
    } catch (...) {
        // a record of the tests only: losing one entry is harmless
    }
}

// Frames a placeholder form saw while current.
struct ShellFrameCounter {
    unsigned updates = 0;
    unsigned renders = 0;
};
