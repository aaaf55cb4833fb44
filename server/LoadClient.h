// A minimal client of the loopback server, for load tests and benchmarks: a blocking
// socket on 127.0.0.1, the framing, the handshake, the login (ciphered in mode 2), the
// actor list, entering the game with the first actor, and the map entry. It speaks only
// what those steps need, and stays connected after the game is entered.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "LoginFraming.h"
#include "WireBytes.h"

namespace loopback {

class LoadClient {
public:
    struct Message {
        uint8_t source = 0;
        uint8_t destination = 0;
        uint16_t module = 0;
        uint16_t action = 0;
        Bytes body;
    };
    struct Result {
        bool inGame = false;
        std::string failure;  // the step that failed, or the server's text
        double loginMs = 0;   // from the connect to the actor selection (state 1)
        double totalMs = 0;   // from the connect to the map entry
    };

    LoadClient() = default;
    ~LoadClient() { close(); }
    LoadClient(const LoadClient&) = delete;
    LoadClient& operator=(const LoadClient&) = delete;

    bool connect(uint16_t port, uint32_t timeoutMs = 5000);
    void close();
    int fd() const { return fd_; }

    // Header: source 5, destination 3 (module 12), 2 (module 5) or 1 (others).
    bool send(uint16_t module, uint16_t action, const Bytes& body);
    bool sendRaw(const Bytes& bytes);
    // The next message, none at the timeout or the end of the stream.
    std::optional<Message> next(uint32_t timeoutMs = 5000);
    // The next message of that module and action; others are skipped.
    std::optional<Message> expect(uint16_t module, uint16_t action, uint32_t timeoutMs = 5000);
    // True once the server has closed the stream (an orderly close or a reset).
    bool closedByPeer(uint32_t timeoutMs = 5000);
    // The errno of the read that ended the stream (ECONNRESET after a reset), 0 for a FIN.
    int endError() const { return endError_; }
    const Bytes& handshakeKey() const { return key_; }
    uint8_t handshakeMode() const { return mode_; }

    // On a connected client: waits for the handshake, logs in, enters the game with the
    // account's first actor and waits for the map entry. The password is wiped from
    // the request once sent. The result's times count from start.
    Result enterGame(const std::string& account, const std::string& password, uint32_t timeoutMs = 10000,
                     std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());
    // Connects and enters the game; the connection closes when the call returns.
    static Result run(uint16_t port, const std::string& account, const std::string& password,
                      uint32_t timeoutMs = 10000);

private:
    bool fill(std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    FrameCutter in_;
    bool ended_ = false;
    int endError_ = 0;
    uint8_t mode_ = 0;
    Bytes key_;
};

}  // namespace loopback
