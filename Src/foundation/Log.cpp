#define CTRL_SOURCE "..\\Src\\Log"
#include "Log.h"

void ctrlAssertFailed(const char* expression, const char* source, uint32_t line, bool* ignore) noexcept {
    // Written whatever the trace mask holds: a failed check is always worth a line.
    LogStream stream;
    stream << "ASSERT: " << expression << LogStream::endl;
    ::qen::trace(stream.c_str(), kLogError, source, line);
    ::qen::assertReport(expression, source, line, ignore);
}

void ctrlAssertReportOnly(const char* source, uint32_t line, bool* ignore) noexcept {
    ::qen::assertReport(nullptr, source, line, ignore);
}
