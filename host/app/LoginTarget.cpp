/*
 * Settles which account, password and server address a run uses. With a server named in the
 * options, start() only takes the password and notes the address; otherwise it makes a password,
 * starts the in-process server with it and then asks that server for its port. Exit code 2 means
 * no password was obtained, 1 that the in-process server could not be set up.
 */
#include "host/app/LoginTarget.h"

#include <cstdio>
#include <random>

namespace headless {
namespace {
constexpr uint32_t kDemoQueue = 3;
constexpr uint32_t kQueueIntervalMs = 200;

// A password made for this run only: 20 characters from the system's random source.
void randomPassword(hostcommon::SecretText& out) {
    static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::random_device source;
    // Both bounds are included: the array holds 57 characters and the terminator, so sizeof is 58
    // and the last index is 56.
    std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
    out.wipe();
    for (int i = 0; i < 20; ++i) out.push_back(kAlphabet[pick(source)]);
}
}  // namespace

int startDemoServer(std::optional<loopback::LoginServer>& server, const hostcommon::SecretText& password) {
    loopback::LoginServerOptions o;
    o.queueIntervalMs = kQueueIntervalMs;
    server.emplace(o);
    if (!server->running()) {
        std::fprintf(stderr, "headless_host: the loopback server did not start: %s\n", server->lastError().c_str());
        return 1;
    }
    loopback::AccountOptions demo;
    demo.queueSteps = kDemoQueue;
    if (!server->addAccount(kDemoAccount, password.str(), demo)) {
        std::fprintf(stderr, "headless_host: the demo account could not be added\n");
        return 1;
    }
    return 0;
}

bool takePassword(const std::string& account, hostcommon::SecretText& out) {
    return hostcommon::PasswordPrompt::fromEnvironment(kPasswordVariable, out) ||
           hostcommon::PasswordPrompt::ask("password for " + account + ": ", out);
}

LoginTarget::~LoginTarget() {
    // The sink captures this and pushes into serverLines_, which is destroyed before server_
    // because it is declared after it, so the server has to let go of the sink first.
    if (server_) server_->setTranscriptSink(nullptr);
}

int LoginTarget::start(const HeadlessOptions& options) {
    if (!options.serverHost.empty()) {
        account_ = options.account;
        ip_ = options.serverHost;
        port_ = options.serverPort;
        if (!takePassword(account_, password_)) {
            std::fprintf(stderr, "headless_host: no password (set %s or answer the prompt)\n", kPasswordVariable);
            return 2;
        }
        return 0;
    }
    account_ = kDemoAccount;
    randomPassword(password_);
    if (const int failed = startDemoServer(server_, password_)) {
        password_.wipe();
        return failed;
    }
    if (options.verbose) server_->setTranscriptSink([this](const std::string& l) { serverLines_.push(l); });
    ip_ = "127.0.0.1";
    port_ = server_->port();
    return 0;
}
}  // namespace headless
