// loopback_server: runs the loopback login server on 127.0.0.1 until interrupted.
//
//   loopback_server --accounts FILE [--mode 0|2] [--port-file FILE] [--queue-interval MS] [--quiet]
//   loopback_server --accounts FILE --add-account NAME [--locked] [--queue N] [--iterations N]
//
// Passwords never come from the command line: --add-account reads it from the
// environment variable LOOPBACK_PASSWORD (and removes it from the environment),
// or else asks on the terminal without echo.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "AccountStore.h"
#include "LoginServer.h"
#include "hostcommon/AtomicFileWriter.h"
#include "hostcommon/PasswordPrompt.h"
#include "hostcommon/SecretText.h"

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

// From the environment (then removed from it), else asked on the terminal.
bool readPassword(hostcommon::SecretText& out) {
    return hostcommon::PasswordPrompt::fromEnvironment("LOOPBACK_PASSWORD", out) ||
           hostcommon::PasswordPrompt::ask("password: ", out);
}

// Adds the account to the file. The password is hashed first (slow on
// purpose); then, under the folder's lock, the file is read again, the
// account added and the file written back, so that neither a running server
// nor another --add-account loses an account or has this one lost.
int addAccount(const std::string& accounts, const std::string& name, const loopback::AccountOptions& options) {
    hostcommon::SecretText password(hostcommon::PasswordPrompt::kMaxLength + 1);
    if (!readPassword(password)) {
        std::fprintf(stderr, "no password given\n");
        return 1;
    }
    loopback::AccountStore single;
    std::string error;
    const bool made = single.add(name, password.view(), options, &error);
    password.wipe();
    if (!made) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    auto add = [&](hostcommon::AtomicFileWriter::ReadResult found, std::string& content, std::string* why) {
        loopback::AccountStore store;
        if (found == hostcommon::AtomicFileWriter::ReadResult::kRead && !store.parse(content, why)) return false;
        if (store.find(name)) {
            if (why) *why = "account exists";
            return false;
        }
        store.accounts().push_back(single.accounts().front());
        content = store.format();
        return true;
    };
    hostcommon::AtomicFileWriter::Options fileOptions;
    fileOptions.mode = 0600;  // password hashes: the owner's alone
    if (!hostcommon::AtomicFileWriter::update(accounts, add, fileOptions, &error)) {
        std::fprintf(stderr, "%s: %s\n", accounts.c_str(), error.c_str());
        return 1;
    }
    std::printf("account %s added to %s\n", name.c_str(), accounts.c_str());
    return 0;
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
        loopback::AccountOptions o;
        o.locked = locked;
        o.queueSteps = uint32_t(queueSteps);
        o.hashIterations = uint32_t(iterations);
        return addAccount(accounts, addName, o);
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
