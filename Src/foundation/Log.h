// Log lines and assertions of the library.
//   CTRL_LOG(kLogError, "text " << value);   -> "ERROR: text 12\n", only when enabled
//   CTRL_ASSERT(expr, neutral-statement);    -> "ASSERT: expr" whatever the mask, report, then the statement
// Each source file defines CTRL_SOURCE before including this, e.g.
//   #define CTRL_SOURCE "..\\Src\\FormManager"
#pragma once
#include <cstdint>
#include "LogStream.h"
#include "morvek/Text.h"
#include "morvek/Trace.h"

constexpr uint32_t kLogInfo = 1;
constexpr uint32_t kLogDebug = 2;
constexpr uint32_t kLogWarning = 4;
constexpr uint32_t kLogError = 8;
constexpr uint32_t kLogTrace = 16;

inline const char* logPrefix(uint32_t level) noexcept {
    switch (level) {
        case kLogWarning:
            return "WARNING: ";
        case kLogError:
            return "ERROR: ";
        default:
            return "";
    }
}

inline bool logEnabled(uint32_t level) noexcept { return (qen::getTraceLevel() & level) != 0; }

// The UTF-16 literal in the client's code page (valid until the next conversion).
#define CTRL_W(literal) ::qen::wideToNarrow(u##literal)

#define CTRL_LOG_AT(level, source, chain)                                        \
    do {                                                                         \
        if (logEnabled(level)) {                                                 \
            LogStream ctrl_log_stream_;                                          \
            ctrl_log_stream_ << logPrefix(level) << chain << LogStream::endl;    \
            ::qen::trace(ctrl_log_stream_.c_str(), (level), (source), __LINE__); \
        }                                                                        \
    } while (0)

#define CTRL_LOG(level, chain) CTRL_LOG_AT(level, CTRL_SOURCE, chain)

// The assertion line is written whatever the trace mask holds.
void ctrlAssertFailed(const char* expression, const char* source, uint32_t line, bool* ignore) noexcept;
// A report without expression and without a line before it.
void ctrlAssertReportOnly(const char* source, uint32_t line, bool* ignore) noexcept;

#define CTRL_ASSERT(expr, ...)                                                    \
    do {                                                                          \
        if (!(expr)) {                                                            \
            static bool ctrl_assert_ignore_ = false;                              \
            ctrlAssertFailed(#expr, CTRL_SOURCE, __LINE__, &ctrl_assert_ignore_); \
            __VA_ARGS__;                                                          \
        }                                                                         \
    } while (0)
