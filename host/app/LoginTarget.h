// The account the headless client logs in with and its server: the loopback
// server in-process with a demo account whose password is made for the run,
// or the server named on the command line with a password taken from the
// environment or asked on the terminal.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "LoginServer.h"
#include "host/app/HeadlessOptions.h"
#include "host/app/ServerLines.h"
#include "hostcommon/PasswordPrompt.h"
#include "hostcommon/SecretText.h"

namespace headless {
// The loopback login server of the demo (its queue paced for a person to
// watch) in server, with the demo account (kDemoAccount, the password, a
// short queue): 0, else the exit code with the reason said on standard error.
int startDemoServer(std::optional<loopback::LoginServer>& server, const hostcommon::SecretText& password);

// The password of --server and --server-only: from kPasswordVariable (which
// leaves the environment), else asked on the terminal.
bool takePassword(const std::string& account, hostcommon::SecretText& out);

class LoginTarget {
public:
    LoginTarget() : password_(hostcommon::PasswordPrompt::kMaxLength + 1) {}
    ~LoginTarget();
    LoginTarget(const LoginTarget&) = delete;
    LoginTarget& operator=(const LoginTarget&) = delete;

    // 0 when the target is ready, else the exit code (the reason said on standard error).
    int start(const HeadlessOptions& options);

    bool inProcess() const { return server_.has_value(); }
    const std::string& account() const { return account_; }
    const std::string& ip() const { return ip_; }
    uint16_t port() const { return port_; }
    const hostcommon::SecretText& password() const { return password_; }
    void forgetPassword() { password_.wipe(); }
    // The in-process server's transcript (with --verbose), printed between frames.
    ServerLines& serverLines() { return serverLines_; }

private:
    std::optional<loopback::LoginServer> server_;
    ServerLines serverLines_;
    std::string account_;
    hostcommon::SecretText password_;
    std::string ip_;
    uint16_t port_ = 0;
};
}  // namespace headless
