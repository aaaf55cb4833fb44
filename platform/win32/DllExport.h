// How a library marks what it exports and what it imports from another one:
// on Windows by the DLL attributes, elsewhere by symbol visibility.
#pragma once

// CTRL_DLL_LOCAL keeps a member of an exported class out of the exports
// where the format allows it (a DLL exports a marked class whole).
#ifdef _WIN32
#define CTRL_DLL_EXPORT __declspec(dllexport)
#define CTRL_DLL_IMPORT __declspec(dllimport)
#define CTRL_DLL_LOCAL
#else
#define CTRL_DLL_EXPORT __attribute__((visibility("default")))
#define CTRL_DLL_IMPORT __attribute__((visibility("default")))
#define CTRL_DLL_LOCAL __attribute__((visibility("hidden")))
#endif
