// How a library marks what it exports and what it imports from another one:
// on Windows by the DLL attributes, elsewhere by symbol visibility.
#pragma once

#ifdef _WIN32
#define CTRL_DLL_EXPORT __declspec(dllexport)
#define CTRL_DLL_IMPORT __declspec(dllimport)
#else
#define CTRL_DLL_EXPORT __attribute__((visibility("default")))
#define CTRL_DLL_IMPORT __attribute__((visibility("default")))
#endif
