// loopback_server: runs the loopback login server on 127.0.0.1 until interrupted.
//
//   loopback_server --accounts FILE [--mode 0|2] [--port-file FILE] [--queue-interval MS] [--quiet]
//   loopback_server --accounts FILE --add-account NAME [--locked] [--queue N] [--iterations N]
//
// Passwords never come from the command line: --add-account reads it from the
// environment variable LOOPBACK_PASSWORD, or else asks on the terminal without echo.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "AccountStore.h"
#include "LoginServer.h"

namespace {

std::atomic<bool> gStop{false};

void onSignal(int) { gStop = true; }

int usage() {
    std::fprintf(
        stderr,
        "usage: loopback_server --accounts FILE [--mode 0|2] [--port-file FILE] [--queue-interval MS] [--quiet]\n"
        "       loopback_server --accounts FILE --add-account NAME [--locked] [--queue N] [--iterations N]\n"
        "       (the new account's password: $LOOPBACK_PASSWORD, or asked on the terminal)\n");
    return 2;
}

bool readPassword(std::string& out) {
    if (const char* env = std::getenv("LOOPBACK_PASSWORD")) {
        out = env;
        return !out.empty();
    }
    if (!isatty(STDIN_FILENO)) return false;
    std::fprintf(stderr, "password: ");
    termios old{};
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= tcflag_t(~ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    std::getline(std::cin, out);
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::fprintf(stderr, "\n");
    return !out.empty();
}

bool parseUnsigned(const char* s, unsigned long limit, unsigned long& out) {
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(s, &end, 10);
    if (errno || end == s || *end || v > limit) return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string accounts, portFile, addName;
    unsigned long mode = 2, queueInterval = 500, queueSteps = 0;
    unsigned long iterations = loopback::PasswordHash::kDefaultIterations;
    bool quiet = false, locked = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--accounts" && (v = value()))
            accounts = v;
        else if (a == "--port-file" && (v = value()))
            portFile = v;
        else if (a == "--add-account" && (v = value()))
            addName = v;
        else if (a == "--mode" && (v = value()) && parseUnsigned(v, 255, mode)) {
        } else if (a == "--queue-interval" && (v = value()) && parseUnsigned(v, 60000, queueInterval)) {
        } else if (a == "--queue" && (v = value()) && parseUnsigned(v, 1000, queueSteps)) {
        } else if (a == "--iterations" && (v = value()) &&
                   parseUnsigned(v, loopback::PasswordHash::kMaxIterations, iterations) &&
                   iterations >= loopback::PasswordHash::kMinIterations) {
        } else if (a == "--locked")
            locked = true;
        else if (a == "--quiet")
            quiet = true;
        else
            return usage();
    }
    if (accounts.empty()) return usage();

    if (!addName.empty()) {
        loopback::AccountStore store;
        std::string error;
        if (access(accounts.c_str(), F_OK) == 0 && !store.load(accounts, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::string password;
        if (!readPassword(password)) {
            std::fprintf(stderr, "no password given\n");
            return 1;
        }
        loopback::AccountOptions o;
        o.locked = locked;
        o.queueSteps = uint32_t(queueSteps);
        o.hashIterations = uint32_t(iterations);
        bool ok = store.add(addName, password, o, &error);
        loopback::wipe(password);
        if (!ok || !store.save(accounts, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::printf("account %s added to %s\n", addName.c_str(), accounts.c_str());
        return 0;
    }

    loopback::LoginServerOptions o;
    o.cryptMode = uint8_t(mode);
    o.queueIntervalMs = uint32_t(queueInterval);
    o.accountFile = accounts;
    loopback::LoginServer server(o);
    if (!server.running()) {
        std::fprintf(stderr, "loopback_server: %s\n", server.lastError().c_str());
        return 1;
    }
    if (!quiet)
        server.setTranscriptSink([](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        });
    std::printf("listening on 127.0.0.1:%u\n", unsigned(server.port()));
    std::fflush(stdout);
    if (!portFile.empty()) {
        FILE* f = std::fopen(portFile.c_str(), "w");
        if (!f) {
            std::fprintf(stderr, "cannot write %s\n", portFile.c_str());
            return 1;
        }
        std::fprintf(f, "%u\n", unsigned(server.port()));
        std::fclose(f);
    }
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    while (!gStop && server.running()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.setTranscriptSink(nullptr);
    return 0;
}
