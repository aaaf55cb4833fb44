/*
 * Moves password hashing off the submitting thread. submit queues a job, a worker takes it, hashes
 * with no lock held and puts the continuation with its result into finished_, then notify_ signals
 * that takeFinished has something to collect. One mutex guards the queue, the results and stop_.
 */
#include "PasswordWorkers.h"

#include <algorithm>
#include <string_view>

namespace loopback {

PasswordWorkers::PasswordWorkers(uint32_t threads, std::function<void()> notify) : notify_(std::move(notify)) {
    // hardware_concurrency may return 0, which gives 1 thread; 16 gives 8, capped at 4.
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
    for (uint32_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

PasswordWorkers::~PasswordWorkers() { stop(); }

void PasswordWorkers::submit(std::optional<PasswordHash> hash, uint32_t dummyIterations, Bytes password, Done done) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!stop_) {
            jobs_.push_back({std::move(hash), dummyIterations, std::move(password), std::move(done)});
            ready_.notify_one();
            return;
        }
    }
    // Reached only after stop: done is never called.
    wipe(password);
}

std::vector<std::pair<PasswordWorkers::Done, bool>> PasswordWorkers::takeFinished() {
    std::lock_guard<std::mutex> lock(mu_);
    return std::exchange(finished_, {});
}

void PasswordWorkers::stop() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
        for (auto& job : jobs_) wipe(job.password);
        jobs_.clear();
        ready_.notify_all();
    }
    // Joined with mu_ released, since workers need it to see stop_. A worker must not call stop,
    // as it would join itself.
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
    std::lock_guard<std::mutex> lock(mu_);
    finished_.clear();
}

void PasswordWorkers::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mu_);
            ready_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        std::string_view password(reinterpret_cast<const char*>(job.password.data()), job.password.size());
        bool ok = false;
        if (job.hash) {
            ok = job.hash->verify(password);
        } else {
            static const Bytes kDummySalt(16, 0x5A);
            Bytes d = pbkdf2HmacSha256(password, kDummySalt, job.dummyIterations, 32);
            wipe(d);
        }
        wipe(job.password);
        {
            std::lock_guard<std::mutex> lock(mu_);
            // Stopped during the hash: the result is dropped and its continuation never runs.
            if (stop_) return;
            finished_.emplace_back(std::move(job.done), ok);
        }
        // Called with mu_ released, so the callback may itself call takeFinished, which locks it.
        if (notify_) notify_();
    }
}

}  // namespace loopback
