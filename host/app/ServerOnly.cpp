#include "host/app/ServerOnly.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "LoginServer.h"
#include "host/app/LoginTarget.h"
#include "host/app/ServerLines.h"
#include "host/app/Transcript.h"
#include "hostcommon/SecretText.h"

namespace headless {
namespace {
constexpr uint32_t kDemoQueue = 3;
constexpr uint32_t kQueueIntervalMs = 200;

volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }
}  // namespace

int runServerOnly(const HeadlessOptions&) {
    hostcommon::SecretText password(hostcommon::PasswordPrompt::kMaxLength + 1);
    if (!takePassword(kDemoAccount, password)) {
        std::fprintf(stderr, "headless_host: no password (set %s or answer the prompt)\n", kPasswordVariable);
        return 2;
    }
    loopback::LoginServerOptions o;
    o.queueIntervalMs = kQueueIntervalMs;
    loopback::LoginServer server(o);
    if (!server.running()) {
        std::fprintf(stderr, "headless_host: the loopback server did not start: %s\n", server.lastError().c_str());
        return 1;
    }
    loopback::AccountOptions account;
    account.queueSteps = kDemoQueue;
    const bool added = server.addAccount(kDemoAccount, password.str(), account);
    password.wipe();
    if (!added) {
        std::fprintf(stderr, "headless_host: the demo account could not be added\n");
        return 1;
    }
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
    server.setTranscriptSink(nullptr);
    lines.flush();
    Transcript::say("loopback login server stopped");
    return 0;
}
}  // namespace headless
