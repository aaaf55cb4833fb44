// The loopback server's request log zeroes the bytes that carry a secret (a
// password, matrix-card values, an ID number, an activation code) in every
// request it keeps, also those it refuses or ignores: a request of the wrong
// size, in the wrong phase or without a usable handshake used to be kept as it
// came, secret and all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "LoadClient.h"
#include "LoginServer.h"
#include "PasswordHash.h"

namespace {
using loopback::Bytes;

constexpr uint16_t kLogin = 12, kWorld = 33;
const char kPassword[] = "s3cret-Pass";

// A login request of that size with the password in its field (version 1).
Bytes loginBody(const std::string& account, size_t size) {
    Bytes b(size, 0);
    b[0] = 1;
    std::memcpy(b.data() + 4, account.data(), account.size());
    if (size >= 36 + sizeof kPassword) std::memcpy(b.data() + 36, kPassword, sizeof kPassword - 1);
    return b;
}

// A body of that size whose bytes [from, to) hold a secret.
Bytes withSecret(size_t size, size_t from, size_t to) {
    Bytes b(size, 'a');
    for (size_t i = from; i < to && i < size; ++i) b[i] = uint8_t('0' + i % 10);
    return b;
}

class ServerLogSecretsTest : public ::testing::Test {
protected:
    void SetUp() override {
        loopback::LoginServerOptions o;
        o.cryptMode = 0;  // the login travels in the clear: the log must not keep it
        server_ = std::make_unique<loopback::LoginServer>(o);
        ASSERT_TRUE(server_->running()) << server_->lastError();
        loopback::AccountOptions a;
        a.hashIterations = loopback::PasswordHash::kMinIterations;
        ASSERT_TRUE(server_->addAccount("demo", kPassword, a));
    }

    // The n-th request of that kind, with its secret bytes [from, to) zero in
    // the body as received and in the deciphered copy.
    void expectZeroed(uint16_t module, uint16_t action, size_t nth, size_t from, size_t to, const char* why) {
        SCOPED_TRACE(why);
        std::optional<loopback::ReceivedRequest> r = server_->waitForRequest(module, action, 5000, nth);
        ASSERT_TRUE(r.has_value());
        ASSERT_GT(r->body.size(), from);
        auto secret = [&](const Bytes& b) {
            return b.size() > from ? Bytes(b.begin() + from, b.begin() + std::min(to, b.size())) : Bytes();
        };
        EXPECT_EQ(secret(r->body), Bytes(std::min(to, r->body.size()) - from, 0)) << "in the body";
        if (!r->plain.empty()) {
            EXPECT_EQ(secret(r->plain), Bytes(std::min(to, r->plain.size()) - from, 0)) << "in plain";
        }
    }

    std::string transcript() const {
        std::string all;
        for (const std::string& line : server_->transcript()) all += line + "\n";
        return all;
    }

    std::unique_ptr<loopback::LoginServer> server_;
};

TEST_F(ServerLogSecretsTest, RefusedAndIgnoredRequestsKeepNoSecret) {
    loopback::LoadClient client;
    ASSERT_TRUE(client.connect(server_->port()));
    ASSERT_TRUE(client.expect(kLogin, 18).has_value());  // the handshake

    // Not logged in yet: these come in the wrong phase.
    ASSERT_TRUE(client.send(kLogin, 41, withSecret(14, 8, 14)));
    ASSERT_TRUE(client.send(kLogin, 29, withSecret(64, 32, 64)));
    ASSERT_TRUE(client.send(kWorld, 4, withSecret(64, 32, 64)));
    ASSERT_TRUE(client.send(kWorld, 8, withSecret(40, 4, 36)));
    // A login of the wrong size, then one that logs in, then one more.
    ASSERT_TRUE(client.send(kLogin, 25, loginBody("demo", 95)));
    ASSERT_TRUE(client.send(kLogin, 25, loginBody("demo", 96)));
    ASSERT_TRUE(client.expect(kLogin, 27).has_value()) << transcript();  // the actor list: logged in
    ASSERT_TRUE(client.send(kLogin, 25, loginBody("demo", 96)));
    // The wrong size once in a phase that reads them.
    ASSERT_TRUE(client.send(kLogin, 29, withSecret(63, 32, 64)));

    expectZeroed(kLogin, 41, 0, 8, 14, "matrix answer without a challenge");
    expectZeroed(kLogin, 29, 0, 32, 64, "actor deletion before the login");
    expectZeroed(kWorld, 4, 0, 32, 64, "anti-addiction request before the game");
    expectZeroed(kWorld, 8, 0, 4, 36, "activation card before the game");
    expectZeroed(kLogin, 25, 0, 36, 68, "login request of 95 bytes");
    expectZeroed(kLogin, 25, 1, 36, 68, "login request that logged in");
    expectZeroed(kLogin, 25, 2, 36, 68, "login request on a logged-in connection");
    expectZeroed(kLogin, 29, 1, 32, 64, "actor deletion of the wrong size");
}

TEST_F(ServerLogSecretsTest, ALoginWithoutAUsableHandshakeKeepsNoSecret) {
    server_->setMode(7);
    loopback::LoadClient client;
    ASSERT_TRUE(client.connect(server_->port()));
    ASSERT_TRUE(client.expect(kLogin, 18).has_value());
    ASSERT_TRUE(client.send(kLogin, 25, loginBody("demo", 96)));
    ASSERT_TRUE(client.expect(kLogin, 1).has_value());  // refused with a text
    expectZeroed(kLogin, 25, 0, 36, 68, "login request without a usable handshake");
}

TEST_F(ServerLogSecretsTest, RecordedSecretsStayForTheTestsThatAskForThem) {
    server_->setRecordSecrets(true);
    loopback::LoadClient client;
    ASSERT_TRUE(client.connect(server_->port()));
    ASSERT_TRUE(client.expect(kLogin, 18).has_value());
    ASSERT_TRUE(client.send(kLogin, 25, loginBody("demo", 95)));
    std::optional<loopback::ReceivedRequest> r = server_->waitForRequest(kLogin, 25, 5000);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(std::string(r->body.begin() + 36, r->body.begin() + 36 + std::strlen(kPassword)), kPassword);
}
}  // namespace
