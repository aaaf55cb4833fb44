// The loopback login server: module 12 (login server), module 5 (gateway) and the map
// entry of module 1, over TCP on 127.0.0.1, with the host's framing. It runs its own
// poll loop on its own thread; every public operation is thread-safe.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AccountStore.h"
#include "WireBytes.h"

namespace loopback {

enum class Refusal : uint8_t {
    None,           // listen and serve
    NotListening,   // the port stays bound but does not listen: connects are refused
    CloseOnAccept,  // accept and close at once
};

struct LoginServerOptions {
    uint8_t cryptMode = 2;      // handshake mode; any value is sent as it is (0 and 2 are served)
    uint8_t keyLength = 16;     // length of the fresh random key of each connection (mode 2)
    bool autoHandshake = true;  // send the handshake when a connection is accepted
    uint32_t handshakeDelayMs = 0;
    uint32_t queueIntervalMs = 50;   // between two queue positions
    uint32_t requiredVersion = 0;    // 0: any client version
    uint32_t maxMatrixFailures = 3;  // wrong matrix answers before the client is sent back to login
    uint32_t pingIntervalMs = 0;     // 0: pings only on order
    uint32_t resumeTokenOnNat = 0;   // not 0: answer each NAT report with this resume token
    uint32_t mapEntryAfter = 0;      // the map entry's u32 at offset 4
    uint32_t mapEntryBefore = 0;     // the map entry's u32 at offset 16
    bool recordSecrets = false;      // keep passwords and matrix answers in the request log
    Refusal refusal = Refusal::None;
    std::string accountFile;  // when set: loaded at start, written after every change
};

// One request received from a client, as the server decoded it.
struct ReceivedRequest {
    uint64_t connection = 0;
    uint8_t source = 0;
    uint8_t destination = 0;
    uint16_t module = 0;
    uint16_t action = 0;
    Bytes body;   // the bytes after the header, as received
    Bytes plain;  // the body deciphered where the protocol ciphers it
                  // (in both, the bytes of a password or matrix answer are zeroed unless recordSecrets)
    std::map<std::string, std::string> fields;  // decoded fields (secrets only with recordSecrets)
    std::string outcome;                        // what the server made of it

    std::string field(const std::string& name) const {
        auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    }
};

// One message the server sent, header included.
struct SentMessage {
    uint64_t connection = 0;
    uint16_t module = 0;
    uint16_t action = 0;
    Bytes body;
};

struct BroadcastPeer {
    uint32_t peerId = 0;
    uint32_t ipv4 = 0;  // first octet in the most significant byte
    uint16_t port = 0;  // host order; sent in network order
};

// What a request hook answers with; applied in order once the hook returns.
class Reply {
public:
    void message(uint16_t module, uint16_t action, const Bytes& body) {
        items_.push_back({Kind::Message, module, action, body});
    }
    void raw(const Bytes& bytes) { items_.push_back({Kind::Raw, 0, 0, bytes}); }
    void close() { items_.push_back({Kind::Close, 0, 0, {}}); }

private:
    friend class LoginServer;
    enum class Kind { Message, Raw, Close };
    struct Item {
        Kind kind;
        uint16_t module;
        uint16_t action;
        Bytes bytes;
    };
    std::vector<Item> items_;
};

// Called on the server's thread for each well-formed request, before the server's own
// handling (body as received, nothing deciphered); true skips that handling.
using RequestHook = std::function<bool(const ReceivedRequest&, Reply&)>;

class LoginServer {
public:
    explicit LoginServer(LoginServerOptions options = {});
    ~LoginServer();
    LoginServer(const LoginServer&) = delete;
    LoginServer& operator=(const LoginServer&) = delete;

    // True when the port was bound and the loop runs.
    bool running() const { return running_.load(); }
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
    void setPingIntervalMs(uint32_t ms);
    // Takes effect before the call returns (bounded wait on the loop).
    void setRefuse(Refusal refusal);
    void setRefuse(bool refuse) { setRefuse(refuse ? Refusal::NotListening : Refusal::None); }
    // Close the connection when a request of this module and action arrives (after logging it).
    void dropOn(uint16_t module, uint16_t action);
    void clearDrops();
    void dropConnections();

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
    bool sendResumeToken(uint32_t token, uint64_t connection = 0);
    bool sendNoResumeFlag(uint8_t barred, uint64_t connection = 0);
    bool sendRedirect(uint32_t ipv4, uint16_t port, uint64_t connection = 0);
    bool sendNoResume(uint64_t connection = 0);
    bool sendResumeOk(uint64_t connection = 0);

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
    // Each transcript line is also handed to the sink (on the server's thread).
    void setTranscriptSink(std::function<void(const std::string&)> sink);
    void setRequestHook(RequestHook hook);

    struct Connection;

private:
    void loop();
    void applyRefusalLocked();
    void acceptLocked();
    void readLocked(Connection& c);
    void flushLocked(Connection& c);
    void handleMessageLocked(Connection& c, const Bytes& message);
    void handleLoginModuleLocked(Connection& c, ReceivedRequest& r);
    void handleGatewayModuleLocked(Connection& c, ReceivedRequest& r);
    void onLoginRequestLocked(Connection& c, ReceivedRequest& r);
    void onMatrixAnswerLocked(Connection& c, ReceivedRequest& r);
    void onCreateActorLocked(Connection& c, ReceivedRequest& r);
    void onDeleteActorLocked(Connection& c, ReceivedRequest& r);
    void onEnterGameLocked(Connection& c, ReceivedRequest& r);
    void onClientSwitchStateLocked(Connection& c, ReceivedRequest& r);
    void onForceLoginLocked(Connection& c, ReceivedRequest& r);
    void afterLoginLocked(Connection& c, Account& acc);
    void toActorSelectionLocked(Connection& c, Account& acc);
    void sendMatrixChallengeLocked(Connection& c, const Account& acc);
    void sendActorListLocked(Connection& c, const Account& acc);
    void queueStepLocked(uint64_t connection);
    void sendHandshakeLocked(Connection& c, uint8_t mode, const Bytes& key);
    void sendMessageLocked(Connection& c, uint16_t module, uint16_t action, const Bytes& body);
    void sendTextLocked(Connection& c, uint32_t result, const std::string& text);
    void queueBytesLocked(Connection& c, const Bytes& bytes);
    void persistLocked();
    void logLocked(const std::string& line);
    Connection* connectionLocked(uint64_t id);
    void schedule(uint64_t connection, uint32_t delayMs, std::function<void(Connection&)> task);
    void wake();

    struct Task {
        uint64_t dueMs;
        uint64_t connection;
        std::function<void(Connection&)> run;
    };

    mutable std::mutex mu_;
    mutable std::condition_variable changed_;
    LoginServerOptions options_;
    AccountStore accounts_;
    std::optional<PasswordHash> dummyHash_;  // made on the first unknown account
    Bytes fixedKey_;
    std::map<std::pair<uint16_t, uint16_t>, bool> drops_;
    std::map<uint64_t, Bytes> handshakeKeys_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<Task> tasks_;
    std::vector<ReceivedRequest> requests_;
    std::vector<SentMessage> sent_;
    std::vector<std::string> transcript_;
    std::function<void(const std::string&)> sink_;
    RequestHook hook_;
    std::string lastError_;
    Refusal appliedRefusal_ = Refusal::None;
    uint64_t refusalGeneration_ = 0;
    uint64_t appliedGeneration_ = 0;
    bool dropAll_ = false;
    uint64_t nextConnection_ = 1;
    size_t accepted_ = 0;
    size_t closed_ = 0;
    uint64_t lastPingMs_ = 0;

    int listenFd_ = -1;
    int wakeFd_ = -1;
    bool listening_ = false;
    uint16_t port_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace loopback
