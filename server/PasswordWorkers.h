// A small pool of threads that check passwords, so that the loop never waits for a
// hash: a check is handed over with a continuation, and the loop runs the
// continuation once the result is back (takeFinished). Checks run in the order they
// came. The password bytes are wiped as soon as their check is done (or dropped).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "PasswordHash.h"
#include "WireBytes.h"

namespace loopback {

class PasswordWorkers {
public:
    using Done = std::function<void(bool ok)>;

    // threads 0: one per two cores, 1 to 4. notify runs on a worker after each result.
    PasswordWorkers(uint32_t threads, std::function<void()> notify);
    ~PasswordWorkers();
    PasswordWorkers(const PasswordWorkers&) = delete;
    PasswordWorkers& operator=(const PasswordWorkers&) = delete;

    // Without a hash (an unknown account) the password is run through a hash of
    // dummyIterations all the same, so that both cost alike, and the answer is false.
    void submit(std::optional<PasswordHash> hash, uint32_t dummyIterations, Bytes password, Done done);
    std::vector<std::pair<Done, bool>> takeFinished();
    // Joins the threads; checks not begun are dropped (their passwords wiped).
    void stop();
    uint32_t threads() const { return uint32_t(threads_.size()); }

private:
    struct Job {
        std::optional<PasswordHash> hash;
        uint32_t dummyIterations = 0;
        Bytes password;
        Done done;
    };
    void work();

    std::function<void()> notify_;
    std::mutex mu_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    std::vector<std::pair<Done, bool>> finished_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace loopback
