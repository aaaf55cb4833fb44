/*
 * Runs the loopback login server in the foreground until a stop signal arrives. The server hands
 * its transcript lines to a locked queue, and the loop here empties that queue about every 50 ms,
 * so printing stays on this thread.
 */
#include "host/app/ServerOnly.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

#include "LoginServer.h"
#include "host/app/LoginTarget.h"
#include "host/app/ServerLines.h"
#include "host/app/Transcript.h"
#include "hostcommon/SecretText.h"

namespace headless {
namespace {
// The handler only sets this flag, since little else is allowed inside a signal handler; the loop
// polls it.
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }
}  // namespace

int runServerOnly(const HeadlessOptions&) {
    hostcommon::SecretText password(hostcommon::PasswordPrompt::kMaxLength + 1);
    if (!takePassword(kDemoAccount, password)) {
        std::fprintf(stderr, "headless_host: no password (set %s or answer the prompt)\n", kPasswordVariable);
        return 2;
    }
    std::optional<loopback::LoginServer> demo;
    const int failed = startDemoServer(demo, password);
    // Wiped before the failure check, so both outcomes clear this copy.
    password.wipe();
    if (failed) return failed;
    loopback::LoginServer& server = *demo;
    ServerLines lines;
    server.setTranscriptSink([&lines](const std::string& l) { lines.push(l); });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    Transcript::say("loopback login server listening on 127.0.0.1:" + std::to_string(server.port()) + ", account " +
                    kDemoAccount + " (stop with Ctrl-C)");
    while (!gStop) {
        ::usleep(50000);
        lines.flush();
    }
    // The sink refers to the local queue, so it is detached first; the last flush then prints what
    // was still waiting.
    server.setTranscriptSink(nullptr);
    lines.flush();
    Transcript::say("loopback login server stopped");
    return 0;
}
}  // namespace headless
