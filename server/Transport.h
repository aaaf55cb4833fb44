// The loopback server's sockets: the listening socket on 127.0.0.1 (and its refusal
// modes), the poll loop on its own thread, accepting, reading frames, output buffers,
// timers and the timeouts that close idle or half-open connections. What the bytes
// mean is the handler's (TransportHandler).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Connection.h"
#include "LoginServerOptions.h"
#include "TransportHandler.h"
#include "WireBytes.h"

namespace loopback {

class Transport {
public:
    // The options and the handler are read with the mutex held, on the loop thread.
    Transport(std::mutex& mu, std::condition_variable& changed, const LoginServerOptions& options);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Set once, before start.
    void setHandler(TransportHandler& handler) { handler_ = &handler; }
    // Binds 127.0.0.1 on a port of the system's choice, listens unless refused, and
    // starts the loop. False with the reason when it cannot.
    bool start(std::string& error);
    // Stops and joins the loop and closes every socket (without the mutex held); wake
    // stays safe to call until the transport is destroyed.
    void stop();
    bool running() const { return running_.load(); }
    uint16_t port() const { return port_; }
    // Makes the loop run a round soon (from any thread).
    void wake();

    // ---- with the mutex held
    // Applies options.refusal on the loop; the generation is done once appliedRefusal() reaches it.
    uint64_t requestRefusalLocked();
    uint64_t appliedRefusalLocked() const { return appliedGeneration_; }
    // Before start only: applied at once.
    void applyRefusalLocked();

    // Id 0: the latest open connection.
    Connection* connectionLocked(uint64_t id);
    void queueBytesLocked(Connection& c, const Bytes& bytes);
    void scheduleLocked(uint64_t connection, uint32_t delayMs, std::function<void(Connection&)> task);
    // Handles the frames already buffered (after a password check let the input go on).
    void continueInputLocked(Connection& c);
    void closeAllLocked() { closeAll_ = true; }
    void forEachOpenLocked(const std::function<void(Connection&)>& f) {
        for (auto& c : connections_)
            if (c->open()) f(*c);
    }
    // Closes with a reset (linger 0), as a broken link would end.
    void resetLocked(Connection& c);

    size_t acceptedLocked() const { return accepted_; }
    size_t closedLocked() const { return closed_; }
    size_t openLocked() const { return connections_.size(); }
    uint64_t latestLocked() const { return connections_.empty() ? 0 : connections_.back()->id; }
    // Bytes buffered in all connections (unread and unsent).
    size_t bufferedLocked() const;

private:
    struct Task {
        uint64_t dueMs;
        uint64_t connection;
        std::function<void(Connection&)> run;
    };

    void loop();
    void acceptLocked(uint64_t now);
    void readLocked(Connection& c, uint64_t now);
    void framesLocked(Connection& c);
    void flushLocked(Connection& c);
    void timeoutsLocked(uint64_t now);
    void runTasksLocked(uint64_t now);
    void closeDeadLocked();
    void log(const std::string& line) { handler_->onLine(line); }

    std::mutex& mu_;
    std::condition_variable& changed_;
    const LoginServerOptions& options_;
    TransportHandler* handler_ = nullptr;

    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<Task> tasks_;
    uint64_t nextConnection_ = 1;
    size_t accepted_ = 0;
    size_t closed_ = 0;
    bool closeAll_ = false;
    bool listening_ = false;
    uint64_t refusalGeneration_ = 0;
    uint64_t appliedGeneration_ = 0;

    int listenFd_ = -1;
    int wakeFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace loopback
