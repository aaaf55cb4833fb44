#define CTRL_SOURCE "..\\Src\\FailurePolicy"
#include "FailurePolicy.h"

#include <cxxabi.h>

#include <exception>
#include <new>

void logCaughtFailure(const char* source, uint32_t line, const char* where) noexcept {
    const char* reason = "unknown failure";
    // Outside a handler a bare rethrow would end the process. (Asked without
    // an exception_ptr, whose members would join the library's exports.)
    if (abi::__cxa_current_exception_type()) {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            reason = "out of memory";
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
        }
    }
    try {
        if (!logEnabled(kLogError)) return;
        LogStream stream;
        stream << logPrefix(kLogError) << (where ? where : "") << ": " << (reason ? reason : "") << LogStream::endl;
        ::qen::trace(stream.c_str(), kLogError, source, line);
    } catch (...) {
        // The line is lost; the caller's neutral answer stands.
    }
}
