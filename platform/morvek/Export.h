// Visibility of the base library's own symbols (it is a shared library of its own).
#pragma once

#ifdef _WIN32
// The Windows stand-in DLLs export all of their symbols and are linked through
// their import libraries.
#define MORVEK_API
#else
#define MORVEK_API __attribute__((visibility("default")))
#endif
