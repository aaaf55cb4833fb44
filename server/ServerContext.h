// What the module handlers share: the options, the accounts, the logs, the hooks, the
// transport's sending and timers, and the password workers. Every operation runs with
// the server's mutex held (on the loop thread, or in a public operation).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "AccountStore.h"
#include "Connection.h"
#include "LoginServerOptions.h"
#include "PasswordWorkers.h"
#include "RequestLog.h"
#include "ServerHooks.h"
#include "Transport.h"
#include "WireBytes.h"

namespace loopback {

class ServerContext {
public:
    ServerContext(LoginServerOptions& options, AccountStore& accounts, RequestLog& log, ServerHooks& hooks,
                  Transport& transport, PasswordWorkers& workers, std::string& lastError)
        : options_(options),
          accounts_(accounts),
          log_(log),
          hooks_(hooks),
          transport_(transport),
          workers_(workers),
          lastError_(lastError) {}

    LoginServerOptions& options() { return options_; }
    AccountStore& accounts() { return accounts_; }
    RequestLog& log() { return log_; }
    ServerHooks& hooks() { return hooks_; }
    Transport& transport() { return transport_; }

    // A transcript line (never a secret).
    void line(const std::string& text);
    static std::string who(const Connection& c) { return "conn " + std::to_string(c.id) + ": "; }
    // A client's text in a transcript line: control bytes shown as '?'.
    static std::string printable(const std::string& s);
    // The bytes of a fixed text field up to its first zero, straight into a vector (no
    // string copy that could not be wiped): for passwords and other secrets.
    static Bytes secretField(const Bytes& b, size_t at, size_t width);

    void send(Connection& c, uint16_t module, uint16_t action, const Bytes& body);
    // Module 12 action 1: u32 result; u16 textLength; the text and its terminator.
    void sendText(Connection& c, uint32_t result, const std::string& text);
    void sendHandshake(Connection& c, uint8_t mode, const Bytes& key);
    // Module 12 action 31, with a transcript line naming the state.
    void sendSwitchState(Connection& c, uint32_t state, const std::string& meaning);

    // Writes the account file when there is one.
    void persist();

    // Zeroes the bytes where the request's body and deciphered body carry a secret,
    // unless secrets are recorded. finish() does it for every request; a handler whose
    // request waits for a password check calls it before the wait.
    void wipeSecrets(ReceivedRequest& r) const;
    // Records a request that is done with; closes its connection (when it still has
    // one) if a drop is scripted for that module and action.
    void finish(Connection* c, ReceivedRequest&& r);

    // Checks a password on a worker; the connection's input waits meanwhile. done runs
    // on the loop with the connection (null once it is gone) and the answer. Without a
    // hash (an unknown account) the check costs the same and answers false.
    void checkPassword(Connection& c, const PasswordHash* hash, Bytes password,
                       std::function<void(Connection*, bool)> done);

private:
    uint32_t dummyIterations() const;

    LoginServerOptions& options_;
    AccountStore& accounts_;
    RequestLog& log_;
    ServerHooks& hooks_;
    Transport& transport_;
    PasswordWorkers& workers_;
    std::string& lastError_;
};

}  // namespace loopback
