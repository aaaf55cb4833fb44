// The loopback server's transcript lines come from its own thread; they are
// printed on the host's thread between frames.
#pragma once
#include <deque>
#include <mutex>
#include <string>

#include "host/app/Transcript.h"

namespace headless {
class ServerLines {
public:
    void push(const std::string& line) {
        std::lock_guard<std::mutex> lock(mu_);
        lines_.push_back(line);
    }
    void flush() {
        std::deque<std::string> lines;
        {
            std::lock_guard<std::mutex> lock(mu_);
            lines.swap(lines_);
        }
        for (const std::string& l : lines) Transcript::say("   server: " + l);
    }

private:
    std::mutex mu_;
    std::deque<std::string> lines_;
};
}  // namespace headless
