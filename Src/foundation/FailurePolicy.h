// The library's one failure policy.
//
// No exception leaves the library. Every entry that the host or a script
// calls (an IFormManager slot, a form callback, a message or event sink, a
// timer, an exported script function) runs its body under CTRL_GUARDED: what
// it catches is logged at level 8 with the entry's name, and the entry answers
// its neutral result (false, null, 0, an empty value) or does nothing. A step
// that its operation can go on without runs under CTRL_BEST_EFFORT: its failure is
// logged at level 8 and the operation goes on.
//
// Where a failure's outcome is given otherwise, the code keeps it: the
// creation step's allocations fail without a word (CTRL_SILENT), and a catch
// that must answer in its own way (the minimap's per-view line, the
// script-error lines, a table that did not load) logs with CTRL_LOG_CAUGHT or
// its own line and says why there.
#pragma once
#include <utility>
#include "Log.h"

// Logs the exception being handled: "ERROR: <where>: <reason>" at level 8
// ("unknown failure" when none is).
void logCaughtFailure(const char* source, uint32_t line, const char* where) noexcept;

#define CTRL_LOG_CAUGHT(where) logCaughtFailure(CTRL_SOURCE, __LINE__, (where))

template <class F>
void guardedCallAt(const char* source, uint32_t line, const char* entry, F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
        logCaughtFailure(source, line, entry);
    }
}

template <class R, class F>
R guardedCallAt(const char* source, uint32_t line, const char* entry, R neutral, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        logCaughtFailure(source, line, entry);
        return neutral;
    }
}

template <class F>
bool bestEffortAt(const char* source, uint32_t line, const char* step, F&& body) noexcept {
    try {
        std::forward<F>(body)();
        return true;
    } catch (...) {
        logCaughtFailure(source, line, step);
        return false;
    }
}

// Only for a step whose failure the system leaves unreported (the creation
// step's allocations): the step is skipped without a line.
template <class F>
bool silentlyAt(F&& body) noexcept {
    try {
        std::forward<F>(body)();
        return true;
    } catch (...) {
        return false;
    }
}

// An object made on first use (a qen::Singleton<T, 1>): null when it could not
// be allocated, which is logged at level 8; the caller skips the step.
template <class T>
T* firstUseAt(const char* source, uint32_t line, const char* what) noexcept {
    T* object = T::getInstancePtrCreate();
    if (!object && logEnabled(kLogError)) {
        LogStream stream;
        stream << logPrefix(kLogError) << what << ": out of memory" << LogStream::endl;
        ::qen::trace(stream.c_str(), kLogError, source, line);
    }
    return object;
}

// CTRL_GUARDED("FormManager::update", [&] { ... });
// return CTRL_GUARDED("FormManager::getPingValue", 0u, [&] { return ...; });
#define CTRL_GUARDED(...) guardedCallAt(CTRL_SOURCE, __LINE__, __VA_ARGS__)
// CTRL_BEST_EFFORT("raise LatestState", [&] { ... });  -> true when the step completed
#define CTRL_BEST_EFFORT(...) bestEffortAt(CTRL_SOURCE, __LINE__, __VA_ARGS__)
// if (AutoUseItem* autoUse = CTRL_FIRST_USE_OBJECT(AutoUseItem)) autoUse->load();
#define CTRL_FIRST_USE_OBJECT(T) firstUseAt<T>(CTRL_SOURCE, __LINE__, #T)
// CTRL_SILENT([&] { new T; });  -> true when the step completed
#define CTRL_SILENT(...) silentlyAt(__VA_ARGS__)
