/*
 * Turns the command line into a HeadlessOptions and refuses what does not fit together. parse()
 * reads the arguments from left to right and range-checks numbers on the spot, but weighs
 * combinations of options only after the loop, so their order on the line does not matter. A false
 * return can leave fields from earlier arguments set, so the object is not to be used then.
 */
#include "host/app/HeadlessOptions.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace headless {
namespace {
// Writes to o only after both halves have passed. A name such as "localhost" is refused, because
// inet_pton takes numeric addresses only.
bool parseServer(const std::string& text, HeadlessOptions& o) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string host = text.substr(0, colon);
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
    const std::string port = text.substr(colon + 1);
    char* end = nullptr;
    const long p = std::strtol(port.c_str(), &end, 10);
    // An empty port needs its own test, since strtol leaves end at the terminator there just as it
    // does after a full number.
    if (port.empty() || *end != 0 || p < 1 || p > 65535) return false;
    o.serverHost = host;
    o.serverPort = static_cast<uint16_t>(p);
    return true;
}
}  // namespace

void HeadlessOptions::printUsage() {
    std::fprintf(stderr,
                 "usage: headless_host [--verbose] [--frames N] [--client DIR] [--in-place] [--scripts DIR]\n"
                 "                     [--library PATH] [--server HOST:PORT --account NAME] [--server-only]\n"
                 "  With no arguments: the loopback login server in-process, its demo account, the whole road.\n"
                 "  --server HOST:PORT --account NAME: another server (IPv4 address); the password comes from\n"
                 "      the environment variable %s or is asked on the terminal, never from the command line.\n"
                 "  --server-only: only the loopback server, with the account %s and the password as above.\n",
                 kPasswordVariable, kDemoAccount);
}

bool HeadlessOptions::parse(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i onto the value, so the loop's own ++i then goes on to the next option.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--client") {
            if (!value(client)) return false;
        } else if (arg == "--scripts") {
            if (!value(scripts)) return false;
        } else if (arg == "--in-place") {
            inPlace = true;
        } else if (arg == "--library") {
            if (!value(library)) return false;
        } else if (arg == "--frames") {
            if (!value(v)) return false;
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != 0 || n < 1 || n > 1000000) return false;
            frames = n;
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--server-only") {
            serverOnly = true;
        } else if (arg == "--server") {
            if (!value(v) || !parseServer(v, *this)) return false;
        } else if (arg == "--account") {
            if (!value(account) || account.empty() || account.size() > 31) return false;
        } else {
            return false;
        }
    }
    if (!serverHost.empty() && account.empty()) return false;
    // An account without a server is refused, which also rules out --account together with
    // --server-only.
    if (serverHost.empty() && !account.empty()) return false;
    if (serverOnly && !serverHost.empty()) return false;
    // Worked out last, when client is final: "run/client" gives "run/scripts".
    if (scripts.empty()) scripts = (std::filesystem::path(client).parent_path() / "scripts").string();
    return true;
}
}  // namespace headless
