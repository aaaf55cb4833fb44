// The loopback login server: module 12 (login server), module 5 (gateway), the map
// entry of module 1 and the world service of module 33, over TCP on 127.0.0.1, with the
// host's framing. Its loop runs on its own thread (Transport), its password checks on a
// few more (PasswordWorkers); every public operation is thread-safe.
//
// The parts: Transport (sockets, loop, timeouts), RequestRouter (from a frame to a
// module), LoginModule, GatewayModule, MapEntryModule, WorldServiceModule (the
// modules), ServerHooks (scripted behaviours), RequestLog (what tests observe).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AccountStore.h"
#include "BroadcastPeer.h"
#include "LoginServerOptions.h"
#include "Reply.h"
#include "RequestLog.h"
#include "ServerHooks.h"
#include "WireBytes.h"

namespace loopback {

struct Connection;
class PasswordWorkers;
class RequestRouter;
class ServerContext;
class Transport;

class LoginServer {
public:
    explicit LoginServer(LoginServerOptions options = {});
    ~LoginServer();
    LoginServer(const LoginServer&) = delete;
    LoginServer& operator=(const LoginServer&) = delete;

    // True when the port was bound and the loop runs.
    bool running() const;
    uint16_t port() const { return port_; }
    std::string lastError() const;

    // ---- accounts (passwords are kept only as salted hashes)
    bool addAccount(const std::string& name, const std::string& password, const AccountOptions& options = {});
    bool loadAccounts(const std::string& path, std::string* error = nullptr);
    bool saveAccounts(const std::string& path, std::string* error = nullptr) const;
    std::optional<Account> account(const std::string& name) const;

    // ---- scripted behaviours
    void setMode(uint8_t cryptMode);
    void setKeyLength(uint8_t length);
    // A fixed handshake key for the following connections (empty: a fresh random key each).
    void setFixedKey(const Bytes& key);
    void setAutoHandshake(bool on);
    void setHandshakeDelayMs(uint32_t ms);
    void setQueueIntervalMs(uint32_t ms);
    void setRequiredVersion(uint32_t version);
    void setRecordSecrets(bool on);
    void setResumeTokenOnNat(uint32_t token);
    void setResumeAnswer(ResumeAnswer answer);
    void setPingIntervalMs(uint32_t ms);
    // A code that one NPC activation card request (module 33 action 8) may use.
    void addNpcActiveCard(const std::string& code);
    // Takes effect before the call returns (bounded wait on the loop).
    void setRefuse(Refusal refusal);
    void setRefuse(bool refuse) { setRefuse(refuse ? Refusal::NotListening : Refusal::None); }
    // Close the connection when a request of this module and action arrives (after logging it).
    void dropOn(uint16_t module, uint16_t action);
    void clearDrops();
    void dropConnections();
    // Ends the connection with a reset (SO_LINGER 0), as a broken link ends; false when none.
    bool resetConnection(uint64_t connection = 0);

    // Sends go to the given connection, or with 0 to the latest open one; false when none.
    bool sendRaw(const Bytes& bytes, uint64_t connection = 0);      // exact bytes on the stream
    bool sendFrame(const Bytes& message, uint64_t connection = 0);  // one frame around any bytes
    bool sendMessage(uint16_t module, uint16_t action, const Bytes& body, uint64_t connection = 0);
    bool sendHandshake(uint8_t cryptMode, const Bytes& key, uint64_t connection = 0);
    bool sendSwitchState(uint32_t state, uint64_t connection = 0);
    bool sendServerText(uint32_t result, const std::string& text, uint64_t connection = 0);
    bool sendQueueOrder(uint32_t first, uint32_t second, uint64_t connection = 0);
    bool sendPing(uint32_t value, uint8_t byte, uint64_t connection = 0);
    bool sendBroadcast(uint32_t packetId, const std::vector<BroadcastPeer>& peers, const Bytes& payload,
                       uint64_t connection = 0);
    // Remembered: a NAT report that brings the token back on a new connection resumes
    // this connection's session there (see ResumeAnswer).
    bool sendResumeToken(uint32_t token, uint64_t connection = 0);
    bool sendNoResumeFlag(uint8_t barred, uint64_t connection = 0);
    bool sendRedirect(uint32_t ipv4, uint16_t port, uint64_t connection = 0);
    bool sendNoResume(uint64_t connection = 0);
    bool sendResumeOk(uint64_t connection = 0);
    // Module 1: the map to enter (20 bytes), and action 2 (empty).
    bool sendMapEntry(uint32_t mapId, uint64_t connection = 0);
    bool sendMapLeave(uint64_t connection = 0);
    // Module 33 actions 5 and 9: u32 result; char text[128] (a text of 128 bytes fills it unterminated).
    bool sendAntiAddictAnswer(uint32_t result, const std::string& text, uint64_t connection = 0);
    bool sendNpcActiveCardAnswer(uint32_t result, const std::string& text, uint64_t connection = 0);

    // ---- observation (copies; safe from any thread)
    std::vector<ReceivedRequest> requests() const;
    std::vector<SentMessage> sent() const;
    std::vector<std::string> transcript() const;  // readable lines, never a secret
    // The n-th (0-based) request of that module and action, waiting at most timeoutMs.
    std::optional<ReceivedRequest> waitForRequest(uint16_t module, uint16_t action, uint32_t timeoutMs,
                                                  size_t nth = 0) const;
    std::optional<SentMessage> waitForSent(uint16_t module, uint16_t action, uint32_t timeoutMs, size_t nth = 0) const;
    bool waitForConnections(size_t accepted, uint32_t timeoutMs) const;
    bool waitForClosed(size_t closed, uint32_t timeoutMs) const;
    size_t acceptedConnections() const;
    size_t closedConnections() const;
    size_t openConnections() const;
    uint64_t latestConnection() const;
    // The key the handshake of a connection carried (empty when none was sent).
    Bytes handshakeKey(uint64_t connection = 0) const;
    // Bytes the request log holds, and those with every connection's buffers.
    size_t logBytes() const;
    size_t heldBytes() const;
    uint32_t passwordWorkers() const;
    // Each transcript line is also handed to the sink (on the server's thread).
    void setTranscriptSink(std::function<void(const std::string&)> sink);
    void setRequestHook(RequestHook hook);

private:
    // Runs f on the connection (0: the latest open one) with the lock held, then wakes the loop.
    bool withConnection(uint64_t connection, const std::function<void(Connection&)>& f);

    mutable std::mutex mu_;
    mutable std::condition_variable changed_;
    LoginServerOptions options_;
    AccountStore accounts_;
    RequestLog log_;
    ServerHooks hooks_;
    std::string lastError_;
    std::unique_ptr<PasswordWorkers> workers_;
    std::unique_ptr<Transport> transport_;
    std::unique_ptr<ServerContext> context_;
    std::unique_ptr<RequestRouter> router_;
    uint16_t port_ = 0;
};

}  // namespace loopback
