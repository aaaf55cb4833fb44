// Visibility of the render engine's own symbols (it is a shared library of its own).
#pragma once

#ifdef _WIN32
// The Windows stand-in DLLs export all of their symbols and are linked through
// their import libraries.
#define LUMETRA_API
#else
#define LUMETRA_API __attribute__((visibility("default")))
#endif
