// The headless client's command line.
#pragma once
#include <cstdint>
#include <string>

#ifndef CTRL_LIBRARY_PATH
#define CTRL_LIBRARY_PATH "libcontroller.so"
#endif
#ifndef CTRL_CLIENT_DIR
#define CTRL_CLIENT_DIR "client"
#endif

namespace headless {
// The environment variable that may hold the password for --server and
// --server-only; it is removed from the environment once read.
inline constexpr const char* kPasswordVariable = "HEADLESS_PASSWORD";
inline constexpr const char* kDemoAccount = "demo";

struct HeadlessOptions {
    std::string client = CTRL_CLIENT_DIR;
    std::string scripts;  // default: the scripts folder beside the client folder
    std::string library = CTRL_LIBRARY_PATH;
    long frames = 100000;
    bool inPlace = false;
    bool verbose = false;
    bool serverOnly = false;
    std::string serverHost;  // empty: the loopback server in-process
    uint16_t serverPort = 0;
    std::string account;

    // False on anything it does not take (the caller prints the usage).
    bool parse(int argc, char** argv);
    static void printUsage();
};
}  // namespace headless
